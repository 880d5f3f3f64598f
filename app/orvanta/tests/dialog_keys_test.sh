#!/usr/bin/env bash
# Enter and Escape on the program's own dialogs, pressed as a person presses
# them (the key held 80 ms). From empty folders against a content server
# (nginx on loopback, a tree orvanta-tilebuild writes from the shared Khumbu
# data) with a fixed position: Escape on the introduction asks whether to
# cancel, and Escape on that question keeps the introduction; Enter goes on;
# Escape on the install question keeps it (each of its answers acts), Enter
# installs the data and the panorama is labelled. A web page that no browser
# can open is told in an alert ("Copy the address", "Ok") that Escape closes.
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
first_start_window
away

# A key as a person presses it: down, held 80 ms, up; then the window has
# handled it and drawn what follows.
hold() {
    xdotool keydown "$1" sleep 0.08 keyup "$1"
    settle
}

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
