#!/usr/bin/env bash
# An application folder holding nothing but legacy elevation files (written
# by orvanta-legacybuild from the shared data, with their marker): the
# driver reads them as they are (its log says the legacy data format), so
# the Vaduz panorama has terrain, drawn in visible tiles, and no download is
# asked for. Skipped (77) without the shared data or graphics.
# Usage: legacy_test.sh <orvanta-headless> <orvanta-legacybuild> <shared data dir> <work dir>
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/skip.sh"
driver=$1
legacybuild=$2
shared=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
dem=$shared/dem/N47E009.hgt
if [ ! -f "$dem" ]; then
    skip "no shared elevation data"
fi
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "FAIL: $*"
    for f in legacybuild.log stdout stderr; do
        [ -f "$work/$f" ] && { echo "--- $f"; tail -40 "$work/$f"; }
    done
    exit 1
}

"$legacybuild" --app "$work/support" --dem "$dem" >"$work/legacybuild.log" 2>&1 ||
    fail "the legacy files could not be written"
[ -f "$work/support/tiles/dem/4/map.png" ] || fail "no legacy marker written"

ORVANTA_LOG_LEVEL=debug "$driver" --viewpoint vaduz --frames 3000 --width 640 --height 360 \
    --map-source None --png "$work/legacy.png" \
    --app-dir "$work/support" --doc-dir "$work/documents" --cache-dir "$work/caches" \
    >"$work/stdout" 2>"$work/stderr"
status=$?
if [ "$status" -eq 77 ]; then
    skip "no graphics here"
fi
[ "$status" -eq 0 ] || fail "exit status $status"

grep -q 'dataformat: LegacyTiles' "$work/stderr" || fail "the log does not say the legacy data format"
grep -q 'dem loading finished' "$work/stderr" || fail "no elevation was loaded"
grep -q 'data was not complete' "$work/stderr" && fail "the viewpoint's data did not complete"
grep -q 'more data exists for viewpoint' "$work/stderr" && fail "a download was asked for"
status_line=$(grep -m1 -o '[0-9]* visible tiles, [0-9]* indices in the last of [0-9]* terrain passes' \
    "$work/stderr") || fail "no status of the live screen"
echo "$status_line"
read -r tiles _ _ indices _ _ _ _ _ passes _ <<<"$status_line"
(( tiles > 0 && indices > 0 && passes > 0 )) || fail "no terrain drawn: $status_line"
# The Rhine valley and the ridges around it fill the lower picture.
python3 "$here/../../../app/orvanta/tests/probe.py" scene "$work/legacy.png" ||
    fail "no terrain in the picture"
echo "ok"
