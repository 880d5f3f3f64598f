#!/usr/bin/env bash
# The first start from empty folders against a content server: nginx on a
# free loopback port serves a tree that orvanta-tilebuild writes from the
# shared data (Khumbu and Liechtenstein); nothing is put into the program's
# own stores beforehand. With the settings' fixed position on Kala Patthar the
# window shows the introduction, the position step, the install question
# with its size, the progress and the labelled panorama (screenshots in
# shots/); the access log shows the Range requests and the offline-area store
# (sqlite3) the 3 x 3 areas. Then, with the server stopped, a link to Vaduz
# (outside the installed areas) says there is no connection and records
# nothing; with the server back the same link downloads and shows it
# labelled. A rebuilt tree's Update says on the screen that the data was
# updated. Waits for the window's reports, never for fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick, nginx, sqlite3 or the data.
# Usage: first_start_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3 sqlite3 curl
[ -x /usr/sbin/nginx ] || skip "nginx is not installed"
require_khumbu
vaduz_dem=$shared/dem/N47E009.hgt
vaduz_peaks=$shared/peaks/liechtenstein_peaks_osm_2013-08-03.csv
require_data "$vaduz_dem" "$vaduz_peaks"
fresh_work log log2 nginx/logs/error.log

# The content server's tree only; the builder's own stores stay in its folder.
tree_args=(--dem "$dem" --dem-bbox 86.6,27.85,87.05,28.05 --peaks "$peaks"
    --dem "$vaduz_dem" --dem-bbox 9.0,47.0,10.0,48.0 --peaks "$vaduz_peaks")
"$tilebuild" --out "$work/content" --stores "$work/builder" "${tree_args[@]}" \
    >"$work/tilebuild.log" 2>&1 || fail "the content tree could not be built"

source "$here/content_session.sh"

desktop_session
start_nginx
first_start_window

# Introduction, then the position step with the fixed position.
has "engine:Next" 120 || fail "no introduction"
shot intro
press Next
# The install question names the download's size.
has "engine:Yes" 120 || fail "no install question"
shot question
grep -q 'firststartup: download question, [1-9][0-9]* bytes' "$work/log" || fail "the question has no size"
[ "$(areas)" = 0 ] || fail "areas were recorded before the download"
press Yes
shot progress
wait_areas 9 || fail "the offline-area store holds $(areas) areas, not the 3 x 3"
terrain_loaded 0 || fail "the first viewpoint's terrain was not loaded"
look_for_labels || { shot unlabelled; fail "the first panorama is not labelled"; }
shot labelled
served '"bytes=[0-9]*-[0-9]*" 206' || fail "no Range requests in the access log"

# A link to a place outside the installed areas while the server is down:
# the size cannot be asked for, the window says so, nothing is recorded.
stop_nginx
vaduz="orvanta://?lat=47.1410&lng=9.5209&name=Vaduz"
"$app" "$vaduz" >"$work/log2" 2>&1
# A question before the size is known is answered as a person would.
told_offline() {
    grep -q 'downloadcontroller: no internet connection' "$work/log" && return 0
    python3 "$here/ui_probe.py" has "$probe" "engine:Yes" 0 2>/dev/null && press Yes
    return 1
}
wait_until 60 told_offline
grep -q 'downloadcontroller: no internet connection' "$work/log" || fail "no message without the server"
shot no_server
[ "$(areas)" = 9 ] || fail "areas were recorded without the server"
# The failure offers a retry; the person closes it and follows the link again.
has "engine:Retry" 60 || fail "the failure offers no retry"
press Close

# The server back: the link asks again and completes.
start_nginx
"$app" "orvanta://?lat=47.1415&lng=9.5215&name=Vaduz" >>"$work/log2" 2>&1
loaded=$(grep -c 'dem loading finished' "$work/log")
press Yes 180
wait_areas 18 || fail "the journey's areas were not recorded ($(areas))"
terrain_loaded "$loaded" || fail "the terrain of Vaduz was not loaded"
look_for_labels || fail "Vaduz is not labelled"
shot vaduz

# The offline screen: a tap on the grid cell around the viewpoint (its four
# areas installed by the journey) selects them for removal, with the size it
# frees; Apply removes them from the store. The same tap again selects them for
# installing, with their download size, and Apply downloads them again.
offline_screen() {
    settle
    python3 "$here/ui_probe.py" has "$probe" "menu:Settings" 1 || { xdotool key F10; settle; }
    click_name "menu:Settings"
    click_name "menu:Offline mode"
    has "screen:Offline data" || fail "the offline-data screen did not open"
    python3 "$here/ui_probe.py" gone "$probe" "map:loading" 120 || fail "the offline map did not settle"
}
tap_area() {
    local x y w h
    read -r x y w h < <(python3 - "$probe" <<'PY'
import json, sys
for item in json.load(open(sys.argv[1]))['items']:
    if item['name'] == 'offline:view':
        print(int(item['x']), int(item['y']), int(item['width']), int(item['height']))
        break
PY
)
    [ -n "$h" ] || fail "the offline map was not reported"
    # Beside the viewpoint's marker, inside its cell.
    xdotool mousemove --window "$window" $((x + w / 2 + 12)) $((y + h / 2 - 12)) click 1
    has "offline:apply" 60 || fail "no Apply after a tap on an area ($1)"
}
# Waits until the store holds a count other than $1 and prints it.
areas_other_than() { [ "$(areas)" != "$1" ]; }
areas_changed() { until_running 600 areas_other_than "$1" && areas; }
before=$(areas)
offline_screen
tap_area removal
has "offline:sizes" 120 || fail "no size shown for the areas to remove"
shot offline_remove
click_name "offline:apply"
after_remove=$(areas_changed "$before") || fail "no area was removed from the offline screen"
(( after_remove < before )) || fail "the store grew on a removal ($before -> $after_remove)"
offline_screen
tap_area install
has "offline:sizes" 120 || fail "no download size shown for the selection"
shot offline_install
click_name "offline:apply"
after_install=$(areas_changed "$after_remove") || fail "no area was installed from the offline screen"
[ "$after_install" = "$before" ] || fail "the install did not restore the areas ($after_remove -> $after_install, not $before)"
# Builds the tree again with the next data version into a fresh folder
# that takes the served one's place, as the README tells a person to.
tree_version=0
rebuild_tree() {
    tree_version=$((tree_version + 1))
    rm -rf "$work/content.new" "$work/content.old"
    "$tilebuild" --out "$work/content.new" --tile-version "$tree_version" "${tree_args[@]}" \
        >>"$work/tilebuild.log" 2>&1 || fail "the content tree could not be built again"
    mv "$work/content" "$work/content.old"
    mv "$work/content.new" "$work/content"
}
# "Update" in the menu: the server now offers the tiles of a newer build
# (a higher data version) and the update fetches them with Range requests
# and says so; the areas stay as they were.
rebuild_tree
requests=$(wc -l <"$work/nginx/logs/access.log")
update_finished() { grep -c 'downloadcontroller: .* download .* finished' "$work/log"; }
finished=$(update_finished)
settle
python3 "$here/ui_probe.py" has "$probe" "menu:Settings" 1 || { xdotool key F10; settle; }
python3 "$here/ui_probe.py" has "$probe" "menu:Update" 1 || click_name "menu:Settings"
click_name "menu:Update"
more_finished() { (( $(update_finished) > finished )); }
until_running 300 more_finished || {
    window_ended && fail "the window ended during the update"
    fail "the update did not finish"
}
# The message is on the screen, not only in the log.
has "message:The data was updated." 30 || { shot not_updated; fail "the update's message was not shown"; }
# The viewpoint label still says where the panorama stands, and neither
# covers the other: the message's box and the label's box lie apart, and
# the label's name is drawn.
python3 "$here/probe.py" apart "$probe" "message:" "viewpoint:" ||
    fail "the update's message and the viewpoint label lie over each other"
shot updated
# shellcheck disable=SC2046
python3 "$here/probe.py" written - "$work/shots/updated.png" \
    $(python3 "$here/ui_probe.py" box "$probe" "viewpoint:*" 1) || fail "the viewpoint label is not drawn beside the message"
served '"bytes=[0-9]*-[0-9]*" 206' "$requests" || fail "the update fetched nothing from the newer archives"
[ "$(areas)" = "$before" ] || fail "the update changed the installed areas ($(areas), not $before)"
grep -q 'controller: message The data was updated.' "$work/log" || fail "the update did not say so"
# The 45-day reminder: a next check date in the past, and at the next start
# (after the viewpoint's hint delay) the window asks; "Ok" fetches the newer
# tiles. The content server is on this computer, so the reminder is asked
# with or without a network.
xdotool key --window "$window" ctrl+q
wait_ended || fail "Ctrl+Q did not end the window"
python3 - "$work/config/orvanta/settings.json" <<'PY' || fail "the settings could not be changed"
import json, sys
settings = json.load(open(sys.argv[1]))
settings["updatereminder.nextrun"] = {"date": "2026-01-01T00:00:00Z"}
json.dump(settings, open(sys.argv[1], "w"))
PY
rebuild_tree
mv "$work/log" "$work/log-first"
requests=$(wc -l <"$work/nginx/logs/access.log")
"$app" --width 1024 --height 576 --ready-file "$ready" --ui-probe "$probe" >"$work/log" 2>&1 &
orvanta=$!
pids=("$orvanta" "${pids[@]}")
window=$(xdotool search --sync --limit 1 --name '^Orvanta$') || fail "no window at the second start"
checked() { grep -q 'app: Check for updates now\|app: Not connected to network' "$work/log"; }
until_running 120 checked || fail "the due reminder was never checked"
grep -q 'app: Not connected to network' "$work/log" &&
    fail "the reminder was not asked, though its content server is on this computer"
has "alert:Ok" 60 || fail "the reminder did not ask"
shot reminder
click_name "alert:Ok"
updated() { (( $(update_finished) > 0 )); }
until_running 300 updated || fail "the reminder's update did not finish"
served '"bytes=[0-9]*-[0-9]*" 206' "$requests" || fail "the reminder's update fetched nothing"
wait_until 10 python3 -c 'import json,sys; d=json.load(open(sys.argv[1]))["updatereminder.nextrun"]["date"]; sys.exit(0 if d > "2026-02" else 1)' \
    "$work/config/orvanta/settings.json" || fail "the next reminder was not scheduled"
echo "offline screen: $before areas, $after_remove after the removal, $after_install after the install"
echo "first start, journey, retry and the offline screen passed"
