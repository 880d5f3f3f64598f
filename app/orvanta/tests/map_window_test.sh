#!/usr/bin/env bash
# The map screens in the window under a virtual X server, over stores built
# from the shared Liechtenstein data (elevation, peaks, vector tiles, the
# Positron style): the map screen opens from the side menu and draws the
# installed vector map with hill shading and the bull's-eye; a drag pans
# it, the wheel zooms it; a place search for a peak moves it there; "Go
# there" flies the panorama to the place (a new ready report from the new
# viewpoint, the eye on the summit's ground). The offline-data screen shows
# its grid over the map.
# Screenshots in <work dir>/shots. Waits for reports, never for fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick or the shared data.
# Usage: map_window_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3
tiles=$shared/vector-tiles/liechtenstein-omt/tiles
style=$shared/style/positron/style.json
require_liechtenstein "$tiles" "$style"
fresh_work
build_stores --dem "$dem" --peaks "$peaks" || fail "the stores could not be built"
build_stores --vector-tiles "$tiles" || fail "the map tiles could not be built"
# The style is the one the build puts among the program's resources, as an
# installed copy finds it: none is laid into the stores.
desktop_session
ready=$work/ready.json
probe=$work/probe.json
rect() {
    python3 - "$probe" "$1" <<'PY'
import json, sys
for item in json.load(open(sys.argv[1]))['items']:
    if item['name'] == sys.argv[2]:
        print(int(item['x']), int(item['y']), int(item['width']), int(item['height']))
        break
PY
}

common=(--app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches"
        --width 1024 --height 640)
# Vaduz, looking at the Rhine valley's mountains.
"$app" "orvanta://?lat=47.13950&lng=9.52300&name=Vaduz&off=2" "${common[@]}" \
    --ready-file "$ready" --ui-probe "$probe" >"$work/log" 2>&1 &
orvanta=$!
pids=("$orvanta" "${pids[@]}")
seq=$(wait_ready 0 300) || fail "the panorama did not become ready"
window=$(xdotool search --sync --limit 1 --name '^Orvanta$') || fail "no window named Orvanta"
shot panorama-vaduz
# The installed style is found at once: no failed look elsewhere first.
grep -Eq 'mapstyle: (loading .* failed|no map style)' "$work/log" &&
    fail "the map style was not found at once: $(grep -E 'mapstyle: ' "$work/log")"

# The map screen from the side menu.
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key F10
click_name "menu:Find a place"
click_name "menu:Maps"
python3 "$here/ui_probe.py" has "$probe" "screen:Maps" || fail "the map screen did not open"
maprect=$(rect "map:view")
[ -n "$maprect" ] || fail "the map view was not reported"
map_shot map-vaduz || fail "the map tiles did not settle"
# shellcheck disable=SC2086
python3 "$here/map_probe.py" map "$work/shots/map-vaduz.png" $maprect || fail "no vector map drawn"

# Zoomed out (wheel) the mountains' relief shows.
read -r mx my mw mh <<<"$maprect"
xdotool mousemove --window "$window" $((mx + mw / 2)) $((my + mh / 2)) click --repeat 6 --delay 60 5
map_shot map-zoomed || fail "the zoomed map did not settle"
# shellcheck disable=SC2086
python3 "$here/map_probe.py" moved "$work/shots/map-vaduz.png" "$work/shots/map-zoomed.png" $maprect ||
    fail "the wheel did not zoom the map"
# shellcheck disable=SC2086
python3 "$here/map_probe.py" shaded "$work/shots/map-zoomed.png" $maprect || fail "no hill shading"

# A drag pans the map.
# (a frame apart each, as a hand moves: the window takes the press first)
xdotool mousemove --window "$window" $((mx + mw / 2)) $((my + mh / 2)) mousedown 1
for step in 1 2 3 4 5 6; do
    handled
    xdotool mousemove --window "$window" $((mx + mw / 2 - 30 * step)) $((my + mh / 2 - 10 * step))
done
handled
xdotool mouseup 1
map_shot map-panned || fail "the panned map did not settle"
# shellcheck disable=SC2086
python3 "$here/map_probe.py" moved "$work/shots/map-zoomed.png" "$work/shots/map-panned.png" $maprect ||
    fail "the drag did not pan the map"

# The place search: a peak of the installed data, then "Go there".
click_name "map:search field"
xdotool type --delay 30 "Naafkopf"
settle
click_name "map:search"
map_shot map-found || fail "the map did not settle after the search"
grep -q 'app: search Naafkopf' "$work/log" || fail "the search was not made"
grep -q 'app: no place found' "$work/log" && fail "the search found nothing"
# shellcheck disable=SC2086
python3 "$here/map_probe.py" moved "$work/shots/map-panned.png" "$work/shots/map-found.png" $maprect ||
    fail "the search did not move the map"
click_name "map:go"
python3 "$here/ui_probe.py" gone "$probe" "screen:Maps" || fail "the map screen did not close"
seq=$(wait_ready "$seq" 300) || fail "no ready report from the picked place"
for _ in $(seq 8); do
    next=$(wait_ready "$seq" 2) || break
    seq=$next
done
shot panorama-naafkopf
# The eye lands on the summit's ground, not at the height it left Vaduz
# from, inside the mountain.
python3 "$here/probe.py" ground "$work/shots/panorama-naafkopf.png" ||
    fail "the panorama at the picked place is not a view over the ground"
grep -aq 'destination elevation lookup: 2[45][0-9][0-9]' "$work/log" ||
    fail "the flight did not land on the summit's ground"
# The engine's new viewpoint is the peak's place (as the peak list has it),
# from the map (source 4).
python3 - "$work/log" "$peaks" <<'PY' || fail "the panorama did not move to the picked place"
import csv, re, sys
log = open(sys.argv[1], encoding='utf-8', errors='replace').read()
moves = re.findall(r'viewpoint changed lat=([-0-9.]+)&lng=([-0-9.]+)&.*?src=(\d+)', log)
peak = next(r for r in csv.DictReader(open(sys.argv[2], encoding='utf-8')) if r['name'] == 'Naafkopf')
lat, lng, src = moves[-1]
print('viewpoint now', lat, lng, 'source', src, '- Naafkopf', peak['lat'], peak['lon'])
sys.exit(0 if src == '4' and abs(float(lat) - float(peak['lat'])) < 2e-4
         and abs(float(lng) - float(peak['lon'])) < 2e-4 else 1)
PY

# The offline-data screen: its grid over the map.
# The menu may still be open under the map that closed; F10 would close it.
settle
python3 "$here/ui_probe.py" has "$probe" "menu:Settings" 1 || { xdotool key F10; settle; }
click_name "menu:Settings"
click_name "menu:Offline mode"
python3 "$here/ui_probe.py" has "$probe" "screen:Offline data" || fail "the offline-data screen did not open"
maprect=$(rect "offline:view")
map_shot offline || fail "the offline map did not settle"
# shellcheck disable=SC2086
python3 "$here/map_probe.py" grid "$work/shots/offline.png" $maprect || fail "no grid on the offline map"
xdotool key Escape
python3 "$here/ui_probe.py" gone "$probe" "screen:Offline data" || fail "Escape did not close the screen"
echo "map screens: ok"
