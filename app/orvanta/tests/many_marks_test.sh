#!/usr/bin/env bash
# A person with 5,000 marks (two devices' worth, synchronised): "My marks"
# opens, its scroll bar reaches the last mark and its wheel scrolls, a
# search and its scroll position outlast a Save in the editor, the search
# outlasts a Refresh, and "All peaks" (over 5,000 points, more than one
# search lists) reaches its foot, which says the list is cut, and "Visible
# Peaks" open and scroll beside them; the window lives through it all. The
# marks are written into the marks file the program reads, as a
# synchronisation leaves them.
# Skipped (77) without Xvfb, xdotool, ImageMagick, sqlite3 or the shared data.
# Usage: many_marks_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import sqlite3 python3
require_khumbu
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "FAIL: $*"
    [ -n "${window:-}" ] && import -window "$window" "PNG32:$work/shots/failure.png" 2>/dev/null
    [ -f "$work/log" ] && { echo "--- log"; grep -a 'app:\|Assert\|assert\|\[E\]' "$work/log" | tail -30; }
    exit 1
}
# The Khumbu's peaks and 5,000 points of our own across its tile, so that
# "All peaks" holds as many rows as the marks.
mkdir -p "$work/peaks"
python3 - "$peaks" "$work/peaks/many.csv" <<'PY'
import sys
lines = open(sys.argv[1], encoding='utf-8').read().splitlines()
with open(sys.argv[2], 'w', encoding='utf-8') as out:
    out.write('\n'.join(lines) + '\n')
    for i in range(5000):
        out.write(f'Point {i:04d},{27.02 + (i // 71) * 0.0135:.5f},{86.02 + (i % 71) * 0.0135:.5f},{4000 + i % 700}\n')
PY
build_stores --dem "$dem" --peaks "$work/peaks/many.csv" || fail "the stores could not be built"
desktop_session

# 4,999 marks over the Alps in three groups, and one at home, the list's
# last row.
mkdir -p "$work/documents/userdata" "$work/caches"
sqlite3 "$work/documents/userdata/data_v1.0.db" "
CREATE VIRTUAL TABLE Marks USING fts3(objectid TEXT NOT NULL PRIMARY KEY,dbid INTEGER,active INTEGER,lat REAL,lng REAL,grp TEXT,color TEXT,name TEXT,editname TEXT,elevoff INTEGER,source INTEGER);
CREATE TABLE Settings (key TEXT NOT NULL PRIMARY KEY, value TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4999)
INSERT INTO Marks SELECT printf('sync%08d', i), -1, 1, 46.0 + (i / 100) * 0.01, 9.0 + (i % 100) * 0.01,
    CASE i % 3 WHEN 0 THEN 'favorite' WHEN 1 THEN 'star' ELSE 'bookmark' END, 'blue',
    printf('Synced Mark %04d', i), '', 0, 0 FROM n;
INSERT INTO Marks VALUES ('sync99999999', -1, 1, 46.9, 9.9, 'home', 'green', 'Zenith Hut', '', 0, 0);" ||
    fail "cannot write the marks"
[ "$(sqlite3 "$work/documents/userdata/data_v1.0.db" 'SELECT count(*) FROM Marks')" = 5000 ] ||
    fail "the marks file does not hold 5000 marks"

ready=$work/ready.json
probe=$work/probe.json
start_window "$gokyo_link" 1024x640
wait_ready 0 300 >/dev/null || fail "the panorama did not become ready"
find_window

alive() { kill -0 "$orvanta" 2>/dev/null || fail "the window ended ($1)"; }
# The drawn items whose names begin with $1, with their places.
drawn() { python3 "$here/ui_probe.py" boxes "$probe" "$1"; }
# Turns the wheel $2 clicks (down; up when negative) over the control $1
# and waits until the rows named $3* stand elsewhere.
wheel() {
    local before xy button=5 clicks=$2
    (( clicks < 0 )) && { button=4; clicks=$(( -clicks )); }
    before=$(drawn "$3")
    xy=$(centre "$1") || fail "no $1"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $xy click --repeat "$clicks" --delay 20 $button
    settle 60
    alive "scrolling $1"
    [ "$(drawn "$3")" != "$before" ] || fail "the wheel did not scroll $1"
}

# Drags the scroll bar of the rows $1 from its top ($2 points down the
# track, where its grab stands) past the foot.
to_foot() {
    local x y w h
    read -r x y w h < <(python3 "$here/ui_probe.py" box "$probe" "$1") || fail "no $1"
    xdotool mousemove --window "$window" $((x + w - 7)) $((y + $2))
    settle
    xdotool mousedown 1
    handled
    xdotool mousemove --window "$window" $((x + w - 7)) $((y + h / 2))
    handled
    xdotool mousemove --window "$window" $((x + w - 7)) $((y + h + 40))
    handled
    xdotool mouseup 1
    settle 60
}

# My marks: the rows in sight drawn, the scroll bar dragged to its foot
# shows the last rows, the wheel moves them back.
menu "My marks"
has "screen:My marks" 60 || fail "no marks list"
alive "opening My marks"
has "mark:Synced Mark *" || fail "no marks drawn"
has "marks-group:home" || fail "the home group has no section"
python3 "$here/ui_probe.py" has "$probe" "mark:Synced Mark 4997" 1 >/dev/null 2>&1 &&
    fail "the last bookmark is drawn on the first screen (every row drawn?)"
rows=$(python3 "$here/ui_probe.py" names "$probe" | grep -c '^mark:')
echo "rows drawn at the top: $rows"
(( rows < 100 )) || fail "$rows rows drawn for one screen"
shot marks-top
# The scroll bar's grab, at the top of its track, is dragged to the foot.
to_foot "marks:rows" 4
alive "scrolling to the end"
has "mark:Synced Mark 4997" 10 || fail "the scroll bar did not reach the last bookmark"
has "mark:Zenith Hut" 1 || fail "the home mark is not drawn at the end"
shot marks-end
wheel "marks:rows" -40 "mark:"
shot marks-wheel

# A search ("1": the marks numbered 1000 to 1999), scrolled up from its
# foot, then a mark opened and saved: the list comes back as it was left.
click_name "marks:search"
xdotool type --delay 30 "1"
settle
gone "mark:Synced Mark 0*" 10 || fail "the search did not narrow the list"
has "mark:Synced Mark 1*" 1 || fail "the search lists no mark numbered 1..."
wheel "marks:rows" -30 "mark:"
left=$(drawn "mark:")
# A row well inside the list (the first may stand half under its edge).
first=$(sed -n 3p <<<"$left" | cut -d' ' -f1-3)
echo "left at: $(head -1 <<<"$left"); opening $first"
read -r x y w h < <(python3 "$here/ui_probe.py" box "$probe" "$first") || fail "no row $first"
xdotool mousemove --window "$window" $((x + w / 3)) $((y + h / 2)) click 1
settle
has "editor:save" 10 || fail "a click on $first opened no editor"
shot marks-editor
click_name "editor:save"
gone "editor:save" 10 || fail "Save did not close the editor"
has "screen:My marks" 10 || fail "Save did not lead back to My marks"
settle
back=$(drawn "mark:")
shot marks-after-save
grep -q "^mark:Synced Mark 0" <<<"$back" && fail "after Save the list lost its search: $(head -3 <<<"$back")"
[ "$back" = "$left" ] || fail "after Save the list is not where it was left:
$(diff <(echo "$left") <(echo "$back") | head -8)"
# Refresh (no account here: nothing to fetch) rebuilds the rows for the
# search the field still reads.
click_name "marks:refresh"
settle
has "mark:Synced Mark 1*" 10 || fail "after Refresh the search lists no mark numbered 1..."
refreshed=$(drawn "mark:")
shot marks-after-refresh
grep -q "^mark:Synced Mark 0" <<<"$refreshed" && fail "after Refresh the list lost its search: $(head -3 <<<"$refreshed")"
xdotool key Escape
gone "screen:My marks" || fail "Escape did not close My marks"

# All peaks and Visible Peaks open and scroll with the marks there.
menu "All peaks"
has "screen:All peaks" 60 || fail "no peak directory"
has "row:*" 120 || fail "the peak directory shows no rows"
wheel "list:rows" 20 "row:"
shot all-peaks
# More peaks than a search lists: the foot of the list says so.
to_foot "list:rows" 12
has "list:foot" 10 || fail "the foot of All peaks does not say the list is cut (last rows: $(drawn "row:" | tail -2 | tr '\n' '|'))"
shot all-peaks-foot
# A name narrows the list below the limit: nothing is cut, nothing said.
click_name "field:search"
xdotool type --delay 30 "Point 49"
settle
gone "row:Point 0*" 10 || fail "the search did not narrow All peaks"
has "row:Point 49*" 1 || fail "All peaks found no Point 49.."
gone "list:foot" 1 || fail "a list of a few peaks says it is cut"
xdotool key Escape
gone "screen:All peaks" || fail "Escape did not close All peaks"
menu "Visible Peaks"
has "screen:Visible Peaks (*" 60 || fail "no visible peaks list"
has "button:sort" 120 || fail "the visible peaks never finished loading"
has "row:*" || fail "no visible peaks"
wheel "list:rows" 5 "row:"
shot visible-peaks
alive "the lists"
grep -aq "Too many vertices" "$work/log" && fail "ImGui ran out of vertex indices"
echo "screenshots in $work/shots"
echo "ok"
