#!/usr/bin/env bash
# The application's screens in the desktop window under a virtual X server:
# the side menu opens, its first group opens the marks list, which holds the
# mark kept before; the current viewpoint becomes a new mark in the editor,
# named there and saved; the kept mark is renamed; both new names show as
# labels on the panorama in the same run (the window's ready report); the
# list exports GPX, which ogrinfo and gpsbabel read with the new names.
# Controls are found by their names (--ui-probe); screenshots of the menu,
# the list and the editor are saved and probed for their titles' pixels.
# Skipped (77) without Xvfb, xdotool, ImageMagick, sqlite3, ogrinfo,
# gpsbabel or the shared data.
# Usage: screens_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir> <source dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source_dir=$5
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import convert sqlite3 ogrinfo gpsbabel python3
require_khumbu
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "FAIL: $*"
    [ -n "${window:-}" ] && import -window "$window" "PNG32:$work/shots/failure.png" 2>/dev/null
    for f in log; do [ -f "$work/$f" ] && { echo "--- $f"; grep -a 'app:\|error' "$work/$f" | tail -40; }; done
    exit 1
}
build_stores --dem "$dem" --peaks "$peaks" || fail "the stores could not be built"

desktop_session
mkdir -p "$work/documents/userdata"

# A mark kept before, on a ridge in view from Gokyo Ri.
db=$work/documents/userdata/data_v1.0.db
sqlite3 "$db" "CREATE VIRTUAL TABLE Marks USING fts3(objectid TEXT NOT NULL PRIMARY KEY,dbid INTEGER,active INTEGER,lat REAL,lng REAL,grp TEXT,color TEXT,name TEXT,editname TEXT,elevoff INTEGER,source INTEGER);
CREATE TABLE Settings (key TEXT NOT NULL PRIMARY KEY, value TEXT);
INSERT INTO Marks VALUES ('new#kept000001', -1, 1, 27.9700, 86.7800, 'star', 'green', 'Kept Ridge', '', 0, 0);" ||
    fail "cannot seed the marks"

ready=$work/ready.json
probe=$work/probe.json
start_window "$gokyo_link" 1024x640

seq=$(wait_ready 0 300) || fail "the panorama did not become ready"
find_window

# Clicks the control named $1 once it is drawn.
press() {
    local at
    at=$(python3 "$here/ui_probe.py" center "$probe" "$1" 20) || fail "no control \"$1\" (drawn: $(python3 "$here/ui_probe.py" names "$probe" | tr '\n' '|'))"
    xdotool mousemove --window "$window" $at click 1
    settle
    away
}
# Saves a screenshot and checks the title's box for text pixels: the
# control named $2 must hold both light and dark pixels.
title_shot() {
    shot "$1"
    python3 "$here/ui_probe.py" box "$probe" "$2" >"$work/box" || fail "no title $2"
    python3 "$here/probe.py" ink "$work/shots/$1.png" $(cat "$work/box") || fail "no title text in $1.png ($2)"
}
# Empties the field named $1 (the click puts the cursor at its end; more
# Backspaces than any name here has, each press and release taken by a frame
# of its own, as the interface reads keys once per frame) and types $2 into it.
retype() {
    press "$1"
    for _ in $(seq 24); do
        xdotool keydown BackSpace
        handled
        xdotool keyup BackSpace
        handled
    done
    xdotool type --delay 30 "$2"
    settle
}

# The kept mark's label in the arrival view.
wait_label "Kept Ridge" || fail "the kept mark has no label on the panorama"

# The menu: its first group holds "My marks".
xdotool key F10
has "panel:menu" || fail "no side menu"
press "menu:Find a place"
has "menu:My marks" || fail "the search group did not open"
title_shot menu "title:Orvanta"
# The settings group closes the search group; its grid toggle and theme
# stepper store the settings at once.
press "menu:Settings"
gone "menu:My marks" || fail "opening the settings left the search group open"
press "menu:grid"
press "menu:theme-next"
has "menu:theme=*" || fail "no theme shown"
shot menu-settings
settings=$work/config/orvanta/settings.json
# The settings reach the file soon after the click, written off the frame.
stored() {
    python3 - "$settings" "$1" <<'PY'
import json, sys
values = json.load(open(sys.argv[1]))
sys.exit(0 if all(values.get(k) == v for k, v in json.loads(sys.argv[2]).items()) else 1)
PY
}
# The theme from "follow the system" forward to light.
wait_until 10 stored '{"settings.showcoordinategrid": true, "settings.theme": 0}' ||
    fail "the menu's settings were not stored: $(cat "$settings")"
# The screens follow the theme: on to dark, the look the title probes below read.
press "menu:theme-next"
wait_until 10 stored '{"settings.theme": 1}' || fail "the dark theme was not stored: $(cat "$settings")"
# The compass calibration from the menu, over the panorama: the computer's
# texts; a click anywhere closes it.
press "menu:Compass calibration"
gone "panel:menu" || fail "the calibration left the menu open"
settle
shot calibration
# The dialog (380 x 320 points around the window's centre) shows its text and
# its closing line, light on its dark panel.
python3 "$here/probe.py" ink "$work/shots/calibration.png" 332 222 360 20 || fail "the calibration shows no text"
python3 "$here/probe.py" ink "$work/shots/calibration.png" 332 438 360 20 || fail "the calibration does not say how to close it"
xdotool mousemove --window "$window" 512 320 click 1
settle
shot calibration-closed
xdotool key F10
has "panel:menu" || fail "no side menu after the calibration"
press "menu:Find a place"
has "menu:My marks" || fail "the search group did not open again"
press "menu:My marks"
has "screen:My marks" || fail "no marks list"
has "mark:Kept Ridge" || fail "the kept mark is not listed"
title_shot marks "title:My marks"

# Add the current viewpoint: the editor opens on it; name it, save.
press "marks:add"
has "screen:Mark" || fail "no mark editor after add"
title_shot editor "title:Mark"
retype "editor:name" "Screen Viewpoint"
press "editor:group:home"
press "editor:save"
has "mark:Screen Viewpoint" || fail "the new mark is not listed after saving"

# "+" again at the same viewpoint: its mark is not offered as a new one
# (a save would overwrite it); the user is told and may edit it.
press "marks:add"
has "alert:Edit" || fail "adding at a place with a mark did not say so"
shot mark-exists
python3 "$here/ui_probe.py" has "$probe" "screen:Mark" 1 && fail "the editor opened on the existing mark"
press "alert:Cancel"
gone "alert:Edit" || fail "the notice did not close"

# Rename the kept mark in the editor (a click beside its go-to arrow).
press "mark:Kept Ridge"
has "screen:Mark" || fail "no editor for the kept mark"
retype "editor:name" "Renamed Ridge"
xdotool keydown Return                      # Enter saves
handled
xdotool keyup Return
has "mark:Renamed Ridge" || fail "the renamed mark is not listed"
shot marks-after

# Export GPX: the file in the caches folder, offered with its path.
press "marks:export"
press "export:GPX"
gpx=$work/caches/marks.gpx
has "alert:Copy path" || fail "the exported file was not offered"
shot export-offer
[ -s "$gpx" ] || fail "no marks.gpx in the caches folder"
xmllint --noout "$gpx" 2>/dev/null || fail "marks.gpx is not well-formed XML"
ogrinfo -ro -al -q "$gpx" waypoints >"$work/ogrinfo.txt" 2>&1 || fail "ogrinfo cannot read marks.gpx: $(cat "$work/ogrinfo.txt")"
grep -q "name (String) = Screen Viewpoint" "$work/ogrinfo.txt" || fail "ogrinfo does not find the new mark: $(cat "$work/ogrinfo.txt")"
grep -q "name (String) = Renamed Ridge" "$work/ogrinfo.txt" || fail "ogrinfo does not find the renamed mark"
gpsbabel -i gpx -f "$gpx" -o unicsv -F "$work/gpsbabel.csv" 2>"$work/gpsbabel.err" || fail "gpsbabel cannot read marks.gpx"
grep -q "Screen Viewpoint" "$work/gpsbabel.csv" || fail "gpsbabel does not find the new mark"
grep -q "Renamed Ridge" "$work/gpsbabel.csv" || fail "gpsbabel does not find the renamed mark"
grep -q "27.9615" "$work/gpsbabel.csv" || fail "the new mark is not at the viewpoint: $(cat "$work/gpsbabel.csv")"
press "alert:Close"
gone "alert:Close" || fail "the offer did not close"

# The marks store holds both names.
names=$(sqlite3 "$db" "SELECT editname FROM Marks WHERE active = 1 ORDER BY editname")
[ "$names" = "$(printf 'Renamed Ridge\nScreen Viewpoint')" ] || fail "the store holds: $names"

# Deleting from the list asks first: "No" keeps the mark, "Delete" removes it.
delete_mark() {
    local at
    at=$(python3 "$here/ui_probe.py" center "$probe" "mark:Screen Viewpoint" 20) || fail "no row to delete"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $at click 3
    settle
    press "mark-delete:Screen Viewpoint"
    has "alert:Delete" || fail "deleting a mark asked nothing"
}
delete_mark
shot delete-question
press "alert:No"
gone "alert:Delete" || fail "the question did not close"
has "mark:Screen Viewpoint" 2 || fail "No deleted the mark"
delete_mark
press "alert:Delete"
gone "mark:Screen Viewpoint" || fail "the confirmed delete left the mark listed"
names=$(sqlite3 "$db" "SELECT editname FROM Marks WHERE active = 1 ORDER BY editname")
[ "$names" = "Renamed Ridge" ] || fail "after the delete the store holds: $names"

# Escape closes the list (back to the menu), Escape again the menu; the
# renamed mark shows as a label on the panorama.
xdotool key Escape
has "panel:menu" || fail "Escape did not return to the menu"
xdotool key Escape
gone "panel:menu" || fail "Escape did not close the menu"
wait_label "Renamed Ridge" || fail "the renamed mark has no label on the panorama"
shot panorama-after

# The About page credits the data's sources and lists the keys.
xdotool key F10
has "panel:menu" || fail "no side menu for the About page"
has "menu:About & feedback" 2 || press "menu:Info & help"
press "menu:About & feedback"
has "info:Data" || fail "the About page names no data sources"
has "info:Keyboard" 1 || fail "the About page lists no keys"
title_shot about "info:Data"
xdotool key Escape
has "panel:menu" || fail "Escape did not leave the About page"
xdotool key Escape
gone "panel:menu" || fail "Escape did not close the menu"

# Ctrl+Q quits: the window ends by itself with the settings written.
xdotool key ctrl+q
wait_ended || fail "Ctrl+Q did not quit"
wait "$orvanta"
status=$?
(( status == 0 )) || fail "the window ended with $status after Ctrl+Q"
echo "screenshots in $work/shots"
echo "ok"
