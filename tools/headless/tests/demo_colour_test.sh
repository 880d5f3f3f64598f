#!/usr/bin/env bash
# Plays a one-sequence demo program that shows the demo arrow over the Vaduz
# panorama and checks that its screenshot keeps the arrow's colour
# (#F40F75), not the colour with red and blue swapped, and stands upright:
# the sky at the top. No number of frames is given: the demo plays to its
# end. Skipped (77) without the shared data or graphics.
# Usage: demo_colour_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
set -uo pipefail
driver=$1
tilebuild=$2
shared=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=vaduz_stores.sh
source "$here/vaduz_stores.sh"

drive --width 640 --height 360 --demo colour \
    --demo-dir "$here/demo_colour" --demo-out "$work/out"
grep -q '^demo finished$' "$work/stdout" || fail "the demo did not finish"
[ -s "$work/out/arrow.png" ] || fail "no screenshot written"
python3 "$here/check_colour.py" "$work/out/arrow.png" F40F75 || fail "the arrow's colour changed"
python3 "$here/check_sky.py" "$work/out/arrow.png" || fail "the screenshot is upside down"
# The same picture turned over must fail, or the check proves nothing.
convert "$work/out/arrow.png" -flip "PNG32:$work/out/turned.png" || fail "convert could not turn the picture"
if python3 "$here/check_sky.py" "$work/out/turned.png"; then
    fail "the sky check takes the turned-over screenshot for upright"
fi
echo "ok"
