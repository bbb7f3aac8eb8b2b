#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a few seconds
# (MV_FUZZ_SECONDS, default 5) from its seed corpus. With --long (the
# nightly run, not CI) each runs for a minute. The BMP reader runs under a
# memory limit: an input that makes it allocate more than 64 MB at once (a
# decompression bomb) fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${MV_FUZZ_SECONDS:-5}
case "${1:-}" in
  --long) seconds=${MV_FUZZ_SECONDS:-60} ;;
  "") ;;
  *) echo "usage: scripts/fuzz.sh [--long]" >&2; exit 2 ;;
esac

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target fuzz

shopt -s nullglob
for exe in build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  seeds=tests/fuzz/corpus/${name#fuzz_}
  work=build/fuzz/corpus/${name#fuzz_}
  mkdir -p "$work"
  args=("$work")
  [ -d "$seeds" ] && args+=("$seeds")
  limits=()
  case "$name" in
    fuzz_bmp) limits=(-malloc_limit_mb=64) ;;
  esac
  echo "fuzz: $name for ${seconds}s"
  "$exe" -max_total_time="$seconds" -max_len=65536 -print_final_stats=0 "${limits[@]}" "${args[@]}" \
    > "build/fuzz/$name.log" 2>&1 || { tail -n 60 "build/fuzz/$name.log"; echo "fuzz: $name failed"; exit 1; }
done
