#!/usr/bin/env bash
# A long toast in a small window: in an 800x600 window, in English and in
# German, coordinates of no place typed into Enter coordinates are refused
# in a toast whose words are all drawn, broken into lines inside the window.
# Screenshots in <work dir>/shots; waits for the window's reports.
# Skipped (77) without Xvfb, xdotool, ImageMagick or the shared data.
# Usage: toast_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir> <source dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source_dir=$5
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3
khumbu_session log tilebuild.log
locales=$source_dir/data/locales
unset LC_ALL LC_MESSAGES

# Puts $2 before the text of the field named $1 (a key held long enough for
# a frame to see it, then the text typed).
prefix_field() {
    click_name "$1"
    xdotool keydown Home sleep 0.1 keyup Home
    handled
    xdotool type "$2"
    handled
}
for lang in en de; do
    if [ "$lang" = de ]; then export LANGUAGE=de LANG=de_DE.UTF-8; else export LANGUAGE=en LANG=C.UTF-8; fi
    text() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$locales/$lang.json" "$1"; }
    ready=$work/ready-$lang.json probe=$work/probe-$lang.json applog=$work/log
    open_gokyo 800x600
    xdotool key F10
    settle
    has "menu:$(text coordinates_input)" 2 || click_name "menu:$(text search_menu)"
    click_name "menu:$(text coordinates_input)"
    # The fields hold the viewpoint: a 9 and a 2 before them leave no place.
    prefix_field coords:lat 9
    prefix_field coords:lng 2
    at=$(centre coords:go) || fail "no Go button"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $at click 1
    has "toast:*" 30 || fail "no refusal in $lang"
    # The report as the toast stood (it goes after a few seconds).
    cp "$probe" "$work/toast-$lang.json"
    shot "toast-$lang"
    python3 - "$work/toast-$lang.json" "$locales/$lang.json" <<'PY' || fail "the refusal in $lang is not whole inside the window"
import json, sys
report = json.load(open(sys.argv[1]))
toast = next(i for i in report["items"] if i["name"].startswith("toast:"))
text = toast["name"][len("toast:"):]
print(f"toast at {toast['x']},{toast['y']} {toast['width']}x{toast['height']}: {text}")
assert text.startswith(json.load(open(sys.argv[2]))["coordinates_no_such_place"].split("%@")[0]), text
inside = toast["x"] >= 0 and toast["y"] >= 0 and toast["x"] + toast["width"] <= 800 \
    and toast["y"] + toast["height"] <= 600
# Every word is drawn, on more than one line.
drawn = [line for line in report["texts"] if line and line in text]
assert len(drawn) >= 2 and " ".join(drawn).split() == text.split(), drawn
assert inside, toast
PY
    kill "$orvanta"
    wait_ended || fail "the window did not end"
done
echo "screenshots in $work/shots"
echo "ok"
