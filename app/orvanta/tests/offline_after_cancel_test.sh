#!/usr/bin/env bash
# The no-data box's way to get data, from a cancelled first start: empty
# folders, a content server (nginx on loopback, the tree scripts/run serves:
# Liechtenstein and the Khumbu with the world base map, which
# orvanta-tilebuild writes here) and no position. Escape and Yes on the
# introduction (in German: Next, then No on the install question, with a
# fixed position) leave the panorama saying "Menu (F10) > Settings > Offline
# mode"; that way the Offline data screen opens over a region the server
# has data for and shows the world's land, sea and country names; a click
# beside the data says in words that there is none, a click on
# Liechtenstein picks a few areas and is answered at once with their size,
# Apply downloads them and the panorama lands on a named summit inside the
# elevation, labelled, whose name the label at the bottom shows. Every step waits for the window's answer (its probe,
# log and stores), never for a fixed time; screenshots in <work dir>/shots.
# Skipped (77) without Xvfb, xdotool, ImageMagick, nginx, sqlite3 or the data.
# Usage: offline_after_cancel_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3 sqlite3 curl
[ -x /usr/sbin/nginx ] || skip "nginx is not installed"
require_liechtenstein
fresh_work log
require_data "$shared/dem/N27E086.hgt" "$shared/dem/N27E088.hgt" "$shared/peaks/himalaya_peaks.csv" \
    "$shared/vector-tiles/liechtenstein-omt/tiles"
# scripts/run's own tree, built here as the flow's server would be.
source "$here/../../../scripts/content_tree.sh"
content_tree_arguments "$shared" "$(cd "$here/../../.." && pwd)"
"$tilebuild" --out "$work/content" "${content_tree_args[@]}" >"$work/tilebuild.log" 2>&1 ||
    fail "the content tree could not be built"
source "$here/content_session.sh"

desktop_session
start_nginx

# The window with empty folders on this server; a fixed position when $1
# is given as "latitude longitude".
start_empty() {
    ready=$work/ready.json probe=$work/probe.json
    rm -rf "$work/config" "$work/data" "$work/cache" "$ready" "$probe"
    mkdir -p "$work/config/orvanta" "$work/data" "$work/cache"
    local position=""
    [ -n "${1:-}" ] && position=", \"location.source\": \"fixed\", \"location.latitude\": ${1% *},
 \"location.longitude\": ${1#* }, \"location.accuracy\": 10, \"location.access\": \"allowed\""
    echo "{\"content.serverurl\": \"http://127.0.0.1:$port\"$position}" \
        >"$work/config/orvanta/settings.json"
    "$app" --width 1024 --height 576 --ready-file "$ready" --ui-probe "$probe" >"$work/log" 2>&1 &
    orvanta=$!
    pids=("$orvanta" "${pids[@]}")
    find_window
    away
}
# Where a place (latitude longitude) lies in the offline map, from the
# camera it reports (Web Mercator, 256 pixels a tile at zoom 0); "left" is
# a point near the view's left edge.
offline_point() {
    python3 - "$probe" "$1" "${2:-}" <<'PY'
import json, math, sys
items = json.load(open(sys.argv[1]))['items']
view = next(i for i in items if i['name'] == 'offline:view')
lat0, lon0, zoom = map(float, next(i['name'] for i in items
                                   if i['name'].startswith('offline:camera:')).split(':')[2].split())
if sys.argv[2] == 'left':
    print(int(view['x'] + 15), int(view['y'] + view['height'] / 2))
    sys.exit(0)
def merc(lat, lon):
    r = math.radians(lat)
    return (lon + 180) / 360, (1 - math.log(math.tan(r) + 1 / math.cos(r)) / math.pi) / 2
scale = 256 * 2 ** zoom
(x0, y0), (x1, y1) = merc(lat0, lon0), merc(float(sys.argv[2]), float(sys.argv[3]))
print(int(view['x'] + view['width'] / 2 + (x1 - x0) * scale),
      int(view['y'] + view['height'] / 2 + (y1 - y0) * scale))
PY
}
# "x y width height" of the first control whose probe name starts with $1.
rect_of() {
    python3 - "$probe" "$1" <<'PY'
import json, sys
for item in json.load(open(sys.argv[1]))['items']:
    if item['name'].startswith(sys.argv[2]):
        print(int(item['x']), int(item['y']), int(item['width']), int(item['height']))
        break
PY
}
# Whether the probe lists a control whose name matches the regular expression $1.
probe_matches() {
    python3 - "$probe" "$1" <<'PY'
import json, re, sys
names = [i['name'] for i in json.load(open(sys.argv[1]))['items']]
sys.exit(0 if any(re.fullmatch(sys.argv[2], n) for n in names) else 1)
PY
}
areas_between() { local n; n=$(areas); (( n >= $1 && n <= $2 )); }
# The mark between a name and its height in the viewpoint label (U+200E).
lrm=$(printf '\342\200\216')
# From the panorama's box to a labelled panorama amid the installed areas.
follow_the_box() {
    local name=$1 settings offline
    settings=$(locale_text info_settings) offline=$(locale_text info_offlineoperation)
    has "hint:panorama" 60 || { shot "$name-no-hint"; fail "$name: the panorama does not say how to get data"; }
    # Nowhere yet: the bottom of the window, where the place's name goes.
    shot "$name-nowhere"
    xdotool key F10
    settle
    click_name "menu:$settings"
    click_name "menu:$offline"
    has "offline:view" 30 || fail "$name: the offline-data screen did not open"
    # The server's regions are asked for and the map opens over one of them.
    wait_until 30 grep -q 'app: the map opens over the served data: 2 regions' "$work/log" ||
        fail "$name: the offline-data screen did not ask where the server has data"
    # The world base map comes from the server: land, and the countries' names.
    wait_until 60 grep -q 'app: the world base map arrived' "$work/log" ||
        fail "$name: the world base map did not arrive"
    wait_until 30 probe_matches 'map:name:.+' || { shot "$name-no-names"; fail "$name: the map names no country"; }
    map_shot "$name-offline" || fail "$name: the offline map's tiles did not arrive"
    local rect
    rect=$(rect_of "map:name:")
    # shellcheck disable=SC2086
    python3 "$here/map_probe.py" ink "$work/shots/$name-offline.png" $rect ||
        fail "$name: the country's name is not drawn"
    # Zoomed out, the base map shows land and sea.
    local xy
    xy=$(offline_point 47.14 9.52)
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $xy click 5 click 5 click 5 click 5 click 5
    settle
    map_shot "$name-world" || fail "$name: the zoomed-out map's tiles did not arrive"
    # shellcheck disable=SC2086
    python3 "$here/map_probe.py" world "$work/shots/$name-world.png" $(rect_of "offline:view") ||
        fail "$name: the base map shows no land and sea"
    xdotool mousemove --window "$window" $xy click 4 click 4 click 4 click 4 click 4
    settle
    # A click beside the served data picks nothing and says so.
    local refusal
    refusal=$(locale_text offlinedata_not_served)
    xy=$(offline_point left)
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $xy click 1
    wait_until 10 probe_matches "offline:refused:.+" && has "offline:refused:$refusal" 1 || { shot "$name-no-refusal"; fail "$name: a click beside the data said nothing"; }
    settle
    shot "$name-refused"
    # shellcheck disable=SC2086
    python3 "$here/map_probe.py" warning "$work/shots/$name-refused.png" $(rect_of "offline:refused:") ||
        fail "$name: the refusal is not drawn"
    gone "offline:apply" 1 || fail "$name: a click beside the data picked areas"
    # A click on Liechtenstein picks a few areas, answered at once; their
    # size is known.
    xy=$(offline_point 47.14 9.52)
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $xy click 1
    handled 5
    has "offline:apply" 5 || { shot "$name-no-apply"; fail "$name: the click selected nothing"; }
    wait_until 60 probe_matches 'offline:add:\+[0-9.]+[kMG]?B' ||
        { shot "$name-no-size"; fail "$name: no known download size for the selection"; }
    shot "$name-selected"
    click_name "offline:apply"
    wait_until 300 areas_between 1 4 || fail "$name: the store holds $(areas) areas, not the click's few"
    terrain_loaded 0 || fail "$name: no terrain was loaded after the download"
    # It lands on a named summit inside the elevation it installed.
    local landing
    landing=$(grep -o 'landing: .* at [0-9.]*, [0-9.]* within the installed elevation' "$work/log" | tail -1)
    [[ "$landing" =~ ^landing:\ (.+)\ at\ ([0-9.]+),\ ([0-9.]+)\ within ]] ||
        fail "$name: the install chose no landing place"
    local summit=${BASH_REMATCH[1]}
    [ "$summit" != "amid the data" ] || fail "$name: the landing place has no name"
    python3 -c 'import sys; la, lo = map(float, sys.argv[1:]); sys.exit(0 if 47 < la < 48 and 9 < lo < 10 else 1)' \
        "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}" || fail "$name: $landing lies outside Liechtenstein's elevation"
    # The menu still covers the panorama's left part: closed as a person
    # would, to see the whole view.
    if has "menu:$settings" 1; then
        xdotool key --window "$window" Escape
        gone "menu:$settings" 10 || { shot "$name-menu-open"; fail "$name: Escape left the menu open"; }
    fi
    look_for_labels || { shot "$name-unlabelled"; fail "$name: the panorama is not labelled"; }
    # The label at the bottom names the place, followed by its height.
    has "viewpoint:$summit$lrm*" 30 || { shot "$name-unnamed"; fail "$name: the viewpoint label does not name $summit"; }
    settle
    shot "$name-labelled"
    # And it is drawn: a pill with letters where nothing was written before.
    # shellcheck disable=SC2046
    python3 "$here/probe.py" written "$work/shots/$name-nowhere.png" "$work/shots/$name-labelled.png" \
        $(rect_of "viewpoint:") || fail "$name: the place's name is not drawn in the viewpoint label"
    grep -q 'cannot find last viewpoint' "$work/log" && fail "$name: the download ended without a place"
    xdotool key --window "$window" ctrl+q
    wait_ended || fail "$name: Ctrl+Q did not end the window"
    mv "$work/log" "$work/log-$name"
}

# Escape on the introduction, then Yes; no position at all.
lang=en
start_empty
has "engine:Next" 120 || fail "no introduction"
hold Escape
press "$(locale_text yes)"
follow_the_box cancelled-intro

# In German: Next, then No on the install question.
lang=de
LANGUAGE=de LANG=de_DE.UTF-8 start_empty "47.1410 9.5209"
has "engine:$(locale_text next)" 120 || fail "no introduction in German"
hold Return
has "engine:$(locale_text no)" 120 || fail "no install question in German"
press "$(locale_text no)"
follow_the_box cancelled-question-de
echo "the box's way ended in a labelled panorama, in English and in German"
