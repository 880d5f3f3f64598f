#!/usr/bin/env bash
# The camera in the window at Gokyo Ri, on a desktop without motion input:
# a still image of four coloured quadrants is the camera ("camera.source":
# "image:PATH"), and the live screen's camera button alone (no shutter, no
# compass) lays its picture behind the terrain, upright. Waits for the
# window's reports, never for fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick or the shared data.
# Usage: camera_window_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import convert python3
khumbu_session
ready=$work/ready.json
probe=$work/probe.json
frame=$work/frame.png
convert \( -size 640x360 xc:'#C83296' -size 640x360 xc:'#E0C020' +append \) \
        \( -size 640x360 xc:'#2F9A4B' -size 640x360 xc:'#3050D0' +append \) -append \
        "$frame" || fail "no camera frame made"
printf '{"camera.source": "image:%s"}\n' "$frame" >"$work/config/orvanta/settings.json"

open_gokyo 1280x720
settle
shot before
python3 "$here/../../../tools/headless/tests/check_quadrants.py" "$work/shots/before.png" \
    C83296 E0C020 2F9A4B 3050D0 >/dev/null && fail "the camera's picture shows before the camera runs"

click_name "control:camera"
away
# The picture fades in behind the terrain, each quadrant in its place.
picture_shown() {
    shot camera
    python3 "$here/../../../tools/headless/tests/check_quadrants.py" "$work/shots/camera.png" \
        C83296 E0C020 2F9A4B 3050D0
}
wait_until 60 picture_shown || fail "the camera button did not show the camera's picture"
kill -0 "$orvanta" || fail "the window ended"
echo "screenshots in $work/shots"
echo "ok"
