#!/usr/bin/env bash
# The panorama's corner controls in the window, in the dark theme (light
# icons on dark discs), at the usual 1280 x 720 and the minimum 480 x 360:
# each round button's disc ends inside the window, and the compass's
# heading stands clear of the icon under it (controls_probe.py). Waits for
# the window's ready reports, never for fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick or the shared data.
# Usage: controls_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool import python3
khumbu_session
ready=$work/ready.json
# Sun and moon off: their markers would wander through the compass's column
# with the time of day.
printf '{"settings.theme": 1, "settings.showsun": false, "settings.showmoon": false}' \
    >"$work/config/orvanta/settings.json"
open_gokyo 1280x720
for size in 1280x720 480x360; do
    width=${size%x*} height=${size#*x}
    if [ "$size" != 1280x720 ]; then
        xdotool windowsize --sync "$window" "$width" "$height" 2>/dev/null
        away
        seq=$(wait_ready "$seq" 60) || fail "no ready report at $size"
    fi
    # The view at rest: the last of the reports that follow.
    for _ in $(seq 8); do
        next=$(wait_ready "$seq" 2) || break
        seq=$next
    done
    python3 - "$ready" "$width" "$height" <<'PY' || fail "the report is not of a $size window"
import json, sys
report = json.load(open(sys.argv[1]))
assert (report["width"], report["height"]) == (int(sys.argv[2]), int(sys.argv[3])), report
PY
    shot "controls-$size"
    python3 "$here/controls_probe.py" discs "$work/shots/controls-$size.png" ||
        fail "a round button is cut at the edge of the $size window"
    python3 "$here/controls_probe.py" heading "$work/shots/controls-$size.png" ||
        fail "the heading runs into the icon under the compass at $size"
done
echo "screenshots in $work/shots"
echo "ok"
