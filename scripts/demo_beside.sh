#!/usr/bin/env bash
# Draws docs/demo_beside_3bandeq.png: the demo's panel (mvhost's off-screen
# snapshot) beside the editor of Debian's 3 Band EQ (dpf-plugins-vst), opened
# by mvhost in a window of a virtual X server and grabbed from its screen.
#   scripts/demo_beside.sh [BUILD_DIR]   (default build/release; it must
#                                         hold mvhost and mv_vst_demo.so)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
mvhost=$build/tools/mvhost/mvhost
peer=/usr/lib/vst/3BandEQ-vst.so
for tool in xvfb-run xwininfo import convert; do
  command -v "$tool" >/dev/null || { echo "demo_beside: $tool is missing" >&2; exit 1; }
done
[ -x "$mvhost" ] && [ -e "$build/mv_vst_demo.so" ] || { echo "demo_beside: build $build first" >&2; exit 1; }
[ -e "$peer" ] || { echo "demo_beside: $peer is missing (dpf-plugins-vst)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mvhost" "$build/mv_vst_demo.so" --snapshot "$work/demo.png"

# The peer's editor: its OpenGL user interface may take a while to appear
# under the virtual server, so wait for mvhost's window to be mapped.
cat >"$work/grab.sh" <<'EOF'
#!/bin/sh
"$1" "$2" --editor >/dev/null 2>&1 &
pid=$!
for i in $(seq 1 60); do
  sleep 1
  if xwininfo -name mvhost 2>/dev/null | grep -q "IsViewable"; then break; fi
done
sleep 2
id=$(xwininfo -name mvhost | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
import -window "$id" "$3"
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
EOF
chmod +x "$work/grab.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" "$work/grab.sh" "$mvhost" "$peer" "$work/peer.png"

caption() {
  convert "$1" -background white -gravity center -font DejaVu-Sans -pointsize 13 \
    label:"$2" -append -bordercolor white -border 10 "$3"
}
caption "$work/demo.png" "Moduvane demo (mv_vst_demo.so)" "$work/a.png"
caption "$work/peer.png" "DISTRHO 3 Band EQ (dpf-plugins-vst)" "$work/b.png"
convert "$work/a.png" "$work/b.png" -background white -gravity north +append \
  docs/demo_beside_3bandeq.png
echo "docs/demo_beside_3bandeq.png"
