#!/usr/bin/env bash
# Builds a content-server tree from the real public data with orvanta-tilebuild
# and reads it back with the checker (its own reader of the archive layout):
# every archive sound, the tiles of the Vaduz areas present, and the world
# base map whole.
# Usage: content_tree_test.sh <orvanta-tilebuild> <shared data dir> <work dir> <source dir>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../../testsupport/skip.sh"
tilebuild=$1
data=$2
work=$3
source=$4
if [ ! -f "$data/dem/N47E009.hgt" ]; then
    skip "no shared data"
fi
command -v zstd >/dev/null || skip "zstd is not installed"
rm -rf "$work"
mkdir -p "$work"
osm=()
if command -v osmium >/dev/null; then
    osm=(--osm "$data/osm/liechtenstein-2013-08-03.osm.pbf")
fi
"$tilebuild" --out "$work/content" \
    --dem "$data/dem/N47E009.hgt" --dem-bbox 9.45,47.0,9.75,47.3 \
    --peaks "$data/peaks/liechtenstein_peaks_osm_2013-08-03.csv" "${osm[@]}" \
    --vector-tiles "$data/vector-tiles/liechtenstein-omt/tiles" \
    --world "$source/tools/npm/world-atlas/node_modules/world-atlas/countries-50m.json"
# Vaduz lies in 11/1078/719, in the zoom-8 area 8/134/89; the world base map
# fills zooms 0-5.
python3 "$source/tools/tilebuild/check_content_tree.py" "$work/content" --base-map \
    --expect Dem:11/1078/719 --expect Dem:8/134/89 --expect Met:8/134/89 \
    --expect Ovt:14/8625/5753
# The status names the region of the data: the zoom-8 areas around Vaduz.
python3 - "$work/content/status.json" <<'PY' || { echo "FAIL: status.json names no region around Vaduz"; exit 1; }
import json, sys
areas = json.load(open(sys.argv[1])).get("areas", [])
print("areas:", areas)
sys.exit(0 if len(areas) == 1 and areas[0][0] < 9.52 < areas[0][2] and areas[0][1] < 47.14 < areas[0][3]
         and areas[0][2] - areas[0][0] < 3 * 1.40625 + 1e-6 else 1)
PY
# The region's archive is 6/33/22; a download near its edge asks for the
# eight around it too, which answer with no tile rather than not at all.
for x in 32 33 34; do
    for y in 21 22 23; do
        f=$work/content/app/earth/xdem/v11/6_${x}_${y}.ovtiles
        [ -f "$f" ] || { echo "FAIL: no archive $f"; exit 1; }
        [ "$(stat -c %s "$f")" -ge 256 ] || { echo "FAIL: $f is shorter than the first request"; exit 1; }
    done
done
