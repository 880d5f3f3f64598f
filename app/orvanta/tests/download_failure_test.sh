#!/usr/bin/env bash
# First starts whose download fails after the person said "Yes", one per
# fault, each from empty folders against a content tree that
# orvanta-tilebuild writes from the shared data (Liechtenstein), served by
# nginx on loopback: the server stopped, the elevation archives gone (404),
# the elevation archives gone before the start (the status still naming the
# area), a status document that is not "ready", a server that takes connections
# and never answers (time-out), a tile folder that cannot be made, and a full
# disk (a small tmpfs under the data folder; skipped when it cannot be
# mounted). Each time the progress closes, the window says the cause and
# offers "Retry"; with the fault removed, Retry downloads the 3 x 3 areas
# (sqlite3) and shows the place. Screenshots in shots/. Waits for the
# window's reports, never for fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick, nginx, sqlite3 or the data.
# Usage: download_failure_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir> [case...]
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
shift 4
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(stopped missing absent notready stalled nostore diskfull)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3 sqlite3 curl
[ -x /usr/sbin/nginx ] || skip "nginx is not installed"
vaduz_dem=$shared/dem/N47E009.hgt
vaduz_peaks=$shared/peaks/liechtenstein_peaks_osm_2013-08-03.csv
require_data "$vaduz_dem" "$vaduz_peaks"
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "FAIL: $*"
    [ -n "${case_dir:-}" ] && [ -f "$case_dir/log" ] && { echo "--- log"; tail -40 "$case_dir/log"; }
    [ -f "$work/nginx/logs/error.log" ] && { echo "--- nginx"; tail -20 "$work/nginx/logs/error.log"; }
    exit 1
}
mounted=
stop_more() {
    stop_content_servers
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
}

"$tilebuild" --out "$work/content" --stores "$work/builder" \
    --dem "$vaduz_dem" --dem-bbox 9.0,47.0,10.0,48.0 --peaks "$vaduz_peaks" \
    >"$work/tilebuild.log" 2>&1 || fail "the content tree could not be built"
content_server "$work/content"
desktop_session
probe=$work/probe.json

# Waits (at most $2 s) until the case's log holds $1.
case_logged() { grep -q "$1" "$case_dir/log"; }
wait_log() { until_running "${2:-120}" case_logged "$1"; }

# A first start in folders of its own, past its introduction.
launch_case() {
    case_dir=$work/$1
    mkdir -p "$case_dir/config/orvanta" "$case_dir/data" "$case_dir/cache"
    export XDG_CONFIG_HOME=$case_dir/config XDG_DATA_HOME=$case_dir/data XDG_CACHE_HOME=$case_dir/cache
    cat >"$XDG_CONFIG_HOME/orvanta/settings.json" <<EOF
{"content.serverurl": "http://127.0.0.1:$port",
 "location.source": "fixed", "location.latitude": 47.1410, "location.longitude": 9.5209,
 "location.accuracy": 10, "location.altitude": 455, "location.access": "allowed"}
EOF
    start_nginx
    "$app" --width 1024 --height 576 --ui-probe "$probe" >"$case_dir/log" 2>&1 &
    orvanta=$!
    pids=("$orvanta" "${pids[@]}")
    find_window
    has "engine:Next" 120 || fail "$1: no introduction"
    press Next
}

# A first start whose window is left at the install question.
start_case() {
    launch_case "$1"
    has "engine:Yes" 120 || fail "$1: no install question"
    gone "engine:Cancel" 10 || fail "$1: the location dialog stays behind the question"
    shot "${1}_question"
    [ "$(areas)" = 0 ] || fail "$1: areas were recorded before the download"
}

# Retry after the fault was removed (and the button $2 of the question it
# asks, when given): the 3 x 3 areas are recorded and the place shown; then
# the window is closed and the servers stopped.
retry_completes() {
    local name=$1 loaded
    loaded=$(grep -c 'dem loading finished' "$case_dir/log")
    press Retry
    if [ -n "${2:-}" ]; then
        has "engine:$2" 120 || fail "$name: no question after Retry"
        press "$2"
    fi
    wait_areas 9 || {
        window_ended && fail "$name: the window ended during the retry"
        fail "$name: the retry did not record the 3 x 3 areas ($(areas))"
    }
    applog=$case_dir/log terrain_loaded "$loaded" || fail "$name: the place was not shown after the retry"
    settle 120
    shot "${name}_retried"
    xdotool key --window "$window" ctrl+q
    wait_ended
    kill "$orvanta" 2>/dev/null
    wait "$orvanta" 2>/dev/null
    stop_content_servers
}

# After "Yes" the download fails for the fault: the progress (the location
# dialog and its Cancel) closes, the cause is said with a Retry; the fault
# removed, Retry completes.
# run_case NAME "what the log says" INJECT REMOVE
run_case() {
    local name=$1 said=$2 inject=$3 remove=$4
    start_case "$name"
    $inject
    press Yes
    shot "${name}_yes"
    wait_log 'firststartup: download failed' 180 || fail "$name: the failure was not told"
    has "engine:Retry" 60 || fail "$name: no Retry offered"
    gone "engine:Cancel" 30 || fail "$name: the download's progress stayed open"
    settle
    grep -q "firststartup: download failed: .*$said" "$case_dir/log" ||
        fail "$name: the cause is not said ($(grep 'download failed' "$case_dir/log" | tail -1))"
    shot "${name}_failed"
    [ "$(areas)" = 0 ] || fail "$name: areas were recorded by the failed download"
    $remove
    retry_completes "$name"
    echo "$name: told \"$(grep -o 'firststartup: download failed: .*' "$case_dir/log" | head -1 | sed 's/^[^:]*: [^:]*: //')\", retry completed"
}

elevation=$work/content/app/earth/xdem
archives_away() { mv "$elevation" "$elevation.away"; }
archives_back() { mv "$elevation.away" "$elevation"; }
status=$work/content/status.json
status_busy() { cp "$status" "$status.ready"; echo '{"cdn": {"status": "maintenance"}}' >"$status"; }
status_ready() { mv "$status.ready" "$status"; }
staller_instead() { stop_nginx; start_staller; }
nginx_instead() { stop_staller; start_nginx; }
# A file where the tile stores' folder belongs: no store can be made, and
# the download says so at once, before any question, with a Retry; the file
# removed, Retry makes the stores, asks, and downloads the areas.
run_store_case() {
    local blocked=$work/nostore/data/orvanta/support/ovtiles
    mkdir -p "$(dirname "$blocked")"
    echo "in the way" >"$blocked"
    launch_case nostore
    has "engine:Retry" 120 || fail "nostore: no Retry offered"
    settle
    grep -q "firststartup: download failed: .*cannot be opened or written" "$case_dir/log" ||
        fail "nostore: the cause is not said ($(grep 'download failed' "$case_dir/log" | tail -1))"
    shot nostore_failed
    rm "$blocked"
    # The size was never asked for: the retry asks it now.
    retry_completes nostore Yes
    echo "nostore: told the store's cause, retry completed"
}

# The elevation archives gone before the first start, while the status
# still names the area among the regions with data: the server's fault, told
# with its cause and a Retry before any question (never "no data here");
# with the archives back, Retry asks and downloads the areas.
run_absent_case() {
    archives_away
    launch_case absent
    has "engine:Retry" 120 || {
        shot absent_failed
        fail "absent: no Retry offered ($(grep -a 'download failed' "$case_dir/log" | tail -1))"
    }
    settle
    grep -q "firststartup: download failed: .*does not have the data" "$case_dir/log" ||
        fail "absent: the cause is not said ($(grep 'download failed' "$case_dir/log" | tail -1))"
    grep -q "no elevation data at" "$case_dir/log" && fail "absent: taken for a place without data"
    shot absent_failed
    [ "$(areas)" = 0 ] || fail "absent: areas were recorded by the failed download"
    archives_back
    retry_completes absent Yes
    echo "absent: told the server's fault, retry completed"
}

filler=
disk_filled() {
    # Leaves a few pages free: the tiles do not fit, the stores still open.
    local free
    free=$(df --output=avail -B1 "$XDG_DATA_HOME" | tail -1)
    filler=$XDG_DATA_HOME/filler
    fallocate -l $((free - 64 * 1024)) "$filler" || fail "the disk could not be filled"
}
disk_freed() { rm -f "$filler"; }

for c in "${cases[@]}"; do
    case $c in
    stopped) run_case stopped "content server cannot be reached" stop_nginx start_nginx ;;
    missing) run_case missing "does not have the data" archives_away archives_back ;;
    notready) run_case notready "not ready to serve data" status_busy status_ready ;;
    stalled) run_case stalled "did not answer in time" staller_instead nginx_instead ;;
    absent) run_absent_case ;;
    nostore) run_store_case ;;
    diskfull)
        mkdir -p "$work/diskfull/data"
        if mount -t tmpfs -o size=64m tmpfs "$work/diskfull/data" 2>/dev/null; then
            mounted=$work/diskfull/data
            run_case diskfull "not enough free disk space" disk_filled disk_freed
            umount "$mounted" && mounted=
        else
            echo "diskfull: skipped, a small file system cannot be mounted here"
        fi
        ;;
    *) fail "no case $c" ;;
    esac
done
echo "the failed downloads closed their progress, said their cause, and their retries completed"
