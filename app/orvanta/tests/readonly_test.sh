#!/usr/bin/env bash
# A data folder the program cannot write (an administrator's install, a
# read-only mount): the panorama is drawn from its tiles, the kept mark is
# labelled and listed in "My marks", and the window says once, in an alert,
# that changes cannot be saved; a new mark saved in the editor is refused
# with the same words and the file stays as it was. As root the folders are
# mounted read-only in a mount namespace of the program's own (permissions
# do not bind root); as anyone else their write bits are taken.
# Skipped (77) without Xvfb, xdotool, ImageMagick, sqlite3, the shared data,
# or as root without mount namespaces.
# Usage: readonly_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3 sqlite3
require_khumbu
if [ -d "$work" ]; then chmod -R u+w "$work" 2>/dev/null; fi
rm -rf "$work"
mkdir -p "$work/probe-mount"
# As root only a read-only mount binds: try one where it cannot harm.
# shellcheck disable=SC2016
if [ "$(id -u)" = 0 ] && ! unshare -m --propagation private sh -c \
    'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"' sh "$work/probe-mount" 2>/dev/null; then
    skip_machine "root without mount namespaces cannot make a folder read-only"
fi
fail() {
    echo "FAIL: $*"
    [ -n "${window:-}" ] && import -window "$window" "PNG32:$work/shots/failure.png" 2>/dev/null
    [ -f "$work/log" ] && { echo "--- log"; grep -a 'app:\|stores\|localstorage\|\[E\]' "$work/log" | tail -40; }
    exit 1
}
build_stores --dem "$dem" --peaks "$peaks" || fail "the stores could not be built"
desktop_session

# A mark kept before, in a marks file of the store's own make (write-ahead log).
mkdir -p "$work/documents/userdata"
db=$work/documents/userdata/data_v1.0.db
sqlite3 "$db" "PRAGMA journal_mode = WAL;
CREATE VIRTUAL TABLE Marks USING fts3(objectid TEXT NOT NULL PRIMARY KEY,dbid INTEGER,active INTEGER,lat REAL,lng REAL,grp TEXT,color TEXT,name TEXT,editname TEXT,elevoff INTEGER,source INTEGER);
CREATE TABLE Settings (key TEXT NOT NULL PRIMARY KEY, value TEXT);
INSERT INTO Marks VALUES ('new#kept000001', -1, 1, 27.9700, 86.7800, 'star', 'green', 'Kept Ridge', '', 0, 0);" \
    >/dev/null || fail "cannot seed the marks"
sum_before=$(cd "$work" && find stores documents -type f | sort | xargs md5sum)

ready=$work/ready.json
probe=$work/probe.json
args=("orvanta://?lat=27.96155&lng=86.68295&name=Gokyo%20Ri&off=12"
      --app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches"
      --width 1024 --height 640 --ready-file "$ready" --ui-probe "$probe")
if [ "$(id -u)" = 0 ]; then
    # shellcheck disable=SC2016
    unshare -m --propagation private sh -c '
        for d in "$1" "$2"; do mount --bind "$d" "$d" && mount -o remount,bind,ro "$d" || exit 1; done
        shift 2; exec "$@"' sh "$work/stores" "$work/documents" "$app" "${args[@]}" >"$work/log" 2>&1 &
else
    chmod -R a-w "$work/stores" "$work/documents"
    "$app" "${args[@]}" >"$work/log" 2>&1 &
fi
orvanta=$!
pids=("$orvanta" "${pids[@]}")
seq=$(wait_ready 0 300) || fail "the panorama did not become ready"
find_window
press() { click_name "$1" 20; away; }

# Told once, over the drawn panorama with the kept mark's label.
has "engine:Close" 60 || fail "no alert that the data folder cannot be written"
grep -q "stores: '.*' cannot be written: opened for reading only" "$work/log" ||
    fail "the read-only stores were not logged"
shot readonly-alert
# One click closes it, the pointer brought there first and left at rest, as
# a person clicks: its fade is drawn to the end without further input.
read -r cx cy < <(centre "engine:Close") || fail "no Close button"
xdotool mousemove --window "$window" "$cx" "$cy"
settle
xdotool click 1
settle
gone "engine:Close" 5 || fail "one click on Close did not close the alert"
away
wait_label "Kept Ridge"
shot readonly-panorama
python3 "$here/probe.py" scene "$work/shots/readonly-panorama.png" || fail "no panorama from the read-only tiles"
python3 "$here/probe.py" named "$ready" "Kept Ridge" || fail "the kept mark has no label"

# "My marks" lists the kept mark.
xdotool key F10
has "panel:menu" || fail "no side menu"
press "menu:Find a place"
press "menu:My marks"
has "screen:My marks" || fail "no marks list"
has "mark:Kept Ridge" || fail "the kept mark is not listed"
shot readonly-marks

# "+" opens the editor on the viewpoint; its save is refused and told.
press "marks:add"
has "screen:Mark" || fail "no mark editor after add"
press "editor:name"
xdotool type --delay 30 "Refused Mark"
settle
press "editor:save"
told "The data folder cannot be written*" 20 || fail "the refused save was not told"
has "toast:*" 1 && shot readonly-refused
has "mark:Kept Ridge" 2 || fail "the kept mark is gone from the list"
settle
python3 "$here/ui_probe.py" has "$probe" "mark:Refused Mark" 1 >/dev/null 2>&1 &&
    fail "the refused mark is listed as if it were saved"

kill -0 "$orvanta" || fail "the window ended"
wait_until 30 grep -q "stores: a change was not saved" "$work/log" || fail "the refused save was not logged"
sum_after=$(cd "$work" && find stores documents -type f | sort | xargs md5sum)
[ "$sum_before" = "$sum_after" ] || fail "the read-only folders changed"
echo "screenshots in $work/shots"
echo "ok"
