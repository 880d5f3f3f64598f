#!/usr/bin/env bash
# The text size setting enlarges the window's whole interface, at once: at
# Vorder Grauspitz over the Liechtenstein stores the side menu and the
# marks list are measured (probe boxes, and the title's text in a
# screenshot) at the small size; the menu's stepper goes on to "Large";
# the menu, its rows and buttons, the marks list's title and its Back
# button are then 18.5 / 14.5 times as large, and clicks by name on the
# menu's rows and the list's Back button still land; the map, drawn larger
# too, follows a drag pixel for pixel; an alert's button is as large as
# Back and takes its click. Back to "Small", the menu has its
# first width again.
# Skipped (77) without Xvfb, xdotool, ImageMagick or the shared data.
# Usage: text_size_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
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
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "FAIL: $*"
    [ -n "${window:-}" ] && import -window "$window" "PNG32:$work/shots/failure.png" 2>/dev/null
    [ -f "$work/log" ] && { echo "--- log"; grep -a 'app:\|\[E\]' "$work/log" | tail -30; }
    exit 1
}
build_stores --dem "$dem" --peaks "$peaks" || fail "the stores could not be built"
build_stores --vector-tiles "$tiles" || fail "the map tiles could not be built"
mkdir -p "$work/stores/mapstyle"
cp "$style" "$work/stores/mapstyle/positron.json"
desktop_session
mkdir -p "$work/documents" "$work/caches"

ready=$work/ready.json
probe=$work/probe.json
settings=$work/config/orvanta/settings.json
common=(--app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches"
        --width 1024 --height 640 --ready-file "$ready" --ui-probe "$probe")
"$app" "orvanta://?lat=47.0527317&lng=9.5812795&name=Vorder%20Grauspitz&off=2" "${common[@]}" \
    >"$work/log" 2>&1 &
orvanta=$!
pids=("$orvanta" "${pids[@]}")
wait_ready 0 300 >/dev/null || fail "the panorama did not become ready"
find_window
away
settle

box() { python3 "$here/ui_probe.py" box "$probe" "$1" || fail "no control \"$1\" is drawn"; }
# Checks that $2 is $1 times the factor (within 3 %, or 1.5 points for the
# small boxes whose sides are rounded to whole points); $3 says what.
grew() {
    python3 - "$1" "$2" "$3" <<'PY' || fail "$3 is $2 where $1 at the small size makes $(python3 -c "print($1 * 18.5 / 14.5)")"
import sys
small, large = float(sys.argv[1]), float(sys.argv[2])
factor = 18.5 / 14.5
print(f'{sys.argv[3]}: {small:g} -> {large:g} ({large / small:.3f}, wanted {factor:.3f})')
sys.exit(0 if abs(large - small * factor) <= max(0.03 * small * factor, 1.5) else 1)
PY
}
# Waits until the settings file stores the text size $1.
size_is() {
    python3 -c 'import json,sys; sys.exit(json.load(open(sys.argv[1])).get("settings.textsize") != int(sys.argv[2]))' \
        "$settings" "$1" 2>/dev/null
}
stored_size() {
    wait_until 30 size_is "$1" || fail "the text size $1 was not stored: $(cat "$settings" 2>/dev/null)"
}
title_width() {
    local b
    b=$(box "title:$2")
    # shellcheck disable=SC2086
    python3 "$here/probe.py" inkwidth "$work/shots/$1.png" $b || fail "no title text in $1.png"
}

# The small size: the menu, its settings group, the marks list.
xdotool key F10
has "panel:menu" || fail "no side menu"
click_name "menu:Settings"
has "menu:font-next" || fail "the settings group did not open"
read -r _ _ menu_w _ < <(box "panel:menu")
read -r _ _ _ row_h < <(box "menu:Settings")
read -r _ _ next_w next_h < <(box "menu:font-next")
shot menu-small
click_name "menu:Find a place"
click_name "menu:My marks"
has "screen:My marks" || fail "no marks list"
read -r _ _ back_w back_h < <(box "< Back")
shot marks-small
title_small=$(title_width marks-small "My marks")
click_name "< Back"
gone "screen:My marks" || fail "Back did not close the marks list"

# On to "Large" with the stepper (each step is stored a moment later).
click_name "menu:Settings"
click_name "menu:font-next"
stored_size 1
click_name "menu:font-next"
stored_size 2
has "menu:font-next" || fail "the stepper went away"
settle
shot menu-large
read -r _ _ large_menu_w _ < <(box "panel:menu")
read -r _ _ _ large_row_h < <(box "menu:Settings")
read -r _ _ large_next_w large_next_h < <(box "menu:font-next")
grew "$menu_w" "$large_menu_w" "the menu's width"
grew "$row_h" "$large_row_h" "the height of the Settings row"
grew "$next_w" "$large_next_w" "the width of the stepper's button"
grew "$next_h" "$large_next_h" "the height of the stepper's button"

# Clicks by name land on the larger rows, and the list is larger too.
click_name "menu:Find a place"
has "menu:My marks" || fail "the click on Find a place did not open its group"
click_name "menu:My marks"
has "screen:My marks" || fail "the click on My marks did not open the list"
shot marks-large
read -r _ _ large_back_w large_back_h < <(box "< Back")
grew "$back_w" "$large_back_w" "the width of Back"
grew "$back_h" "$large_back_h" "the height of Back"
title_large=$(title_width marks-large "My marks")
grew "$title_small" "$title_large" "the width of the title's text"
click_name "< Back"
gone "screen:My marks" || fail "the click on Back did not close the list"

# The map: a drag of 150 pixels to the left moves it as far (the pointer is
# read in the interface's points, as the map is drawn).
menu Maps
has "screen:Maps" || fail "the click on Maps did not open the map"
read -r mx my mw mh < <(box "map:view")
map_shot map-large || fail "the map's tiles did not settle"
cx=$((mx + mw / 2)) cy=$((my + mh / 2))
xdotool mousemove --window "$window" "$cx" "$cy" mousedown 1
for step in 1 2 3 4 5; do
    handled
    xdotool mousemove --window "$window" $((cx - 30 * step)) "$cy"
done
handled
xdotool mouseup 1
map_shot map-large-dragged || fail "the dragged map did not settle"
python3 "$here/map_probe.py" shift "$work/shots/map-large.png" "$work/shots/map-large-dragged.png" 150 \
    "$mx" "$my" "$mw" "$mh" || fail "the map did not follow the drag"
click_name "< Back"
gone "screen:Maps" || fail "the click on Back did not close the map"

# An alert (a link without a viewpoint, from a second start): its button
# as large as Back, and a click on it by name closes it.
"$app" "orvanta://?lat=north&lng=east" "${common[@]}" >"$work/second.log" 2>&1 ||
    fail "the second start failed"
has "alert:Ok" || fail "no alert for the bad link"
settle
shot alert-large
read -r _ _ _ ok_h < <(box "alert:Ok")
(( ok_h >= large_back_h - 1 && ok_h <= large_back_h + 1 )) ||
    fail "the alert's button is $ok_h high, Back $large_back_h"
click_name "alert:Ok"
gone "alert:Ok" 2 || fail "the click on the alert's button did not close it"

# Back to "Small": the menu as wide as at first.
click_name "menu:Settings"
click_name "menu:font-next"
stored_size 0
settle
shot menu-small-again
read -r _ _ again_w _ < <(box "panel:menu")
[ "$again_w" = "$menu_w" ] || fail "the menu is $again_w wide at the small size again, was $menu_w"
kill -0 "$orvanta" || fail "the window ended"
echo "screenshots in $work/shots"
echo "ok"
