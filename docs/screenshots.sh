#!/usr/bin/env bash
# Draws title.png, page.png and console.png (into docs/, or OUT_DIR) from the
# door's own screens: tools/screen-dump plays a scripted call on the fake
# backend and writes the 80x25 cells as character/attribute pairs (the
# BinaryText layout), which ansilove draws in the VGA font and PC colours, at
# the 4:3 shape of a PC screen.
#   docs/screenshots.sh [BUILD_DIR [OUT_DIR]]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
out=${2:-$src/docs}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for shot in title page console; do
    "$build/tools/screen-dump" "$shot" "$src/data" "$tmp/$shot.bin"
    ansilove -q -t bin -c 80 -b 9 -d -o "$out/$shot.png" "$tmp/$shot.bin" >/dev/null
    echo "$out/$shot.png"
done
