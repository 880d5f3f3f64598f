#!/usr/bin/env bash
# A first start on a computer without a position, from empty folders,
# against a content tree that orvanta-tilebuild writes from the shared data
# (Liechtenstein with its vector map, the Khumbu without one) and nginx
# serves on loopback. No receiver answers: once the search for a position
# has ended (one message says so), the offer's [Map] opens the map over the
# regions the server has data for, outlined, a name finds nothing yet (the
# search says that names come with the data), typed coordinates move it to
# Vaduz, and the place picked becomes the viewpoint: its data is downloaded
# and the arrival's own view, facing the slope above the town, shows a
# labelled summit. Then Maps
# draws the area's vector map (downloaded with the areas) and its search
# finds the town of Vaduz, All peaks lists
# the area's peaks, and right after the download of Gokyo Ri (a link, Yes)
# All peaks finds Everest by "Ever" without a restart. Screenshots in
# <work dir>/shots; waits for the window's reports, never for fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick, nginx, sqlite3 or the data.
# Usage: place_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3 sqlite3 curl
[ -x /usr/sbin/nginx ] || skip "nginx is not installed"
require_khumbu
vaduz_dem=$shared/dem/N47E009.hgt
vaduz_peaks=$shared/peaks/liechtenstein_peaks_osm_2013-08-03.csv
vaduz_map=$shared/vector-tiles/liechtenstein-omt/tiles
require_data "$vaduz_dem" "$vaduz_peaks" "$vaduz_map"
fresh_work log log2 nginx/logs/error.log

"$tilebuild" --out "$work/content" --stores "$work/builder" \
    --dem "$dem" --dem-bbox 86.6,27.85,87.05,28.05 --peaks "$peaks" \
    --dem "$vaduz_dem" --dem-bbox 9.0,47.0,10.0,48.0 --peaks "$vaduz_peaks" \
    --vector-tiles "$vaduz_map" >"$work/tilebuild.log" 2>&1 ||
    fail "the content tree could not be built"

source "$here/content_session.sh"
desktop_session
start_nginx
ready=$work/ready.json
probe=$work/probe.json
# gpsd is asked on a port where nothing listens: no fix ever comes.
nogps=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/config/orvanta/settings.json" <<JSON
{"content.serverurl": "http://127.0.0.1:$port", "location.source": "gpsd",
 "location.gpsd.port": $nogps, "location.access": "allowed"}
JSON
"$app" --width 1024 --height 576 --ready-file "$ready" --ui-probe "$probe" >"$work/log" 2>&1 &
orvanta=$!
pids=("$orvanta" "${pids[@]}")
find_window

has "engine:Next" 120 || fail "no introduction"
press Next
# The place is picked only after the search for a position gave up.
until_running 300 grep -q 'Cannot find a location' "$work/log" || {
    window_ended && fail "the window ended while it looked for a position"
    fail "the search for a position never ended"
}
has "alert:Map" 60 || fail "no offer to pick the place on the map"
# One message says that no position came: the question, which still offers
# the map; the engine's own "No GPS position could be found." is closed.
gone "engine:Close" 30 || { shot no-position-twice; fail "the engine's message stays beside the question"; }
settle
shot no-position
click_name "alert:Map"
has "screen:Maps" || fail "[Map] did not open the map"
# Nothing installed, no position: the map opens over the regions the
# server has data for (the status the builder wrote), Vaduz and the Khumbu
# both in sight.
has "map:camera:*" || fail "the map names no place"
# The map's place ($camera: latitude, longitude, zoom) once both lie in sight.
both_in_sight() {
    camera=$(python3 "$here/ui_probe.py" names "$probe" | sed -n 's/^map:camera://p' | head -1)
    # shellcheck disable=SC2046
    python3 - $camera $(python3 "$here/ui_probe.py" box "$probe" "map:view") <<'PY' && return 0
import math, sys
lat, lng, zoom = map(float, sys.argv[1:4])
x, y, w, h = map(float, sys.argv[4:8])
def pixel(lat, lng):  # web-mercator pixels at this zoom
    scale = 256 * 2 ** zoom
    s = math.sin(math.radians(lat))
    return (lng + 180) / 360 * scale, (0.5 - math.log((1 + s) / (1 - s)) / (4 * math.pi)) * scale
cx, cy = pixel(lat, lng)
sights = [pixel(47.14, 9.52), pixel(27.988, 86.925)]
# Both in sight, and not lost in a whole world: they lie a fifth of the view apart.
inside = all(abs(px - cx) < w / 2 and abs(py - cy) < h / 2 for px, py in sights)
sys.exit(0 if inside and abs(sights[1][0] - sights[0][0]) > w / 5 else 1)
PY
    camera=
    return 1
}
wait_until 60 both_in_sight
[ -n "$camera" ] || { shot map-opened; fail "the map did not open over the served data ($(python3 "$here/ui_probe.py" names "$probe" | grep map:camera))"; }
echo "the map opened at $camera"
map_shot map-over-data || fail "the map over the data did not settle"
# shellcheck disable=SC2046
python3 "$here/map_probe.py" outlined "$work/shots/map-over-data.png" \
    $(python3 "$here/ui_probe.py" box "$probe" "map:view") || fail "the served regions are not outlined"
# Nothing installed yet: a name finds nothing, and the search says that
# names come with the data.
click_name "map:search field"
xdotool type --delay 30 "Vaduz"
settle
click_name "map:search"
has "map:found:Place names come with the data*" || fail "a name searched before any data gets no word that names come with it ($(python3 "$here/ui_probe.py" names "$probe" | grep map:found | tr '\n' '|'))"
click_name "map:search field"
xdotool type --delay 30 "47.14 9.52"
settle
click_name "map:search"
has "map:found:Found*" || fail "the typed coordinates were not found ($(python3 "$here/ui_probe.py" names "$probe" | grep map: | tr '\n' '|'))"
map_shot map-typed || fail "the map did not settle at the typed place"
before_go=$(ready_beyond -1)
click_name "map:go"
gone "screen:Maps" || fail "the map did not close"
# The place picked is the viewpoint: its data is asked for and downloaded.
press Yes 180
wait_areas 9 || fail "the picked place's areas were not recorded ($(areas))"
terrain_loaded 0 || fail "the picked place's terrain was not loaded"
python3 - "$work/log" <<'PY' || fail "the viewpoint is not the place picked"
import re, sys
log = open(sys.argv[1], encoding='utf-8', errors='replace').read()
moves = re.findall(r'viewpoint changed lat=([-0-9.]+)&lng=([-0-9.]+)&.*?src=(\d+)', log)
print('viewpoints:', moves[-3:])
sys.exit(0 if moves and moves[-1][2] == '4' and abs(float(moves[-1][0]) - 47.14) < 1e-3
         and abs(float(moves[-1][1]) - 9.52) < 1e-3 else 1)
PY
# The arrival's own view, untouched: it faced the slope above the town,
# and brought a labelled summit into view.
wait_ready "${before_go:-0}" 600 >/dev/null || fail "no ready report after the picked place's arrival"
labelled || { shot arrival-unlabelled; fail "the arrival view at the picked place shows no labelled summit"; }
shot arrival-labelled
look_for_labels || { shot unlabelled; fail "the picked place is not labelled"; }
shot picked-labelled

# Maps draws the vector map that came with the areas.
served 'GET /app/earth/ovt/' || fail "no map archive was asked for"
map_tiles=$(sqlite3 "$(find "$work/data" -name ovt.tiles | head -1)" 'SELECT count(*) FROM tiles;' 2>/dev/null)
echo "map tiles stored: ${map_tiles:-none}"
(( ${map_tiles:-0} > 0 )) || fail "no map tile was stored"
menu "Maps"
has "screen:Maps" || fail "the map screen did not open"
map_shot maps-after-first-start || fail "the map tiles did not settle"
# shellcheck disable=SC2046
python3 "$here/map_probe.py" map "$work/shots/maps-after-first-start.png" \
    $(python3 "$here/ui_probe.py" box "$probe" "map:view") || fail "no vector map drawn"
# The map's towns are places to search for.
click_name "map:search field"
xdotool type --delay 30 "Vaduz"
settle
click_name "map:search"
has "map:found:Found: Vaduz" || fail "the map search does not find Vaduz"
xdotool mousemove --window "$window" 1000 560
xdotool key Escape
gone "screen:Maps" || fail "Escape did not close the map"

# All peaks: the area's peaks.
menu "All peaks"
has "screen:All peaks" || fail "no peak directory"
has "row:*" 120 || fail "All peaks lists nothing"
shot all-peaks
xdotool mousemove --window "$window" 1000 560
xdotool key Escape
gone "screen:All peaks" || fail "Escape did not close All peaks"
# The menu stays open under a screen that closed: closed, as a person would.
settle
has "menu:Find a place" 1 && xdotool key F10
gone "menu:Find a place" || fail "F10 did not close the menu"

# Gokyo Ri by link, Yes: right after its download All peaks finds Everest.
loaded=$(grep -c 'dem loading finished' "$work/log")
"$app" "orvanta://?lat=27.96155&lng=86.68295&name=Gokyo%20Ri&off=12" >"$work/log2" 2>&1
press Yes 180
wait_areas 18 || fail "Gokyo Ri's areas were not recorded ($(areas))"
terrain_loaded "$loaded" || fail "Gokyo Ri's terrain was not loaded"
menu "All peaks"
has "screen:All peaks" || fail "no peak directory after the download"
has "row:*" 120 || fail "All peaks lists nothing after the download"
click_name "field:search"
xdotool type --delay 40 "Ever"
everest_listed() { found=$(python3 "$here/ui_probe.py" names "$probe" | grep '^row:.*Everest' | head -1); [ -n "$found" ]; }
wait_until 60 everest_listed
shot all-peaks-ever
[ -n "$found" ] || fail "\"Ever\" finds nothing in All peaks after the download ($(python3 "$here/ui_probe.py" names "$probe" | grep '^row:' | head -5 | tr '\n' '|'))"
echo "found: $found"
grep -q 'attempt to write a readonly database' "$work/log" && fail "the search database refused writes"
echo "the place picked without a position, the map, All peaks and Ever passed"
