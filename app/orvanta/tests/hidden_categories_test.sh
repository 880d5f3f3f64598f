#!/usr/bin/env bash
# The hidden point categories, as a person reaches them: on the Alvier,
# looking over the Rhine valley at Liechtenstein, a press held on the compass
# opens the prompt; "grill" typed there is confirmed in words, and once the
# amenity tiles came from the content server, grill icons stand on the
# panorama where the extract's grill places lie; "oink" adds the farm; "grill"
# again takes the grills away. After a restart the farm is still shown.
# The places and bearings come from osmium-tool's
# reading of the OSM extract and the peak list, not from the program; the
# screen is judged by its pixels. The installed stores hold the areas
# without amenity tiles: the window fetches them itself.
# Skipped (77) without Xvfb, xdotool, ImageMagick, nginx, osmium or the shared data.
# Usage: hidden_categories_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir> <source dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source_dir=$5
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import convert python3 osmium sqlite3
[ -x /usr/sbin/nginx ] || skip "nginx is not installed"
osm=$shared/osm/liechtenstein-2013-08-03.osm.pbf
require_liechtenstein "$osm"
fresh_work log tilebuild.log
# The Alvier, across the valley from Liechtenstein, looking north-east.
link="orvanta://?lat=47.1300&lng=9.3965&name=Alvier&azi=50&alt=8"
size=800x500
box=9.35,47.0,9.65,47.3
"$tilebuild" --out "$work/content" --dem "$dem" --dem-bbox "$box" --peaks "$peaks" --osm "$osm" \
    >>"$work/tilebuild.log" 2>&1 || fail "the server's tree could not be built"
"$tilebuild" --out "$work/installed" --stores "$work/stores" --dem "$dem" --dem-bbox "$box" \
    --peaks "$peaks" >>"$work/tilebuild.log" 2>&1 || fail "the installed stores could not be built"
[ -e "$work/stores/ovtiles/amenity.tiles" ] && fail "the installed stores hold amenity tiles already"
python3 "$source_dir/tools/tilebuild/tests/osm_amenities.py" "$osm" >"$work/amenities.json" ||
    fail "osmium-tool could not read the extract"
desktop_session
source "$here/content_session.sh"
start_nginx
cat >"$work/config/orvanta/settings.json" <<EOF
{"content.serverurl": "http://127.0.0.1:$port"}
EOF

# Where the places of type $1 stand in the window, one column a line: the
# window's horizontal scale comes from the peak labels of the ready report
# (their summits' bearings from the peak list), the places' bearings from
# the extract. Kept in $work/columns-TYPE.
columns() {
    python3 - "$ready" "$peaks" "$work/amenities.json" "$1" >"$work/columns-$1" <<'PY'
import csv, json, math, sys
report = json.load(open(sys.argv[1]))
eye = (47.1300, 9.3965)
def bearing(lat, lon):
    a, b, c, d = map(math.radians, (eye[0], eye[1], lat, lon))
    y = math.sin(d - b) * math.cos(c)
    x = math.cos(a) * math.sin(c) - math.sin(a) * math.cos(c) * math.cos(d - b)
    return math.degrees(math.atan2(y, x))
def offset(angle):
    return math.tan(math.radians((angle - report["azimuth"] + 180) % 360 - 180))
half = report["width"] / 2
summits = {row["name"]: (float(row["lat"]), float(row["lon"])) for row in csv.DictReader(open(sys.argv[2]))}
pairs = [(offset(bearing(*summits[l["name"]])), l["x"] - half) for l in report["labels"]
         if l["name"] in summits]
if not pairs:
    sys.exit("no peak label to measure the view by")
focal = sum(t * x for t, x in pairs) / sum(t * t for t, _ in pairs)
for place in json.load(open(sys.argv[3])):
    t = offset(bearing(place["lat"], place["lon"]))
    if place["type"] == int(sys.argv[4]) and abs(t) < 1:
        x = half + focal * t
        if 40 < x < report["width"] - 40:
            print(round(x))
PY
    [ -s "$work/columns-$1" ]
}
# For each column of type $3, how many strongly coloured pixels of shot $2,
# changed from shot $1, lie within 14 points of it (below the buttons' row
# at the top); one count a line.
changes() {
    # shellcheck disable=SC2046
    python3 - "$work/shots/$1.png" "$work/shots/$2.png" "$size" $(cat "$work/columns-$3") <<'PY'
import subprocess, sys
w, h = map(int, sys.argv[3].split("x"))
both = subprocess.run(["convert", sys.argv[1], sys.argv[2], "-alpha", "off", "+append",
                       "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
for x in map(int, sys.argv[4:]):
    count = 0
    for y in range(60, h):
        for c in range(x - 14, x + 14):
            at = 3 * (y * 2 * w + c)
            a, b = both[at:at + 3], both[at + 3 * w:at + 3 * w + 3]
            if max(abs(p - q) for p, q in zip(a, b)) > 60 and max(b) - min(b) > 80:
                count += 1
    print(count)
PY
}
# Shot $2 shows at every column of type $3 an icon that shot $1 lacks; or
# no coloured change at any.
icons_at() {
    local n
    for n in $(changes "$1" "$2" "$3"); do (( n >= 15 )) || return 1; done
}
no_icons_at() {
    local n
    for n in $(changes "$1" "$2" "$3"); do (( n < 5 )) || return 1; done
}
# A fresh shot $1 shows the icons of type $3 that shot $2 lacks, or none of them.
shows_icons() { shot "$1" && icons_at "$2" "$1" "$3"; }
shows_none() { shot "$1" && no_icons_at "$2" "$1" "$3"; }
# Types $2 into the prompt the compass opens when held.
hidden_word() {
    local xy
    xy=$(centre control:compass) || fail "no compass drawn"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $xy mousedown 1
    has alert:field 30 || fail "holding the compass opened no prompt"
    xdotool mouseup 1
    type_into alert:field "$1"
    click_name alert:Ok
    away
}
# The confirmation $1 is drawn: the message's place in the window, as the
# window reports it before and after the shot, differs from shot $2 there
# and shows dark text. (A reload after the tiles came hides the message and
# says it again once the place stands.)
message_rect() {
    python3 - "$probe" "message:$1" <<'PY'
import json, sys
try:
    items = json.load(open(sys.argv[1]))["items"]
    item = next(i for i in items if i["name"] == sys.argv[2])
except (OSError, ValueError, KeyError, StopIteration):
    sys.exit(1)
print("%dx%d+%d+%d" % (item["width"], item["height"], item["x"], item["y"]))
PY
}
message_drawn() {
    local rect
    rect=$(message_rect "$1") || return 1
    shot message
    [ "$(message_rect "$1")" = "$rect" ] || return 1
    python3 - "$work/shots/message.png" "$work/shots/$2.png" "$rect" <<'PY'
import subprocess, sys
both = subprocess.run(["convert", sys.argv[1], sys.argv[2], "-crop", sys.argv[3], "+repage",
                       "-depth", "8", "gray:-"], capture_output=True, check=True).stdout
now, before = both[:len(both) // 2], both[len(both) // 2:]
changed = sum(1 for a, b in zip(now, before) if abs(a - b) > 60)
dark = sum(1 for a in now if a < 90)
print("message %s: %d pixels changed, %d dark" % (sys.argv[3], changed, dark))
sys.exit(0 if changed > 100 and dark > 50 else 1)
PY
}
confirmed() {
    wait_until 30 message_drawn "$1" "$2" || fail "the message \"$1\" is not drawn"
}
# The amenity tiles came into the installed stores.
amenity_tiles() {
    (( $(sqlite3 "$work/stores/ovtiles/amenity.tiles" 'SELECT count(*) FROM tiles' 2>/dev/null || echo 0) > 0 ))
}

ready=$work/ready.json probe=$work/probe.json
start_window "$link" "$size"
wait_ready 0 300 >/dev/null || fail "the panorama did not become ready"
find_window
away
settle
shot before
columns 99 && columns 100 || fail "no grill place or farm in the view"

hidden_word grill
confirmed "Grill places are shown." before
until_running 120 amenity_tiles || fail "no amenity tile was fetched"
wait_until 60 shows_icons grills before 99 || fail "no grill icons at the grill places' bearings"
no_icons_at before grills 100 || fail "farm icons while only the grills are shown"
hidden_word oink
confirmed "Farms are shown." grills
wait_until 60 shows_icons farms before 100 || fail "no farm icon at the farm's bearing"
hidden_word grill
confirmed "Grill places are hidden." farms
wait_until 60 shows_none nogrills before 99 || fail "the grill icons stayed"
icons_at before nogrills 100 || fail "the farm icon went with the grills"
kill "$orvanta"
wait_ended || fail "the window did not end"

# The farm is still shown after a restart, the grills are not.
ready=$work/ready-2.json probe=$work/probe-2.json applog=$work/log-2
start_window "$link" "$size"
wait_ready 0 300 >/dev/null || fail "the panorama did not become ready again"
find_window
away
columns 100 || fail "no farm in the view after the restart"
wait_until 60 shows_icons restarted before 100 || fail "the farm icon did not come back after the restart"
no_icons_at before restarted 99 || fail "grill icons after the restart"
echo "screenshots in $work/shots"
echo "ok"
