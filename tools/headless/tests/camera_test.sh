#!/usr/bin/env bash
# The file camera on the live screen at Vaduz: a still image of four
# coloured quadrants becomes the camera's frames, and the panorama is laid
# over it, so each quadrant of the headless picture shows its colour: the
# picture is upright, neither turned nor mirrored, and its chroma is not
# swapped. Skipped (77) without the shared data, graphics or ImageMagick.
# Usage: camera_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
set -uo pipefail
driver=$1
tilebuild=$2
shared=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
command -v convert >/dev/null || { echo "skipped: no ImageMagick"; exit 77; }
# shellcheck source=vaduz_stores.sh
source "$here/vaduz_stores.sh"

convert \( -size 320x180 xc:'#C83296' -size 320x180 xc:'#E0C020' +append \) \
        \( -size 320x180 xc:'#2F9A4B' -size 320x180 xc:'#3050D0' +append \) -append \
        "$work/frame.png" || fail "no camera frame made"
"$driver" --frames 1500 --width 320 --height 180 --camera "image:$work/frame.png" \
    --png "$work/camera.png" \
    --app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    >"$work/stdout" 2>"$work/stderr"
status=$?
if [ "$status" -eq 77 ]; then
    echo "skipped: no graphics here"
    exit 77
fi
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q '^camera initandstart$' "$work/stdout" || fail "the engine did not ask for the camera"
grep -q 'camera frames 640x360' "$work/stderr" || fail "no camera frames reached the engine"
python3 "$here/check_quadrants.py" "$work/camera.png" C83296 E0C020 2F9A4B 3050D0 ||
    fail "the camera picture is not upright behind the terrain"
echo "ok"
