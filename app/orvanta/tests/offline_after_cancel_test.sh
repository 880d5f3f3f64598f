#!/usr/bin/env bash
# The no-data box's way to get data, from a cancelled first start: empty
# folders, a content server (nginx on loopback, a Liechtenstein tree that
# orvanta-tilebuild writes) and no position. Escape and Yes on the
# introduction (in German: Next, then No on the install question, with a
# fixed position) leave the panorama saying "Menu (F10) > Settings > Offline
# mode"; that way the Offline data screen outlines where the server has data
# and, without a place of its own, looks at it; a click on the cell there is
# answered at once (Apply and the download size are drawn), Apply downloads
# the areas and the panorama shows a place amid them, labelled. Every step
# waits for the window's answer (its probe, log and stores), never for a
# fixed time; screenshots in <work dir>/shots. Skipped (77) without Xvfb,
# xdotool, ImageMagick, nginx, sqlite3 or the data.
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
# The named peaks are Liechtenstein's alone, while the landing place may be
# anywhere in the elevation file: its summits (the highest post of every
# 2.5 km cell) put peaks near any place.
python3 "$here/dem_summits.py" "$dem" "$work/summits.csv" 40 ||
    fail "no summits could be read from $dem"
"$tilebuild" --out "$work/content" --stores "$work/builder" --dem "$dem" \
    --dem-bbox 9.0,47.0,10.0,48.0 --peaks "$peaks" --peaks "$work/summits.csv" \
    >"$work/tilebuild.log" 2>&1 ||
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
# The cell under the middle of the offline map.
offline_middle() {
    python3 - "$probe" <<'PY'
import json, sys
for item in json.load(open(sys.argv[1]))['items']:
    if item['name'] == 'offline:view':
        print(int(item['x'] + item['width'] / 2), int(item['y'] + item['height'] / 2))
        break
PY
}
# From the panorama's box to a labelled panorama amid the installed areas.
follow_the_box() {
    local name=$1 settings offline apply
    settings=$(locale_text info_settings) offline=$(locale_text info_offlineoperation)
    has "hint:panorama" 60 || { shot "$name-no-hint"; fail "$name: the panorama does not say how to get data"; }
    xdotool key F10
    settle
    click_name "menu:$settings"
    click_name "menu:$offline"
    has "offline:view" 30 || fail "$name: the offline-data screen did not open"
    # The server's regions are asked for and the map looks at them.
    wait_until 30 grep -q 'app: the map opens over the served data: 1 regions' "$work/log" ||
        fail "$name: the offline-data screen did not ask where the server has data"
    settle
    shot "$name-offline"
    local xy
    xy=$(offline_middle)
    [ -n "$xy" ] || fail "$name: the offline map was not reported"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $xy click 1
    # The click is answered: the window takes the next input at once and
    # shows Apply; the download size follows.
    handled 5
    has "offline:apply" 5 || { shot "$name-no-apply"; fail "$name: the click selected nothing"; }
    has "offline:sizes" 60 || fail "$name: no download size for the selection"
    shot "$name-selected"
    click_name "offline:apply"
    wait_until 300 areas_are 4 || fail "$name: the store holds $(areas) areas, not the cell's 4"
    terrain_loaded 0 || fail "$name: no terrain was loaded after the download"
    # The menu still covers the panorama's left part: closed as a person
    # would, to see the whole view.
    if has "menu:$settings" 1; then
        xdotool key --window "$window" Escape
        gone "menu:$settings" 10 || { shot "$name-menu-open"; fail "$name: Escape left the menu open"; }
    fi
    look_for_labels || { shot "$name-unlabelled"; fail "$name: the panorama is not labelled"; }
    shot "$name-labelled"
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
