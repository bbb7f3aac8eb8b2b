#!/usr/bin/env bash
# check_flat.sh <plugin_cycles> <plug-in library>
# Loads and unloads a copy of the plug-in 400 times, without opening its
# editor and then (on $DISPLAY) opening and closing it each time, and checks
# what a host would see: the library really unloads, and
# from the 40th cycle to the 400th the heap grows by less than 64 KiB,
# resident memory by less than 1 MiB and the open descriptors not at all. A
# plug-in that left one cycle's state behind (13 KB of drawing-library
# state) grows by megabytes.
set -euo pipefail
host=$1
library=$2
readonly kCycles=400 kHeapSlack=$((64 * 1024)) kRssSlack=$((1024 * 1024))

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$library" "$dir/cycled.so"
failed=0

# figure <output> <name> <cycle>
figure() { awk -v n="$2" -v c="$3" '$1 == n && $2 == c { print $3 }' <<<"$1"; }

run() {
  local label=$1
  shift
  local out
  if ! out=$("$host" "$dir/cycled.so" "$kCycles" "$@" 2>"$dir/err"); then
    echo "$label: the host failed: $(cat "$dir/err")"
    failed=1
    return
  fi
  local warm=$((kCycles / 10))
  local heap=$(($(figure "$out" heap $kCycles) - $(figure "$out" heap $warm)))
  local rss=$(($(figure "$out" rss $kCycles) - $(figure "$out" rss $warm)))
  local fds=$(($(figure "$out" fds $kCycles) - $(figure "$out" fds $warm)))
  local mapped
  mapped=$(awk '$1 == "mapped" { print $2 }' <<<"$out")
  echo "$label: cycles $warm to $kCycles: heap +$heap bytes, resident +$rss bytes," \
    "descriptors +$fds; mapped after the last unload: $mapped"
  if [ "$mapped" != 0 ]; then
    echo "$label: FAILED: the library stays loaded after the host unloads it"
    failed=1
  fi
  if [ "$heap" -ge "$kHeapSlack" ] || [ "$rss" -ge "$kRssSlack" ] || [ "$fds" -ne 0 ]; then
    echo "$label: FAILED: memory or descriptors grow with the cycles"
    failed=1
  fi
}

run "no editor"
run "editor" --editor
exit "$failed"
