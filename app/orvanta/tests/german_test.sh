#!/usr/bin/env bash
# The program in German (LANGUAGE and LANG de) under a virtual X server: the
# news pager, the side menu with each of its groups open, and the screens it
# leads to (maps, coordinates, photos and their selection, offline data,
# about, account, demo programs, and the peak lists and marks with a search
# typed and their choices open) are drawn, and none of them shows an
# English text. What the window drew is read from its --ui-probe report
# (every text the interface drew and the engine's dialog buttons), so no
# picture is read back; a word counts as English when the English table
# holds it and the German one does not (english_texts.py). Screenshots in
# <work dir>/shots.
# Skipped (77) without Xvfb, xdotool, ImageMagick, nginx or the data.
# Usage: german_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir> <source dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source_dir=$5
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3 curl
[ -x /usr/sbin/nginx ] || skip "nginx is not installed"
require_khumbu
fresh_work log
locales=$source_dir/data/locales
build_stores --dem "$dem" --peaks "$peaks" || fail "the stores could not be built"

desktop_session
# The content server with the shipped demo programs, for the demo list; the
# news pager is due; pages the program would open go nowhere.
serve_demo_programs
news_due_settings
stand_in_opener
export LANGUAGE=de LANG=de_DE.UTF-8
unset LC_ALL LC_MESSAGES

probe=$work/probe.json
ready=$work/ready.json
"$app" "orvanta://?lat=27.96155&lng=86.68295&name=Gokyo%20Ri" \
    --app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    --width 1024 --height 640 --ready-file "$ready" --ui-probe "$probe" >"$work/log" 2>&1 &
orvanta=$!
pids=("$orvanta" "${pids[@]}")
find_window

# The German text of a key.
de() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$locales/de.json" "$1"; }
english=()
# Looks at what is drawn once the window settled: a screenshot, and the
# English found noted (all of it is told at the end). Further arguments go
# to english_texts.py.
look() {
    settle
    shot "$1"
    local found
    found=$(python3 "$here/english_texts.py" "$probe" "$locales" de "${@:2}") ||
        english+=("$1: $(echo "$found" | tr '\n' ' ')")
}
# The About page's rows for developers keep their English names; its
# addresses and the version line are no words to translate.
about_rows=(--allow "Deactivate Logging" --allow "Activate Logging"
    --allow "Delete local marks database" --allow Logging --allow Marks --allow Copyright
    --allow "www.orvanta.example/about/resources/" --allow "unknown,")
# The names of the demo programs are the content server's.
demo_names=()
while read -r name; do demo_names+=(--allow "$name"); done < <(python3 -c '
import json, sys
for program in json.load(open(sys.argv[1]))["programs"]:
    print(program["name"])' "$source_dir/data/demo/index.json")
# Opens the side menu and, in group $1 (none for "-"), the row $2.
open_row() {
    settle
    has "menu:$(de quit)" 1 || { xdotool key F10; settle; }
    if [ "$1" != - ]; then
        has "menu:$(de "$2")" 2 || click_name "menu:$(de "$1")"
    fi
    click_name "menu:$(de "$2")"
}
# A screen from the menu: drawn, looked at (further arguments: what
# english_texts.py allows), closed with Escape.
walk_screen() {
    open_row "$1" "$2"
    has "screen:*" 60 || fail "the row $2 opened no screen"
    look "$2" "${@:3}"
    xdotool key Escape
    gone "screen:*" || fail "Escape did not close the screen of $2"
}

has "news:next" 60 || fail "no news pager at the start"
look news-1
click_name "news:next"
look news-2
click_name "news:next"
gone "news:*" || fail "the news pager did not close"
wait_ready 0 300 >/dev/null || fail "the panorama did not become ready"
look panorama

xdotool key F10
has "menu:$(de quit)" || fail "no side menu, or its quit row is not in German"
look menu
for group in search_menu info_settings info_help; do
    click_name "menu:$(de "$group")"
    look "menu-$group"
done
for row in maps coordinates_input photos; do
    walk_screen search_menu "$row"
done
walk_screen info_settings info_offlineoperation
walk_screen info_help about_feedback "${about_rows[@]}"
walk_screen - account --allow "$XDG_CONFIG_HOME/orvanta/settings.json"
walk_screen - demo_mode "${demo_names[@]}"

# The peak lists with a search typed, the sort choice and the export
# choices open; a choice closes on Escape, then the list.
search_for() {
    click_name "$1"
    handled
    xdotool type --delay 50 "$2"
    handled
}
close_screen() {
    xdotool key Escape
    gone "screen:*" || fail "Escape did not close the screen of $1"
}
open_row search_menu all_peaks
has "row:*" 120 || fail "All peaks lists nothing"
search_for "field:search" Ama
look all_peaks
close_screen all_peaks

open_row search_menu visible_peaks
has "button:sort" 120 || fail "the visible peaks never finished loading"
search_for "field:search" L
has "button:sort" 120 && has "row:*" || fail "the visible peaks with an L listed nothing"
look visible_peaks
click_name "button:sort"
has "sort:ok" || fail "no sort choice"
look visible_peaks-sort
xdotool key Escape
gone "sort:ok" || fail "Escape did not close the sort choice"
click_name "button:export"
has "export:GPX" || fail "no export choice"
look visible_peaks-export
xdotool key Escape
gone "export:GPX" || fail "Escape did not close the export choice"
close_screen visible_peaks

open_row search_menu mymarks
has "marks:search" 60 || fail "no search in My marks"
search_for "marks:search" Ama
click_name "marks:export"
has "export:GPX" || fail "no export choice in My marks"
look mymarks-export
close_screen mymarks

# The photo browser's selection.
open_row search_menu photos
has "screen:*" 60 || fail "no photo browser"
click_name "photos:select"
look photos-select
xdotool key Escape

kill -0 "$orvanta" 2>/dev/null || fail "the window ended"
if (( ${#english[@]} )); then
    printf '%s\n' "${english[@]}"
    fail "English texts in the German program"
fi
echo "German throughout"
