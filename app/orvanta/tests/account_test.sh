#!/usr/bin/env bash
# The account screens in the desktop window under a virtual X server, against
# the test backend on loopback: the side menu's account entry shows the
# logged-out screen, the chooser finds no account for a new address and
# leads to the registration, which registers (terms answered yes) and
# switches to the logged-in screen; the mark the desktop kept before goes up
# through the engine bridge and comes back with the backend's id; logging
# out and logging in again with a wrong and then the right password; the
# edit screen and the feedback composer (shown, not sent). Every screen is saved as a PNG.
# Controls are found by the names the interface reports (a disabled account
# button as "<name>:off"); waits poll, never sleep for fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick, sqlite3 or the backend.
# Usage: account_test.sh <orvanta> <work dir> <source dir>
set -uo pipefail
app=$1
work=$2
source_dir=$3
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import convert identify sqlite3 python3
fail() {
    echo "FAIL: $*"
    for f in stdout stderr; do [ -f "$work/$f" ] && { echo "--- $f"; grep -a 'backend\|app:' "$work/$f" | tail -40; }; done
    exit 1
}

rm -rf "$work"
export ORVANTA_LOG_LEVEL=debug
desktop_session
mkdir -p "$work/documents/userdata"
backend_session

# A mark kept on this computer before there was an account.
db=$work/documents/userdata/data_v1.0.db
sqlite3 "$db" "CREATE VIRTUAL TABLE Marks USING fts3(objectid TEXT NOT NULL PRIMARY KEY,dbid INTEGER,active INTEGER,lat REAL,lng REAL,grp TEXT,color TEXT,name TEXT,editname TEXT,elevoff INTEGER,source INTEGER);
CREATE TABLE Settings (key TEXT NOT NULL PRIMARY KEY, value TEXT);
INSERT INTO Marks VALUES ('new#kept000001', 4711, 1, 47.1392, 9.5245, 'favorite', 'red', 'Vaduz Castle', '', 2, 0);" ||
    fail "cannot seed the marks"

account_window

# Waits (at most $2 s) until the log holds the text $1.
logged() { cat "$work/stdout" "$work/stderr" | grep -aq -- "$1"; }
wait_log() { until_running "${2:-60}" logged "$1"; }
logins() { cat "$work/stdout" "$work/stderr" | grep -ac "app: login successful"; }

# The side menu (F10) with the account entry at its top.
xdotool key F10
showing "panel:menu" menu || fail "no side menu"
tap "menu:Account"
showing "account:login" logged-out || fail "no logged-out screen"
tap "account:login"                            # the chooser
showing "account:google" chooser || fail "no chooser (Google button)"
email="screen.$$.$(date +%s)@example.org"
type_into "account:field:email" "$email"
showing "account:email" chooser-typed || fail "the continue button did not enable for a valid address"
tap "account:email"
showing "account:register:off" register || fail "no registration screen"
type_into "account:field:name" "Screen Tester"
type_into "account:field:password" "secret1"
showing "account:register" register-filled || fail "the register button did not enable"
tap "account:register"
showing "alert:Yes" terms || fail "no terms question"
tap "alert:Yes"
wait_log "backendcontroller: update marks done" 60 || fail "the marks did not sync after the registration"
showing "account:logout" logged-in || fail "no logged-in screen"

# The kept mark went up through the bridge: it has the backend's id and is in step.
row=$(sqlite3 "$db" "SELECT objectid, source FROM Marks WHERE name = 'Vaduz Castle'")
case "$row" in
    new#*|"") fail "the kept mark did not take the backend's id: $row" ;;
    *"|1") ;;
    *) fail "the kept mark is not in step: $row" ;;
esac

# The edit screen, with its deletion button; Escape leads back.
tap "account:edit"
showing "account:delete" edit || fail "no edit screen"
xdotool key Escape
gone "account:delete" 60 || fail "Escape did not leave the edit screen"
# Log out ("yes").
showing "account:logout" logged-in-again || fail "no logged-in screen after the edit screen"
tap "account:logout"
showing "alert:Yes" logout || fail "no logout question"
tap "alert:Yes"
gone "account:logout" 60 || fail "not logged out"
showing "account:login" logged-out-again || fail "no logged-out screen after the logout"

# Log in again: wrong password first (the backend's 101 in an error alert).
tap "account:login"
showing "account:google" chooser-again || fail "no chooser"
type_into "account:field:email" "$email"
showing "account:email" chooser-again-typed || fail "no continue button"
tap "account:email"
showing "account:login:off" login || fail "no e-mail login screen"
type_into "account:field:password" "wrong-password"
showing "account:login" login-typed || fail "no login button"
tap "account:login"
showing "alert:*" wrong-password 60 || fail "no error alert"
[ "$(logins)" -eq 1 ] || fail "the wrong password logged in ($(logins) logins)"
xdotool key Return                          # closes the alert
gone "alert:*" 60 || fail "Enter did not close the error alert"
settle
# A fresh login screen: back to the chooser (it keeps the address) and on.
xdotool key Escape
gone "account:field:password" 60 || fail "Escape did not leave the login screen"
showing "account:email" chooser-back || fail "no chooser after going back"
tap "account:email"
showing "account:login:off" login-fresh || fail "no fresh e-mail login screen"
type_into "account:field:password" "secret1"
showing "account:login" login-right || fail "no login button"
tap "account:login"
logged_in_twice() { [ "$(logins)" -ge 2 ]; }
wait_until 60 logged_in_twice
[ "$(logins)" -eq 2 ] || fail "the right password did not log in"
showing "account:logout" logged-in-after-login || fail "no logged-in screen after the login"

# The feedback composer, from the about page: the menu key leads back from
# the account screen to the menu, whose info group holds the about page.
xdotool key F10
showing "panel:menu" menu-again || fail "no side menu"
tap "menu:Info & help"
tap "menu:About & feedback"
tap "info:feedback"
showing "account:send" feedback || fail "no feedback screen"
echo "screenshots in $work/shots"
echo "ok"
