#!/usr/bin/env bash
# Clicks as a person makes them, at Vorder Grauspitz over the Liechtenstein
# stores: the side menu is opaque, and a click on it opens nothing on the
# panorama under it
# (the same place opens a peak's sheet once the menu is closed); an alert
# over the open menu closes with one click on its button, the pointer
# brought there first and left to rest, and the menu under it keeps its
# state; the click after it on a peak's label opens the sheet at once.
# Skipped (77) without Xvfb, xdotool, ImageMagick or the shared data.
# Usage: clicks_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3
require_liechtenstein
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "FAIL: $*"
    [ -n "${window:-}" ] && import -window "$window" "PNG32:$work/shots/failure.png" 2>/dev/null
    [ -f "$work/log" ] && { echo "--- log"; grep -a 'app:\|\[E\]' "$work/log" | tail -30; }
    exit 1
}
build_stores --dem "$dem" --peaks "$peaks" || fail "the stores could not be built"
desktop_session
mkdir -p "$work/documents" "$work/caches"

ready=$work/ready.json
probe=$work/probe.json
common=(--app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches"
        --width 1024 --height 640 --ready-file "$ready" --ui-probe "$probe")
"$app" "orvanta://?lat=47.0527317&lng=9.5812795&name=Vorder%20Grauspitz&off=2" "${common[@]}" \
    >"$work/log" 2>&1 &
orvanta=$!
pids=("$orvanta" "${pids[@]}")
seq=$(wait_ready 0 300) || fail "the panorama did not become ready"
find_window
away
# The report of the view at rest counts.
for _ in $(seq 8); do
    next=$(wait_ready "$seq" 2) || break
    seq=$next
done
settle

# Where the menu's group rows stand when it is open.
xdotool key F10
has "menu:Settings" || fail "no side menu"
rows=$work/rows.txt
for row in "Find a place" Settings "Info & help"; do
    echo "$(python3 "$here/ui_probe.py" box "$probe" "menu:$row") $row" >>"$rows"
done
xdotool key F10
gone "panel:menu" || fail "the menu did not close"
settle

# A peak's label that runs under one of those rows (a label rises to the
# right from its reported point), the view turned a step at a time until
# one does: the point on both is printed with the row's name.
on_row() {
    python3 - "$ready" "$rows" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
rows = []
for line in open(sys.argv[2]):
    x, y, w, h, name = line.split(maxsplit=4)
    rows.append((int(x), int(y), int(w), int(h), name.strip()))
for label in report['labels']:
    for x, y, w, h, name in rows:
        rise = label['y'] - (y + h / 2)
        px = label['x'] + rise
        if 6 <= rise <= 50 and x + 4 < px < x + w - 4:
            print(round(px), round(y + h / 2), label['name'].replace(' ', '_'), name.replace(' ', '_'))
            sys.exit(0)
sys.exit(1)
PY
}
spot=""
for _ in $(seq 16); do
    spot=$(on_row) && break
    xdotool key Right
    seq=$(wait_ready "$seq" 60) || fail "no ready report after turning the view"
    settle
done
[ -n "$spot" ] || fail "no label came under a row of the menu"
read -r x y name row <<<"$spot"
echo "the label of $name runs under the menu's $row at $x,$y"
shot start

# The menu open: a click on the row over the label opens no sheet.
xdotool key F10
has "panel:menu" || fail "no side menu"
settle
shot menu-open
# The menu is opaque: below its rows the panorama's lines and the engine's
# controls do not show through.
python3 "$here/probe.py" flat "$work/shots/menu-open.png" 60 220 220 360 ||
    fail "the panorama shows through the menu"
xdotool mousemove --window "$window" "$x" "$y" click 1
# Once the window has handled the click and drawn it, a sheet the click
# opened is on its way in (the same probe sees it below, with the menu closed).
settle
shot menu-clicked
has "control:peakinfo" 0 2>/dev/null && fail "the click on the menu's $row opened the sheet of $name under it"

# An alert over the open menu (a link that holds no viewpoint, handed over
# by a second start): one click on its button, the pointer brought there
# first, closes it.
has "panel:menu" 1 || fail "the menu closed"
"$app" "orvanta://?lat=north&lng=east" "${common[@]}" >"$work/second.log" 2>&1 ||
    fail "the second start failed"
has "alert:Ok" || fail "no alert for the bad link"
shot alert
read -r ax ay < <(centre "alert:Ok") || fail "no alert button"
xdotool mousemove --window "$window" "$ax" "$ay"
settle
xdotool click 1
settle
gone "alert:Ok" 2 || fail "one click on the alert's button did not close it"
has "panel:menu" 1 || fail "the click on the alert closed the menu under it"

# The menu closed: the same place opens the label's sheet, with the first click.
xdotool key F10
gone "panel:menu" || fail "the menu did not close"
settle
shot menu-closed
xdotool mousemove --window "$window" "$x" "$y"
settle
xdotool click 1
settle
has "control:peakinfo" || fail "the first click on the label of $name opened no sheet"
# It slides in to the bottom of the picture.
sheet_shown() {
    shot sheet
    python3 "$here/probe.py" sheet "$work/shots/menu-closed.png" "$work/shots/sheet.png" >/dev/null
}
wait_until 30 sheet_shown || fail "the sheet of $name does not show"
kill -0 "$orvanta" || fail "the window ended"
echo "screenshots in $work/shots"
echo "ok"
