#!/usr/bin/env bash
# The account screens in the desktop window under a virtual X server, against
# the test backend on loopback: the side menu's account entry shows the
# logged-out screen, the chooser finds no account for a new address and
# leads to the registration, which registers (terms answered yes) and
# switches to the logged-in screen; the mark the desktop kept before goes up
# through the engine bridge and comes back with the backend's id; logging
# out and logging in again with a wrong and then the right password; the
# edit screen and the feedback composer (shown, not sent). Every screen is saved as a PNG.
# Buttons are found by their colour in the screenshots; waits poll, never
# sleep for fixed times.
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
stop_more() { "$source_dir/app/cloud/server/backend-ctl" stop "$work/backend" >/dev/null 2>&1; }

"$source_dir/app/cloud/server/backend-ctl" start "$work/backend" >"$work/backend.log" 2>&1
status=$?
if [ $status -eq 77 ]; then echo "skipped: the test backend cannot run here"; exit 77; fi
[ $status -eq 0 ] || { cat "$work/backend.log"; fail "the backend did not start"; }
url=$(sed -n 's/^ORVANTA_BACKEND_URL=//p' "$work/backend/backend.env")
appid=$(sed -n 's/^ORVANTA_APP_ID=//p' "$work/backend/backend.env")
cat >"$work/config/orvanta/settings.json" <<EOF
{"backend.serverurl": "$url", "backend.appid": "$appid", "account.dontaskforcreation": true}
EOF

# A mark kept on this computer before there was an account.
db=$work/documents/userdata/data_v1.0.db
sqlite3 "$db" "CREATE VIRTUAL TABLE Marks USING fts3(objectid TEXT NOT NULL PRIMARY KEY,dbid INTEGER,active INTEGER,lat REAL,lng REAL,grp TEXT,color TEXT,name TEXT,editname TEXT,elevoff INTEGER,source INTEGER);
CREATE TABLE Settings (key TEXT NOT NULL PRIMARY KEY, value TEXT);
INSERT INTO Marks VALUES ('new#kept000001', 4711, 1, 47.1392, 9.5245, 'favorite', 'red', 'Vaduz Castle', '', 2, 0);" ||
    fail "cannot seed the marks"

probe=$work/probe.json
"$app" --app-dir "$work/support" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    --width 1024 --height 640 --ui-probe "$probe" >"$work/stdout" 2>"$work/stderr" &
orvanta=$!
pids=("$orvanta" "${pids[@]}")
find_window

# Waits (at most $2 s) until the log holds the text $1.
wait_log() {
    local start=$SECONDS
    while (( SECONDS - start < ${2:-60} )); do
        cat "$work/stdout" "$work/stderr" | grep -aq -- "$1" && return 0
        kill -0 "$orvanta" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}
# Screenshots until a box of colour $2 shows (at most 30 s); its n-th ($3,
# default 1) centre and size in $box; boxes at least $4 (default 60) wide.
wait_box() {
    local name=$1 colour=$2 index=${3:-1} wide=${4:-60} start=$SECONDS
    while (( SECONDS - start < 30 )); do
        shot "$name"
        box=$(python3 "$here/find_box.py" "$work/shots/$name.png" "$colour" "$wide" | sed -n "${index}p")
        [ -n "$box" ] && return 0
        sleep 0.3
    done
    return 1
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; settle; away; }
# Focuses a text field; the typing waits for a frame to have taken the click
# (ImGui gives the characters of one frame to the field active in it).
focus() { xdotool mousemove --window "$window" "$1" "$2" click 1; settle; }
centre() { set -- $box; echo "$1 $2"; }
# Clicks the control named $1 (as the interface reports it) once it is drawn.
press() {
    local at
    at=$(python3 "$here/ui_probe.py" center "$probe" "$1" 30) || fail "no control \"$1\""
    xdotool mousemove --window "$window" $at click 1
    settle
    away
}
# Waits for the side menu (the interface reports its panel) and saves it.
wait_menu() {
    python3 "$here/ui_probe.py" has "$probe" "panel:menu" 30 || return 1
    settle
    shot "$1"
}

accent=00c1f6,1fe0ff  # primary buttons (also under the pointer)
dim=0c80a0            # a primary button while it is disabled
title=294a7a          # the active window's title bar
grey=4d4d54         # the other alert buttons
light=cccccc        # the Google button
field_above=38      # a text field's centre above the next button's centre
field_step=32       # from one text field's centre to the next one's
below_google=80     # the chooser's e-mail field below the Google button

# The side menu (F10) with the account entry at its top.
xdotool key F10
wait_menu menu || fail "no side menu"
press "menu:Account"
wait_box logged-out "$accent" || fail "no logged-out screen"
read -r x y < <(centre)
click "$x" "$y"                              # "Log in": the chooser
wait_box chooser "$light" || fail "no chooser (Google button)"
email="screen.$$.$(date +%s)@example.org"
read -r gx gy < <(centre)
# The e-mail field sits below the "or" line, above the disabled continue button.
focus "$gx" $((gy + below_google))
xdotool type --delay 20 "$email"
wait_box chooser-typed "$accent" || fail "the continue button did not enable for a valid address"
read -r x y < <(centre)
click "$x" "$y"
wait_box register "$dim" || fail "no registration screen"
read -r x y < <(centre)
# Name and password fields above the register button.
focus "$x" $((y - field_above - field_step))
xdotool type --delay 20 "Screen Tester"
focus "$x" $((y - field_above))
xdotool type --delay 20 "secret1"
wait_box register-filled "$accent" || fail "the register button did not enable"
read -r x y < <(centre)
click "$x" "$y"
# The alert's buttons by their names: the dimmed screen around a modal
# alert is grey too, and a box found by colour can be that.
python3 "$here/ui_probe.py" has "$probe" "alert:Yes" 30 || fail "no terms question"
shot terms
press "alert:Yes"
wait_log "backendcontroller: update marks done" 60 || fail "the marks did not sync after the registration"
wait_box logged-in "$accent" || fail "no logged-in screen"

# The kept mark went up through the bridge: it has the backend's id and is in step.
row=$(sqlite3 "$db" "SELECT objectid, source FROM Marks WHERE name = 'Vaduz Castle'")
case "$row" in
    new#*|"") fail "the kept mark did not take the backend's id: $row" ;;
    *"|1") ;;
    *) fail "the kept mark is not in step: $row" ;;
esac

# The edit screen: above "My marks" is the edit button (light).
wait_box logged-in-edit "$light" || fail "no edit button"
read -r x y < <(centre)
click "$x" "$y"
# Its deletion button is plain red text (no filled box): found by its name.
python3 "$here/ui_probe.py" has "$work/probe.json" "account:delete" 30 || fail "no edit screen"
shot edit
xdotool key Escape
# The edit screen is left before the logged-in screen is looked for: its
# own buttons could pass for that screen's.
python3 "$here/ui_probe.py" gone "$work/probe.json" "account:delete" 30 || fail "Escape did not leave the edit screen"
settle
# Log out: the text button below "My marks"; "yes".
wait_box logged-in-again "$accent" || fail "no logged-in screen after the edit screen"
read -r x y < <(centre)
click "$x" $((y + 40))
python3 "$here/ui_probe.py" has "$probe" "alert:Yes" 30 || fail "no logout question"
shot logout
press "alert:Yes"
wait_box logged-out-again "$accent" || fail "not logged out"

# Log in again: wrong password first (the backend's 101 in an error alert).
read -r x y < <(centre)
click "$x" "$y"
wait_box chooser-again "$light" || fail "no chooser"
read -r gx gy < <(centre)
focus "$gx" $((gy + below_google))
xdotool type --delay 20 "$email"
wait_box chooser-again-typed "$accent" || fail "no continue button"
read -r x y < <(centre)
click "$x" "$y"
wait_box login "$dim" || fail "no e-mail login screen"
read -r x y < <(centre)
focus "$x" $((y - field_above))
xdotool type --delay 20 "wrong-password"
wait_box login-typed "$accent" || fail "no login button"
read -r x y < <(centre)
click "$x" "$y"
wait_box wrong-password "$grey" 1 12 || fail "no error alert"
logins=$(cat "$work/stdout" "$work/stderr" | grep -ac "app: login successful")
[ "$logins" -eq 1 ] || fail "the wrong password logged in ($logins logins)"
xdotool key Return                          # closes the alert
settle                                      # (a frame takes it before the Escape)
# A fresh login screen: back to the chooser (it keeps the address) and on.
xdotool key Escape
wait_box chooser-back "$accent" || fail "no chooser after going back"
read -r x y < <(centre)
click "$x" "$y"
wait_box login-fresh "$dim" || fail "no fresh e-mail login screen"
read -r x y < <(centre)
focus "$x" $((y - field_above))
xdotool type --delay 20 "secret1"
wait_box login-right "$accent" || fail "no login button"
read -r x y < <(centre)
click "$x" "$y"
for _ in $(seq 150); do
    logins=$(cat "$work/stdout" "$work/stderr" | grep -ac "app: login successful")
    [ "$logins" -ge 2 ] && break
    sleep 0.2
done
[ "$logins" -eq 2 ] || fail "the right password did not log in"
wait_box logged-in-after-login "$light" || fail "no logged-in screen after the login"

# The feedback composer, from the about page: the menu key leads back from
# the account screen to the menu, whose info group holds the about page.
xdotool key F10
wait_menu menu-again || fail "no side menu"
press "menu:Info & help"
press "menu:About & feedback"
press "info:feedback"
wait_box feedback "$accent" || fail "no feedback screen"
read -r x y < <(centre)
# Its send button stands below the text box, far lower than any other screen's.
[ "$y" -gt 300 ] || fail "no feedback screen (a button at $y)"
echo "screenshots in $work/shots"
echo "ok"
