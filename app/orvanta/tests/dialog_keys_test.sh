#!/usr/bin/env bash
# Enter and Escape on the program's own dialogs, pressed as a person presses
# them (the key held 80 ms). From empty folders against a content server
# (nginx on loopback, a tree orvanta-tilebuild writes from the shared Khumbu
# data) with a fixed position: Escape on the introduction asks whether to
# cancel, and Escape on that question keeps the introduction; Enter goes on;
# Escape on the install question keeps it (each of its answers acts), Enter
# installs the data and the panorama is labelled. A web page that no browser
# can open is told in an alert ("Copy the address", "Ok") that Escape closes.
# Before that, two first starts are cancelled (Escape and Yes on the
# introduction in English; Next and No on the install question in German):
# each leaves the panorama saying how to get data, by the menu's own names,
# which the menu then shows; the saying stays while the menu opens and closes.
# Waits for the window's reports, never for fixed times; screenshots in
# <work dir>/shots. Skipped (77) without Xvfb, xdotool, ImageMagick, nginx,
# sqlite3 or the data.
# Usage: dialog_keys_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3 sqlite3 curl
[ -x /usr/sbin/nginx ] || skip "nginx is not installed"
require_khumbu
fresh_work log
"$tilebuild" --out "$work/content" --stores "$work/builder" --dem "$dem" \
    --dem-bbox 86.6,27.85,87.05,28.05 --peaks "$peaks" >"$work/tilebuild.log" 2>&1 ||
    fail "the content tree could not be built"
source "$here/content_session.sh"

desktop_session
start_nginx
# A desktop whose opener cannot show a web page.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 3\n' >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# The probe's drawn texts hold TEXT (blanks and line breaks as any space).
drawn() {
    python3 - "$probe" "$1" <<'PY'
import json, sys
squeeze = lambda text: ' '.join(text.split())
try:
    lines = json.load(open(sys.argv[1], encoding='utf-8')).get('texts', [])
except (OSError, ValueError):
    sys.exit(1)
sys.exit(0 if squeeze(sys.argv[2]) in squeeze(' '.join(lines)) else 1)
PY
}
# After a cancelled first start: the panorama says how to get data, the
# menu has the rows it names, and the saying is still there after the
# menu opened and closed. $1 names the shots.
says_how_to_get_data() {
    local hint settings offline update
    hint=$(locale_text no_terrain_data_hint) settings=$(locale_text info_settings)
    offline=$(locale_text info_offlineoperation) update=$(locale_text update)
    gone "engine:*" || { shot "$1-dialog"; fail "$1: a dialog of the first start stayed"; }
    has "hint:panorama" || { shot "$1-blank"; fail "$1: the panorama does not say how to get data"; }
    settle
    wait_until 10 drawn "$hint" || fail "$1: the hint's text is not drawn"
    for name in "$settings" "$offline" "$update"; do
        [[ $hint == *"$name"* ]] || fail "$1: the hint does not name the menu's \"$name\""
    done
    shot "$1"
    xdotool key F10
    settle
    click_name "menu:$settings"
    has "menu:$offline" 5 && has "menu:$update" 0 ||
        { shot "$1-menu"; fail "$1: the menu has no \"$offline\" or \"$update\" under \"$settings\""; }
    shot "$1-menu"
    xdotool key F10
    settle
    gone "menu:$settings" || fail "$1: F10 did not close the menu"
    has "hint:panorama" 0 && drawn "$hint" || { shot "$1-after-menu"; fail "$1: the hint went with the menu"; }
}
quit_window() {
    xdotool key --window "$window" ctrl+q
    ended() { ! kill -0 "$orvanta" 2>/dev/null; }
    wait_until 60 ended || fail "Ctrl+Q did not end the window"
    # The next window's reports, not this one's, are read from here on.
    rm -f "$probe" "$ready"
}

# Escape on the introduction, then Yes: no data, and the panorama says so.
lang=en
first_start_window
away
has "engine:Next" 120 || fail "no introduction"
hold Escape
has "engine:$(locale_text yes)" || fail "Escape on the introduction did not ask to cancel"
press "$(locale_text yes)"
says_how_to_get_data cancelled-intro
quit_window
mv "$work/log" "$work/log-cancelled-intro"

# In German: Next, then No on the install question.
lang=de
LANGUAGE=de LANG=de_DE.UTF-8 first_start_window
away
has "engine:$(locale_text next)" 120 || fail "no introduction in German"
hold Return
has "engine:$(locale_text no)" 120 || { shot no-question-de; fail "no install question in German"; }
press "$(locale_text no)"
says_how_to_get_data cancelled-question-de
[ "$(areas)" = 0 ] || fail "areas were recorded after No"
quit_window
mv "$work/log" "$work/log-cancelled-question"

first_start_window
away

has "engine:Next" 120 || fail "no introduction"
shot intro
hold Escape
has "engine:Yes" || { shot intro-escape; fail "Escape on the introduction did not ask to cancel"; }
has "engine:Next" 0 || fail "the introduction went under the question"
shot intro-escape
hold Escape
gone "engine:Yes" || fail "Escape on the cancel question did not answer no"
has "engine:Next" 0 || { shot question-escape; fail "the introduction did not stay"; }
shot question-escape

hold Return
gone "engine:Next" || fail "Enter did not press the introduction's Next"
has "engine:Yes" 120 || { shot no-question; fail "no install question after the position step"; }
shot install-question
[ "$(areas)" = 0 ] || fail "areas were recorded before the download"
hold Escape
has "engine:Yes" 0 && has "engine:No" 0 || { shot install-escape; fail "Escape took the install question away"; }
shot install-escape
[ "$(areas)" = 0 ] || fail "Escape on the install question downloaded"
hold Return
wait_areas 9 || { shot install-enter; fail "Enter on the install question did not install the 3 x 3 areas ($(areas))"; }
terrain_loaded 0 || fail "the first viewpoint's terrain was not loaded"
look_for_labels || { shot unlabelled; fail "the first panorama is not labelled"; }
shot labelled

# The web site with no browser to open it (from the About page): the alert
# says so; Escape closes it through its Ok.
settle
has "menu:Info & help" 1 || { xdotool key F10; settle; }
click_name "menu:Info & help"
click_name "menu:About & feedback"
click_name "info:www.orvanta.example"
has "alert:Copy the address" 60 || { shot no-browser; fail "no alert that the page could not be opened"; }
shot no-browser
hold Escape
gone "alert:Copy the address" || { shot no-browser-escape; fail "Escape did not close the alert"; }
shot no-browser-escape
kill -0 "$orvanta" 2>/dev/null || fail "the window ended"
echo "dialog keys: ok"
