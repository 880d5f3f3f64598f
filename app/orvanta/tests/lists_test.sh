#!/usr/bin/env bash
# The list screens in the desktop window under a virtual X server: the news
# pager over the start-up (an update from news 4700) holds the panorama
# back until "Next" closes it; then the visible peaks from Gokyo Ri, the
# peak directory (its search database built from the installed metadata
# tiles, checked with sqlite3) and the demo programs from a content server
# (nginx on loopback serving the shipped demo index), one of them recorded:
# its screenshots are saved upright, as the window shows them. In each list the
# wheel scrolls, the arrows and Enter act on the selected row, Escape
# closes; Save as of an export asks before it replaces a file. Controls are
# found by their --ui-probe names; every screen is saved as a PNG. Waits
# poll, never sleep for fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick, nginx, sqlite3 or the
# shared data.
# Usage: lists_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir> <source dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source_dir=$5
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import sqlite3 python3 curl
[ -x /usr/sbin/nginx ] || skip "nginx is not installed"
require_khumbu
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "FAIL: $*"
    for f in stdout nginx/logs/error.log; do [ -f "$work/$f" ] && { echo "--- $f"; grep -a 'app:\|error\|demo' "$work/$f" | tail -40; }; done
    exit 1
}
build_stores --dem "$dem" --peaks "$peaks" || fail "the stores could not be built"

desktop_session

# The content server with the shipped demo programs; an update from news
# 4700, so the pager is due.
serve_demo_programs
news_due_settings
# More programs than the window shows at once, so that the wheel has to scroll.
python3 - "$demo_programs/index.json" <<'EOF'
import json, sys
index = json.load(open(sys.argv[1]))
for n in range(2, 7):
    index['programs'].append({'name': 'Vaduz again %d' % n, 'filename': 'alps.json',
                              'configurations': [{'name': 'English'}, {'name': 'Deutsch'}]})
json.dump(index, open(sys.argv[1], 'w'))
EOF
# The desktop's file manager, which the recorded demo's screenshots are
# sent to, records its arguments.
stand_in_opener

probe=$work/probe.json
ready=$work/ready.json
# A home of its own, where Save as suggests its copy.
mkdir -p "$work/home"
HOME=$work/home "$app" "orvanta://?lat=27.96155&lng=86.68295&name=Gokyo%20Ri&off=12" \
    --app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    --width 1024 --height 360 --ready-file "$ready" --ui-probe "$probe" >"$work/stdout" 2>&1 &
orvanta=$!
pids=("$orvanta" "${pids[@]}")
find_window

item() { python3 - "$probe" "$1" <<'EOF'
import json, sys
for i in json.load(open(sys.argv[1]))['items']:
    if i['name'] == sys.argv[2] or (sys.argv[2].endswith('*') and i['name'].startswith(sys.argv[2][:-1])):
        print(round(i['y']), round(i['x']), i['name']); break
EOF
}
# The control $1 left its place $2 (or scrolled away).
left_place() {
    local y
    read -r y _ _ < <(item "$1")
    [ "${y:-gone}" != "$2" ]
}
moved() { wait_until 30 left_place "$1" "$2"; }

# The news pager: two pages with two dots, the panorama held back.
has "news:app_news_v4800_p1_title" 60 || fail "no news pager at the start"
has "news:dots2" || fail "the pager does not show two dots"
shot news
[ -f "$ready" ] && fail "the panorama started behind the news"
wait_until 10 grep -q '"newsid": 4800' "$work/config/orvanta/settings.json" ||
    fail "newsid not stored when the pager came up"
click_name "news:next"
has "news:app_news_v4800_p2_title" || fail "next did not show the second page"
click_name "news:next"
gone "news:*" || fail "next on the last page did not close the pager"
until_running 300 test -f "$ready" || fail "the panorama did not start after the news"

# Visible peaks: rows, wheel, Enter.
menu "Visible Peaks"
has "screen:Visible Peaks (*" 60 || fail "no visible peaks list"
has "button:sort" 120 || fail "the list never finished loading"
has "row:*" || fail "no visible peaks"
shot visible-peaks
read -r first_y _ first_name < <(item "row:*")
echo "first visible row: $first_name at $first_y"
xy=$(centre "list:rows")
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $xy click --repeat 5 --delay 60 5
moved "$first_name" "$first_y" || fail "the wheel did not scroll the visible peaks"
shot visible-peaks-scrolled
grep -q 'app: created temporary search database true' "$work/stdout" || fail "the list was not loaded"
# Escape over the sort picker closes the picker alone.
click_name "button:sort"
has "sort:Direction" || fail "no sort picker"
xdotool key Escape
gone "sort:ok" || fail "Escape did not close the sort picker"
has "screen:Visible Peaks (*" 1 || fail "Escape on the sort picker closed the whole list"
# Sort by direction: the picker's last title.
click_name "button:sort"
has "sort:Direction" || fail "no sort picker"
shot sort-picker
click_name "sort:Direction"
click_name "sort:ok"
gone "sort:ok" || fail "the picker did not close"
# Export: pois.gpx in the caches folder, read by an independent tool.
click_name "button:export"
has "export:GPX" || fail "no export choice"
click_name "export:GPX"
wait_until 30 test -s "$work/caches/pois.gpx" || fail "no pois.gpx in the caches folder"
if command -v xmllint >/dev/null; then
    xmllint --noout "$work/caches/pois.gpx" || fail "pois.gpx is no well-formed XML"
fi
waypoints=$(grep -c '<wpt' "$work/caches/pois.gpx")
echo "exported $waypoints visible peaks"
(( waypoints > 0 )) || fail "the export is empty"
# The file is offered as the marks' export is: save as, open folder, copy path.
has "alert:Save as" || fail "the exported file was not offered"
has "alert:Copy path" 1 || fail "the offer has no copy of the path"
shot export-offer
click_name "alert:Close"
gone "alert:Close" || fail "the offer did not close"
# Save as onto a private file of the same name: asked first, and the copy
# that replaces it keeps it private.
printf old >"$work/home/pois.gpx"
chmod 600 "$work/home/pois.gpx"
click_name "button:export"
click_name "export:GPX"
click_name "alert:Save as"
click_name "alert:Save"
has "alert:Replace" || fail "Save as replaced a file without asking"
shot save-as-replace
[ "$(cat "$work/home/pois.gpx")" = old ] || fail "the file was replaced before the answer"
click_name "alert:Replace"
wait_until 30 cmp -s "$work/caches/pois.gpx" "$work/home/pois.gpx" || fail "Replace did not save the copy"
[ "$(stat -c %a "$work/home/pois.gpx")" = 600 ] || fail "the replaced file became $(stat -c %a "$work/home/pois.gpx")"
# Escape closes the list; it opens again with the order chosen.
xdotool mousemove --window "$window" 1000 350
xdotool key Escape
gone "screen:Visible Peaks (*" || fail "Escape did not close the visible peaks"
menu "Visible Peaks"
has "row:*" 60 || fail "the visible peaks did not open again"
# Enter on the selected (first) row: show me, the list closes.
xdotool key Down Up Return
gone "screen:Visible Peaks (*" || fail "Enter did not act on the selected peak"
grep -q 'app: selected: ' "$work/stdout" || fail "show me was not asked for"
shot show-me
# One click on a row's play button flies, also when the pointer comes to it
# from another row.
menu "Visible Peaks"
has "row:*" 60 || fail "the visible peaks did not open a third time"
read -r _ _ first_name < <(item "row:*")
first_name=${first_name#row:}
selected_before=$(grep -c 'app: selected: ' "$work/stdout")
hover=$(python3 - "$probe" <<'EOF2'
import json, sys
rows = [i for i in json.load(open(sys.argv[1]))['items'] if i['name'].startswith('row:')]
r = rows[1] if len(rows) > 1 else rows[0]
print(round(r['x'] + r['width'] / 4), round(r['y'] + r['height'] / 2))
EOF2
)
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $hover
settle
click_name "goto:$first_name"
gone "screen:Visible Peaks (*" 10 || fail "one click on the play button of $first_name did not fly"
(( $(grep -c 'app: selected: ' "$work/stdout") > selected_before )) || fail "the play button asked for no show me"

# The peak directory: built from the installed tiles, then searched.
menu "All peaks"
has "screen:All peaks" || fail "no peak directory"
has "row:*" 120 || fail "the peak directory lists nothing"
grep -q 'app: all done.' "$work/stdout" || fail "the search database was not built"
shot peak-directory
db=$(find "$work" -name 'searchdb_v2.db' | head -1)
[ -n "$db" ] || fail "no search database file"
rows=$(sqlite3 "$db" 'SELECT COUNT(*) FROM PeakInfo;')
complete=$(sqlite3 "$db" 'SELECT complete FROM BuildState;')
echo "search database: $rows peaks, complete=$complete"
(( rows > 0 )) && [ "$complete" = 1 ] || fail "the search database is not complete"
# Wheel scrolls it too.
read -r first_y _ first_name < <(item "row:*")
xy=$(centre "list:rows")
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $xy click --repeat 5 --delay 60 5
moved "$first_name" "$first_y" || fail "the wheel did not scroll the peak directory"
# Type a name: the rows are the peaks with a word beginning so.
click_name "field:search"
xdotool type --delay 40 "ama"
has "row:Ama Dablam" || fail "the search for ama did not find Ama Dablam"
shot peak-directory-search
sqlite3 "$db" "SELECT name FROM PeakInfo WHERE name MATCH '\"ama*\"';" | grep -q 'Ama Dablam' ||
    fail "sqlite3 does not find Ama Dablam"
# Escape closes the directory.
xdotool mousemove --window "$window" 1000 350
xdotool key Escape
gone "screen:All peaks" || fail "Escape did not close the peak directory"
# Open again: Enter on the first row moves the viewpoint onto it.
menu "All peaks"
has "row:*" || fail "the directory shows nothing on the second opening"
read -r _ _ top_name < <(item "row:*")
xdotool key Return
gone "screen:All peaks" || fail "Enter did not act on the selected peak"
echo "moved onto ${top_name#row:}"

# The demo programs from the content server.
menu "Demo Mode"
has "screen:Demo Mode" || fail "no demo list"
has "row:Liechtenstein from Vaduz/English" || fail "the demo index did not arrive"
has "row:Khumbu: Gokyo Ri and Kala Patthar/English" || fail "the second program is missing"
shot demo-list
read -r first_y _ first_name < <(item "row:*")
xy=$(centre "list:rows")
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $xy click --repeat 5 --delay 60 5
moved "$first_name" "$first_y" || fail "the wheel did not scroll the demo list"
shot demo-list-scrolled
served "GET /app/earth/demomode/programs/index.json" ||
    fail "the index was not asked of the content server"
[ -n "$(find "$work/stores" -path '*demomode/programs/index.json')" ] || fail "the index was not stored"
xdotool mousemove --window "$window" 1000 350
xdotool key Escape
gone "screen:Demo Mode" || fail "Escape did not close the demo list"
# Enter on the first configuration: the program comes from the content
# server, the list closes and the program runs.
menu "Demo Mode"
has "row:Liechtenstein from Vaduz/English" || fail "the demo list came back empty"
xdotool key Return
gone "screen:Demo Mode" 60 || fail "Enter did not start the selected program"
served "GET /app/earth/demomode/programs/alps.json" ||
    fail "the program was not fetched from the content server"
shot closed
kill -0 "$orvanta" || fail "the window ended"

# Recorded: the Khumbu program (its places are installed here; the first
# program waits for Vaduz's, which this server lacks) from its record
# button. Its screenshots are sent to the user's documents folder; each is
# upright: the compass with its blue field of view stands in the top right
# corner, as in the window, and nothing blue in the bottom right one (the
# view itself is mostly pale terrain, too even to tell a picture from its
# flip by comparing it with the window).
menu "Demo Mode"
has "record:Khumbu: Gokyo Ri and Kala Patthar/English" || fail "no record button on the Khumbu program"
# The list keeps its scrolled place: back to the top, where the program is.
xy=$(centre "list:rows")
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $xy click --repeat 10 --delay 60 4
settle
# The button lies over its row: it takes the click once the pointer rests on it.
xy=$(centre "record:Khumbu: Gokyo Ri and Kala Patthar/English")
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $xy
settle
shot demo-list-record
xdotool click 1
gone "screen:Demo Mode" 60 || fail "the record button did not start the program"
sent=$XDG_DATA_HOME/orvanta/documents/demo-screenshots
wait_until 180 test -s "$work/xdg-open.log"
grep -qx "$sent" "$work/xdg-open.log" 2>/dev/null || fail "the screenshots were not sent to $sent"
shot recorded-end
[ "$(ls "$sent"/screenshot-*.png | wc -l)" = 4 ] || fail "not the program's four screenshots: $(ls "$sent")"
cp "$sent"/screenshot-*.png "$work/shots/"
for picture in "$sent"/screenshot-*.png "$work/shots/recorded-end.png"; do
    python3 - "$picture" <<'PY' || fail "the demo's screenshot $(basename "$picture") is upside down"
import subprocess, sys
path = sys.argv[1]
width, height = map(int, subprocess.check_output(['identify', '-format', '%w %h', path]).split())
rgb = subprocess.check_output(['convert', path, '-depth', '8', 'rgb:-'])
def blue(x0, y0):
    count = 0
    for y in range(y0, y0 + 80):
        row = rgb[3 * width * y:3 * width * (y + 1)]
        count += sum(1 for x in range(x0, x0 + 80)
                     if row[3 * x + 2] > 200 and row[3 * x + 1] > 150 and row[3 * x] < 150)
    return count
top, bottom = blue(width - 80, 0), blue(width - 80, height - 80)
print(f'{path.rsplit("/", 1)[-1]}: {top} blue pixels top right, {bottom} bottom right')
sys.exit(not (top >= 20 and bottom == 0))
PY
done
echo "screenshots in $work/shots"
echo "ok"
