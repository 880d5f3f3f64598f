#!/usr/bin/env bash
# The arrival view at Vaduz with the draped map on (the map source left to
# the driver: the Ovt store is there, the style is the built one among the
# resources), which differs from the view without the map. The view looks over land the map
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
# The driver finds the built style among its resources itself: the stores
# of its own --app-dir hold none.
[ -f "$("$driver" --print-resources)/mapstyle/positron.json" ] || fail "no map style among the built resources"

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
missed='mapstyle: (loading .* failed|no map style)'
grep -Eq "$missed" "$work/stderr" && fail "the map style was not found at once: $(grep -E "$missed" "$work/stderr")"

# The map is draped: its pale tint sets the same view without it apart in a
# good part of the picture (a tenth, 23,000 pixels, at the least).
drive_to_end --frames 3000 --map-source None --png "$work/plain.png"
python3 "$(dirname "$0")/check_change.py" --by 12 "$work/ready.png" "$work/plain.png" 0 0 639 359 23000 ||
    fail "the view with the map looks as the one without"

# Fewer frames than the view needs: the run ends after them, with a picture.
drive_to_end --frames 40 --png "$work/bounded.png"
[ -s "$work/bounded.png" ] || fail "no picture after the frames given"
echo "ok"
