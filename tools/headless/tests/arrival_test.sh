#!/usr/bin/env bash
# A new place's own view at Vaduz, as a first start opens it (a fixed
# position, a place picked on the map or a link without a direction): east,
# 22.5 degrees, level, in a 1024 x 576 window. It faces the slope above the
# town, and the summits over it (Kuhgrat, Gafleispitz) stand 20 to 27
# degrees up, far above the window: the arrival turns or widens the view,
# then tilts it, until a summit stands labelled in it (its anchor on the
# summit, checked from outside the engine). The same place with a direction
# given (as a link's azimuth) keeps that direction. Skipped (77) without the
# shared data or graphics.
# Usage: arrival_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
set -uo pipefail
driver=$1
tilebuild=$2
shared=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=vaduz_stores.sh
source "$here/vaduz_stores.sh"

# The names of the labels in a report, printed; false without any.
labelled() {
    python3 - "$1" <<'PY'
import json, sys
names = [label["name"] for label in json.load(open(sys.argv[1]))["labels"]]
print("labels:", names)
sys.exit(0 if names else 1)
PY
}

drive --frames 1500 --width 1024 --height 576 --viewpoint 47.1410,9.5209 --azimuth arrival \
    --labels "$work/arrival.json"
grep -o 'az:[-0-9.]*, at:[-0-9.]*, fv:[0-9.]*' "$work/stdout" "$work/stderr" | tail -1
labelled "$work/arrival.json" || fail "the arrival view at Vaduz shows no labelled summit"
python3 "$here/check_labels.py" "$work/arrival.json" || fail "the arrival's labels are not on their summits"

# A direction given holds: the view may widen and tilt, but faces east.
drive --frames 1500 --width 1024 --height 576 --viewpoint 47.1410,9.5209 --azimuth 90 \
    --altitude 0 --fov 22.5 --labels "$work/given.json"
view=$(grep -ho 'az:[-0-9.]*, at:[-0-9.]*, fv:[0-9.]*' "$work/stdout" "$work/stderr" | tail -1)
echo "given: $view"
case $view in
    az:90.0,*) ;;
    *) fail "the direction given was not kept ($view)" ;;
esac
echo "the arrival at Vaduz shows a labelled summit"
