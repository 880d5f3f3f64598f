#!/usr/bin/env bash
# The file camera on the live screen at Vaduz: a still image of four
# coloured quadrants becomes the camera's frames, and the panorama is laid
# over it, so each quadrant of the headless picture shows its colour: the
# picture is upright, neither turned nor mirrored, and its chroma is not
# swapped. The binoculars lens opened over it shows the picture behind its
# magnified drawing too. Skipped (77) without the shared data, graphics or
# ImageMagick.
# Usage: camera_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/skip.sh"
driver=$1
tilebuild=$2
shared=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
command -v convert >/dev/null || skip "no ImageMagick"
# shellcheck source=vaduz_stores.sh
source "$here/vaduz_stores.sh"

convert \( -size 320x180 xc:'#C83296' -size 320x180 xc:'#E0C020' +append \) \
        \( -size 320x180 xc:'#2F9A4B' -size 320x180 xc:'#3050D0' +append \) -append \
        "$work/frame.png" || fail "no camera frame made"
drive --frames 1500 --width 320 --height 180 --camera "image:$work/frame.png" \
    --png "$work/camera.png"
grep -q '^camera initandstart$' "$work/stdout" || fail "the engine did not ask for the camera"
grep -q 'camera frames 640x360' "$work/stderr" || fail "no camera frames reached the engine"
python3 "$here/check_quadrants.py" "$work/camera.png" C83296 E0C020 2F9A4B 3050D0 ||
    fail "the camera picture is not upright behind the terrain"
# The lens (a disc 160 px across in the middle) over the same picture: its
# lower half shows the green and the blue quadrant, not the bare drawing.
"$driver" --frames 1500 --width 640 --height 360 --camera "image:$work/frame.png" \
    --binoculars 175 --png "$work/lens.png" \
    --app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    >"$work/lens.stdout" 2>"$work/lens.stderr" || fail "the lens run exited $?"
python3 "$here/count_colour.py" "$work/lens.png" 265 235 310 285 2F9A4B 1000 ||
    fail "no camera picture in the lens's left half"
python3 "$here/count_colour.py" "$work/lens.png" 330 235 375 285 3050D0 1000 ||
    fail "no camera picture in the lens's right half"
echo "ok"
