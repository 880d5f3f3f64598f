#!/usr/bin/env bash
# Sun and moon times on Gokyo Ri (Asia/Kathmandu, UTC+5:45) on 2024-06-21,
# behind the real terrain: with the build's time-zone database the driver
# logs them as local times, and without it (a resource folder lacking it)
# as UTC, never "(local)". Checked from outside the engine
# (check_local_times.py): the zone by geo-tz, its offset by Python's zone
# rules, the instants against python3-ephem's rise and set over a flat
# horizon. Skipped (77) without the shared data, graphics, node or ephem.
# Usage: local_times_test.sh <orvanta-headless> <orvanta-tilebuild> <shared dir> <work dir>
#        <geo-tz node_modules>
set -uo pipefail
driver=$1
tilebuild=$2
shared=$3
work=$4
geo_tz=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../testsupport/skip.sh"
dem=$shared/dem/N27E086.hgt
peaks=$shared/peaks/himalaya_peaks.csv
[ -f "$dem" ] && [ -f "$peaks" ] || skip "no shared elevation data or peak list of the Khumbu"
command -v node >/dev/null || skip "node is not installed"
[ -d "$geo_tz/geo-tz" ] || skip "geo-tz is not installed (scripts/setup)"
python3 -c 'import ephem' 2>/dev/null || skip "python3-ephem is not installed"
resources=$("$driver" --print-resources) || { echo "FAIL: no resource folder"; exit 1; }
[ -s "$resources/timezone16/timezone16.bin" ] || { echo "FAIL: the build has no time-zone database"; exit 1; }
rm -rf "$work"
mkdir -p "$work/without-zones"

fail() {
    echo "FAIL: $*"
    for f in "$work"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
    exit 1
}

# The terrain east and west of the summit, where the sun and moon rise and set.
"$tilebuild" --out "$work/content" --stores "$work/stores" --dem "$dem" \
    --dem-bbox 86.55,27.85,87.1,28.0 --peaks "$peaks" >"$work/tilebuild.log" 2>&1 ||
    fail "the stores could not be built"
# The same resources but the time-zone database.
for entry in "$resources"/*; do
    [ "$(basename "$entry")" = timezone16 ] || ln -s "$entry" "$work/without-zones/"
done

drive() {
    local name=$1
    shift
    "$driver" --frames 3000 --app-dir "$work/stores" --doc-dir "$work/documents" \
        --cache-dir "$work/caches" --png "$work/$name.png" --viewpoint 27.9612,86.6829 \
        --sun 2024-06-21T06:00 "$@" >"$work/$name.log" 2>&1
    local status=$?
    [ "$status" -eq 77 ] && skip "no graphics here"
    [ "$status" -eq 0 ] || fail "exit status $status"
}
drive local
drive utc --resources "$work/without-zones"
python3 "$here/check_local_times.py" "$work/local.log" "$work/utc.log" 27.9612 86.6829 5357 \
    2024-06-21T06:00 "$geo_tz" || fail "the times are wrong or wrongly named"
