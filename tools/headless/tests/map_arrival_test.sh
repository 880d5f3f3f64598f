#!/usr/bin/env bash
# The arrival view at Vaduz with the draped map on (the map source left to
# the driver: the Ovt store is there). The view looks over land the map
# store lacks; those tiles are never drawn, and the picture is still
# written once the view is ready. With fewer frames than the view needs,
# the run ends after them and writes what it has. Each run is waited for
# until the driver ends (a limit only ends a broken test). Skipped (77)
# without the shared data or graphics.
# Usage: map_arrival_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
set -uo pipefail
driver=$1
tilebuild=$2
shared=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=vaduz_stores.sh
source "$here/vaduz_stores.sh"
# shellcheck source=../../../app/orvanta/tests/desktop_session.sh
source "$here/../../../app/orvanta/tests/desktop_session.sh"
tiles=$shared/vector-tiles/liechtenstein-omt/tiles
style=$shared/style/positron/style.json
[ -d "$tiles" ] && [ -f "$style" ] || skip "no shared vector tiles or map style"
"$tilebuild" --out "$work/content" --stores "$work/stores" --vector-tiles "$tiles" \
    >>"$work/tilebuild.log" 2>&1 || fail "the map store could not be built"
mkdir -p "$work/stores/mapstyle"
cp "$style" "$work/stores/mapstyle/positron.json"

ended() { ! kill -0 "$1" 2>/dev/null; }

# Runs the driver in the background with the options given and waits until
# it ends; fails when it does not, or ends in an error.
drive_to_end() {
    "$driver" "$@" --width 640 --height 360 --viewpoint vaduz --azimuth arrival \
        --app-dir "$work/stores" --doc-dir "$work/documents" --cache-dir "$work/caches" \
        >"$work/stdout" 2>"$work/stderr" &
    local pid=$!
    if ! wait_until 600 ended "$pid"; then
        kill "$pid"
        wait "$pid"
        fail "the driver did not end ($*)"
    fi
    wait "$pid"
    local status=$?
    [ "$status" -eq 77 ] && skip "no graphics here"
    [ "$status" -eq 0 ] || fail "exit status $status ($*)"
}

drive_to_end --frames 3000 --png "$work/ready.png"
grep -q 'elevation, shadows and labels ready' "$work/stderr" ||
    fail "the view never became ready"
[ -s "$work/ready.png" ] || fail "no picture once the view was ready"
grep -q 'was not complete' "$work/stderr" && fail "the view's data was not complete after 3000 frames"

# Fewer frames than the view needs: the run ends after them, with a picture.
drive_to_end --frames 40 --png "$work/bounded.png"
[ -s "$work/bounded.png" ] || fail "no picture after the frames given"
echo "ok"
