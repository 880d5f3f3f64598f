#!/usr/bin/env bash
# First starts across a person's own content tree: orvanta-tilebuild writes
# the tree of the whole N47E009.hgt (9 to 10 degrees east, 47 to 48 north)
# with its peaks and map tiles as the README shows, nginx serves it on a
# free loopback port, and the window starts from empty folders at places
# fixed in its settings: the middle of the data, near each of its edges, a
# corner, and a place beyond it. Inside the data the install question comes
# with its size and the download completes (the 3 x 3 areas in the store,
# the terrain loaded, no request the server refused); just beside it the
# areas install and the window says the viewpoint has no elevation, its
# ground not left white; beyond it the window says there is no data for this
# place without asking the server for any archive, asks nothing and records
# nothing.
# Screenshots in shots/. Waits for the window's reports, never fixed times.
# Skipped (77) without Xvfb, xdotool, ImageMagick, nginx, sqlite3 or the data.
# Usage: places_test.sh <orvanta> <orvanta-tilebuild> <shared data dir> <work dir>
set -uo pipefail
app=$1
tilebuild=$2
shared=$3
work=$4
source "$(dirname "$0")/desktop_session.sh"
require_tools Xvfb xdotool xprop import python3 sqlite3 curl
[ -x /usr/sbin/nginx ] || skip "nginx is not installed"
hgt=$shared/dem/N47E009.hgt
peaks=$shared/peaks/liechtenstein_peaks_osm_2013-08-03.csv
map=$shared/vector-tiles/liechtenstein-omt/tiles
require_data "$hgt" "$peaks" "$map"
rm -rf "$work"
mkdir -p "$work"
applog=$work/log
fail() {
    echo "FAIL: $*"
    for f in "$applog" "$work/nginx/logs/error.log"; do
        [ -f "$f" ] && { echo "--- $f"; tail -40 "$f"; }
    done
    exit 1
}

"$tilebuild" --out "$work/content" --dem "$hgt" --peaks "$peaks" --vector-tiles "$map" \
    >"$work/tilebuild.log" 2>&1 || fail "the content tree could not be built"
content_server "$work/content"
stop_more() { stop_nginx; }
desktop_session
start_nginx

# The window's first start from empty folders of its own at a place; it
# ends once the window asked whether to install or said there is no data.
start_at() {
    local name=$1 home=$work/homes/$1
    mkdir -p "$home/config/orvanta" "$home/data" "$home/cache"
    export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
    applog=$home/log
    ready=$home/ready.json
    probe=$home/probe.json
    cat >"$XDG_CONFIG_HOME/orvanta/settings.json" <<EOF
{"content.serverurl": "http://127.0.0.1:$port",
 "location.source": "fixed", "location.latitude": $2, "location.longitude": $3,
 "location.accuracy": 10, "location.access": "allowed"}
EOF
    requests=$(wc -l <"$access_log")
    "$app" --width 1024 --height 576 --ready-file "$ready" --ui-probe "$probe" >"$applog" 2>&1 &
    orvanta=$!
    pids=("$orvanta" "${pids[@]}")
    find_window
    has "engine:Next" 120 || fail "$name: no introduction"
    press Next
    until_running 180 asked_or_told && return 0
    window_ended && fail "$name: the window ended"
    fail "$name: neither a question nor a word about the data"
}
# The install question is drawn, or the log tells there is no data.
asked_or_told() {
    python3 "$here/ui_probe.py" has "$probe" "engine:Yes" 0 ||
        grep -q 'downloadcontroller: no elevation data at' "$applog"
}

# The requests of this start the server refused (404 and the like).
refused() { tail -n +"$((requests + 1))" "$access_log" | grep -v '" 20[06] [0-9]*$'; }

quit() {
    xdotool key --window "$window" ctrl+q
    wait_ended || fail "$1: Ctrl+Q did not end the window"
}

# A place inside the data: the question names the size, Yes downloads the
# 3 x 3 areas, and the terrain of the place is loaded.
completes() {
    start_at "$@"
    local name=$1
    has "engine:Yes" 1 || fail "$name: no install question ($(grep -a 'firststartup\|downloadcontroller' "$applog" | tail -3))"
    grep -q 'firststartup: download question, [1-9][0-9]* bytes' "$applog" ||
        fail "$name: the question has no size"
    shot "$name-question"
    press Yes
    wait_areas 9 || fail "$name: the store holds $(areas) areas, not the 3 x 3"
    terrain_loaded 0 || fail "$name: the terrain was not loaded"
    settle 120
    shot "$name"
    [ -z "$(refused)" ] || fail "$name: the server refused $(refused | head -3)"
    quit "$name"
    echo "$name: installed, $(( $(wc -l <"$access_log") - requests )) requests"
}

# A place just beside the data: its areas reach the data and are
# installed, but the viewpoint itself has no elevation. The window says so,
# and the ground there is not left white: below the horizon the picture
# holds ground.
completes_bare() {
    start_at "$@"
    local name=$1
    has "engine:Yes" 1 || fail "$name: no install question"
    press Yes
    wait_areas 9 || fail "$name: the store holds $(areas) areas, not the 3 x 3"
    terrain_loaded 0 || fail "$name: the terrain was not loaded"
    has "message:There is no elevation data at this place*" 60 ||
        { shot "$name-untold"; fail "$name: nobody said there is no elevation here"; }
    shot "$name-told"
    settle 120
    shot "$name"
    # The lower half of the picture is not the white of an empty sky.
    local lower
    lower=$(convert "$work/shots/$name.png" -gravity south -crop 100%x40%+0+0 +repage \
        -colorspace gray -format '%[fx:mean]' info:)
    python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < 0.97 else 1)' "$lower" ||
        fail "$name: the ground below the horizon is white ($lower)"
    quit "$name"
    echo "$name: installed, told there is no elevation at the viewpoint (ground $lower)"
}

# A place beyond the data: the window says so, asks nothing and records
# nothing; the regions the server's status names tell it, so no archive is
# asked for.
has_no_data() {
    start_at "$@"
    local name=$1
    grep -q 'downloadcontroller: no elevation data at' "$applog" || fail "$name: no word about the data"
    settle 60
    shot "$name-nodata"
    python3 "$here/ui_probe.py" has "$probe" "engine:Yes" 0 && fail "$name: a download was offered"
    [ "$(areas)" = 0 ] || fail "$name: $(areas) areas were recorded"
    local asked
    asked=$(tail -n +"$((requests + 1))" "$access_log" | grep -vc 'status.json')
    [ "$asked" = 0 ] || fail "$name: $asked archive requests before saying there is no data"
    quit "$name"
    echo "$name: told there is no data"
}

completes middle 47.5 9.5
completes south-edge 47.03 9.6
completes north-edge 47.97 9.5
completes west-edge 47.3 9.03
completes east-edge 47.08 9.92
completes south-east-corner 47.02 9.97
completes_bare beside 46.9 9.5
has_no_data beyond 47.27 11.39
has_no_data far 40.0 -3.7
echo "every place inside the data installed, the one beside it was told it has no elevation, those beyond it were told there is none"
