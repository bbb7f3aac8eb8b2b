#!/usr/bin/env bash
# Sets up, builds (release) the plug-in with the demo patch embedded
# (mv_vst_demo.so) and mvhost, renders the demo phrase into out/demo.wav,
# then prints its length and peak level, and draws the demo's panel into
# out/demo_panel.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target mv_vst_demo mvhost
mkdir -p out

# A short phrase: MIDI key:start seconds:length seconds[:velocity].
phrase="60:0:0.4:100,64:0.5:0.4:100,67:1.0:0.4:100,72:1.5:1.0:110"
build/release/tools/mvhost/mvhost build/release/mv_vst_demo.so \
  --notes "$phrase" --seconds 3 --out out/demo.wav --stats
build/release/tools/mvhost/mvhost build/release/mv_vst_demo.so --snapshot out/demo_panel.png
echo "panel: out/demo_panel.png"
