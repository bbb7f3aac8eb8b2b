#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the tools need.
# Only missing packages are installed; a machine that has them all is left alone.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config binutils
  # tests, benchmarks, fuzzing (libFuzzer comes with clang's runtime)
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # the format check
  clang-format
  # libraries
  zlib1g-dev libpng-dev libcairo2-dev libx11-dev libfontconfig-dev libfftw3-dev
  # the fonts the default skin names and the golden images are drawn with
  fonts-dejavu-core
  # the editor's X11 tests run under a virtual X server
  xvfb xauth
  # WAVE files: sox writes the reader's test files and reads what the recorder
  # writes; Python's wave module reads 16-bit files back
  sox python3
  # independent reference for Standard MIDI Files in tests
  python3-mido
  # third-party VST 2 plug-ins that mvhost is proven against
  dpf-plugins-vst
  # SoundFont 2: a General MIDI test bank and an independent renderer
  timgm6mb-soundfont fluidsynth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
