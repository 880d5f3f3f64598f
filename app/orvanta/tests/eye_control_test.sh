#!/usr/bin/env bash
# The eye-height control at the left edge of the panorama in the window: the
# mouse presses it, moves above its centre and holds it there; the eye rises
# while it is held (the ready report's elevation offset before and after)
# and the picture changes with it (screenshots before and after). Waits for
# the window's reports, never for fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick or the shared data.
# Usage: eye_control_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import compare python3
khumbu_session
ready=$work/ready.json
probe=$work/probe.json
open_gokyo 1280x720
settle
offset() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["elevationOffset"])' "$ready"; }
before=$(offset)
shot before
# The control fills the left edge's middle: 60 x 160 points about (30, 360).
# A quarter of its height above the centre gives the full value.
xdotool mousemove --window "$window" 30 360 mousedown 1
handled
xdotool mousemove --window "$window" 30 340
handled
xdotool mousemove --window "$window" 30 315
# Held still: every frame raises the eye a little more (by three times
# the height per second at full value, at least 0.1 m a frame).
for _ in $(seq 5); do handled; done
xdotool mouseup 1
away
seq=$(wait_ready "$seq" 120) || fail "no ready report after the control was let go"
after=$(offset)
shot after
echo "elevation offset before $before m, after $after m"
python3 -c 'import sys; a, b = map(float, sys.argv[1:]); sys.exit(not (b > a + 1))' "$before" "$after" ||
    fail "the control did not raise the eye ($before m, then $after m)"
# The terrain below the horizon is drawn from higher up: the slopes move.
changed=$(compare -metric AE -fuzz 20% -crop 1100x500+120+150 \
    "$work/shots/before.png" "$work/shots/after.png" null: 2>&1 | cut -d' ' -f1)
echo "$changed pixels changed"
python3 -c 'import sys; sys.exit(not float(sys.argv[1]) > 5000)' "$changed" ||
    fail "the picture did not change with the eye ($changed pixels)"
echo "screenshots in $work/shots"
echo "ok"
