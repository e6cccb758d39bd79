#!/usr/bin/env bash
# make screenshots still draws every picture from a scripted call: the call
# reaches each wanted screen before it ends, and ansilove draws it.
set -euo pipefail
src=$(cd "$1" && pwd) build=$(cd "$2" && pwd)
if [ ! -e "$src/data/grinbox.dat" ] || ! command -v ansilove >/dev/null; then
    echo "skipped: no data/grinbox.dat or no ansilove"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bash "$src/docs/screenshots.sh" "$build" "$tmp" >/dev/null
for shot in title page console; do
    size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%d %d" % struct.unpack(">II", d[16:24]) if d[:8] == b"\x89PNG\r\n\x1a\n" else "none")' "$tmp/$shot.png")
    [ "$size" = "720 540" ] || { echo "FAIL: $shot.png not drawn ($size)"; exit 1; }
done
echo "screenshots: title, page and console drawn"
