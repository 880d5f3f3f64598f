#!/usr/bin/env bash
# The update of legacy data to tiles, answered "Now" before the panorama is
# ready: the window is started on a saved viewpoint (the Alvier) over an
# application folder of legacy elevation files (orvanta-legacybuild) with a
# content server of tiles (orvanta-tilebuild, nginx on loopback) and asks to
# update. "Now", clicked while the terrain still loads, is not lost: the
# window says the update waits for the panorama, and starts it once the
# panorama is ready; the tiles are downloaded and the legacy folders go,
# "tiles/" with them once it is empty. Waits for the window's reports, never
# for fixed times. Skipped (77) without Xvfb, xdotool, ImageMagick, nginx or
# the shared data.
# Usage: legacy_update_test.sh <orvanta> <orvanta-legacybuild> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
legacybuild=$2
tilebuild=$3
shared=$4
work=$5
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3
[ -x /usr/sbin/nginx ] || skip "nginx is not installed"
dem=$shared/dem/N47E009.hgt
peaks=$shared/peaks/liechtenstein_peaks_osm_2013-08-03.csv
require_data "$dem" "$peaks"
fresh_work log legacybuild.log tilebuild.log
fail() {
    echo "FAIL: $*"
    [ -n "${window:-}" ] && import -window "$window" "PNG32:$work/shots/failed.png" 2>/dev/null
    [ -f "$work/log" ] && { echo "--- log"; grep -a 'app:\|error\|migrat\|downloadcontroller' "$work/log" | tail -40; }
    exit 1
}
stop_more() { stop_nginx; }
support=$work/support
"$legacybuild" --app "$support" --dem "$dem" >"$work/legacybuild.log" 2>&1 ||
    fail "the legacy files could not be written"
[ -f "$support/tiles/dem/4/map.png" ] || fail "no legacy marker"
"$tilebuild" --out "$work/content" --stores "$work/builder" --dem "$dem" \
    --dem-bbox 9.0,47.0,10.0,48.0 --peaks "$peaks" >"$work/tilebuild.log" 2>&1 ||
    fail "the content tree could not be built"
content_server "$work/content"
desktop_session
start_nginx

# A window that was last at the Alvier: started without a link, it shows
# that viewpoint again and asks about the legacy data.
cat >"$XDG_CONFIG_HOME/orvanta/settings.json" <<JSON
{"content.serverurl": "http://127.0.0.1:$port",
 "viewpoint.latitude": 47.13, "viewpoint.longitude": 9.3965, "viewpoint.name": "Alvier"}
JSON
ready=$work/ready.json
probe=$work/probe.json
"$app" --app-dir "$support" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    --width 1024 --height 576 --ready-file "$ready" --ui-probe "$probe" >"$work/log" 2>&1 &
orvanta=$!
pids=("$orvanta" "${pids[@]}")
find_window
# Clicked at once, as the question comes, while the terrain loads.
at=$(centre "alert:Now" 120) || fail "no update question"
[ -f "$ready" ] && fail "the panorama was ready before the question: nothing to test"
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $at click 1
logged() { grep -aq "$1" "$work/log"; }
until_running 30 logged "app: data update waits for the panorama" ||
    fail "\"Now\" before the panorama was ready was not taken"
told "*" 30 || fail "the window does not say the update waits"
shot waiting

# Once the panorama is ready the update runs: the tiles come, the legacy
# folders go, and so does their emptied "tiles" folder.
until_running 300 logged "app: data update started" || fail "the update did not start once ready"
updated() { [ ! -e "$support/tiles" ] && [ -s "$support/ovtiles/dem.tiles" ]; }
until_running 600 updated ||
    fail "after the update: $(cd "$support" && find . -maxdepth 3 | sort | head -20 | tr '\n' ' ')"
kill -0 "$orvanta" 2>/dev/null || fail "the window ended"
settle
shot updated
echo "screenshots in $work/shots"
echo "ok"
