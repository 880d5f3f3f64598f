#!/usr/bin/env bash
# Replays tests/live_controls.events at Vaduz: the live screen's controls
# turned on and off by the settings, a flight, the location controller, the
# motion sensors, a drag and the camera, one picture per state, each probed
# where its control is drawn. Skipped (77) without the shared data or graphics.
# Usage: live_controls_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
set -uo pipefail
driver=$1
tilebuild=$2
shared=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/vaduz_stores.sh
source "$here/tests/vaduz_stores.sh"

# The pictures are written into the work folder.
(cd "$work" && ORVANTA_LOG_LEVEL=info "$driver" --viewpoint vaduz --frames 4000 \
    --events "$here/tests/live_controls.events" \
    --app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    >"$work/stdout" 2>"$work/stderr")
status=$?
if [ "$status" -eq 77 ]; then
    echo "skipped: no graphics here"
    exit 77
fi
[ "$status" -eq 0 ] || fail "exit status $status"
for n in 01-sky-on 02-sky-off 03-grid-on 04-grid-off 05-sky-after-flight 06-gps-searching \
    07-gps-800m 08-gps-5m 09-gps-stopped 10-compass-off 11-compass-on 12-showme \
    13-showme-turned 14-calibration 15-reset 16-camera-started 17-shutter 18-camera-stopped; do
    [ -s "$work/$n.png" ] || fail "no picture $n.png"
done
grep -q '^viewpoint changed lat=47.15200&lng=9.52400&.*name=North' "$work/stdout" ||
    fail "the link did not fly to the second viewpoint"
change() { python3 "$here/tests/check_change.py" "$@" >>"$work/probes" || fail "probe: $*"; }
cd "$work" || fail "no work folder"
: >probes
