#!/usr/bin/env bash
# Replays tests/live_controls.events at Vaduz: the live screen's controls
# turned on and off by the settings, a flight, the location controller, the
# motion sensors, a drag and the camera, one picture per state, each probed
# where its control is drawn. Skipped (77) without the shared data or graphics.
# Usage: live_controls_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/skip.sh"
driver=$(realpath "$1")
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
    skip "no graphics here"
fi
[ "$status" -eq 0 ] || fail "exit status $status"
for n in 01-sky-on 02-sky-off 03-grid-on 04-grid-off 05-sky-after-flight 06-gps-searching \
    07-gps-800m 08-gps-5m 09-gps-stopped 10-compass-off 11-compass-on 12-showme \
    13-showme-turned 14-calibration 15-reset 16-camera-started 17-shutter 18-camera-stopped \
    19-calibration-dialog; do
    [ -s "$work/$n.png" ] || fail "no picture $n.png"
done
grep -q '^viewpoint changed lat=47.14500&lng=9.52000&.*name=North' "$work/stdout" ||
    fail "the link did not fly to the second viewpoint"
change() { python3 "$here/tests/check_change.py" "$@" >>"$work/probes" || fail "probe: $*"; }
cd "$work" || fail "no work folder"
: >probes
colour() { python3 "$here/tests/count_colour.py" "$@" >>"$work/probes" || fail "probe: $*"; }
sun=ffc000  # the sun's disc and path
# The sky after the teleport with the settings on, gone with them off, back after the flight.
colour 01-sky-on.png 0 0 1150 300 $sun 200
colour --none 02-sky-off.png 0 0 1150 300 $sun 20
colour 05-sky-after-flight.png 0 0 1150 300 $sun 200
# The grid's lines and degree labels come and go with the setting.
change 03-grid-on.png 02-sky-off.png 0 420 1150 470 300
change --same 04-grid-off.png 02-sky-off.png 0 0 1150 600 50
accent=00c1f6  # the accent colour: a searching GPS button, an active compass
# The GPS button searching (accent), with a fix held, stopped; the accuracy
# text of the 800 m fix, then of the 5 m one, above the button.
colour 06-gps-searching.png 1190 630 1250 690 $accent 20
colour 07-gps-800m.png 1190 630 1250 690 $accent 20
colour --none 09-gps-stopped.png 1190 630 1250 690 $accent 5
change 07-gps-800m.png 06-gps-searching.png 1170 585 1270 610 15
change 08-gps-5m.png 07-gps-800m.png 1170 585 1270 610 10
change 08-gps-5m.png 07-gps-800m.png 1190 630 1250 690 20
# The compass active with the sensors steering (its centre in the accent),
# the horizon indicator at the right edge gone.
colour 11-compass-on.png 1212 53 1226 67 $accent 20
colour --none 10-compass-off.png 1212 53 1226 67 $accent 5
change 11-compass-on.png 10-compass-off.png 1248 300 1266 400 40
# The show-me pointer (accent) in the middle, still there and re-aimed (its
# angle text and arrow redrawn) after the device turned.
colour --none 11-compass-on.png 600 320 690 400 $accent 10
colour 12-showme.png 600 320 690 400 $accent 100
colour 13-showme-turned.png 600 320 690 400 $accent 100
change 13-showme-turned.png 12-showme.png 630 340 680 390 40
# Calibration then reset in the same place once the drag corrected the azimuth.
change 15-reset.png 14-calibration.png 1195 155 1245 205 30
# The shutter at the right edge once the camera settled, gone when it stopped.
ink=1a1a1a  # the buttons' icons
colour --none 16-camera-started.png 1205 346 1233 374 $ink 10
colour 17-shutter.png 1205 346 1233 374 $ink 100
colour --none 18-camera-stopped.png 1205 346 1233 374 $ink 10
echo "ok: $(wc -l <probes) probes of 18 pictures of the live controls"
