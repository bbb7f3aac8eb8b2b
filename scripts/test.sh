#!/usr/bin/env bash
# Sets up, builds under AddressSanitizer and UndefinedBehaviorSanitizer,
# runs the fuzz targets briefly, then every test; then the module, shell and
# tool tests again in the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check_format.sh

jobs=$(nproc)
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_SANITIZE=ON -DMV_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"

scripts/fuzz.sh
# A CI machine's disk may be small: the fuzz build is not needed after its run.
if [ "${CI:-}" = true ]; then rm -rf build/fuzz; fi

# The tests that run threads against each other, under ThreadSanitizer.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMV_TSAN=ON -DMV_WERROR=ON >/dev/null
cmake --build build/tsan -j "$jobs" --target test_threaded
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} ctest --test-dir build/tsan -R Threaded --output-on-failure --timeout 600

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The editor tests open real X11 windows: a virtual server for the run.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 600

# The configuration users get (target clones, inlined group runs): the
# module, shell and tool tests run in it, with the load/unload cycles of the
# plug-in, and the benchmarks build.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs" --target test_modules test_shell test_tools benchmarks
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/release -j "$jobs" \
  -R '^(modules\.|shell\.|tools\.|PluginCycles\.)' --output-on-failure --timeout 600
