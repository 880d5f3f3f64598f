#!/usr/bin/env bash
# Builds a content-server tree from the real public data with orvanta-tilebuild
# and reads it back with the checker (its own reader of the archive layout):
# every archive sound, the tiles of the Vaduz areas present, and the world
# base map whole; the amenity tiles hold the grill places and farms of the
# OSM extract, as osmium-tool reads them apart from the builder.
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
command -v osmium >/dev/null || skip "osmium-tool is not installed"
osm=$data/osm/liechtenstein-2013-08-03.osm.pbf
"$tilebuild" --out "$work/content" \
    --dem "$data/dem/N47E009.hgt" --dem-bbox 9.45,47.0,9.75,47.3 \
    --peaks "$data/peaks/liechtenstein_peaks_osm_2013-08-03.csv" --osm "$osm" \
    --vector-tiles "$data/vector-tiles/liechtenstein-omt/tiles" \
    --world "$source/tools/npm/world-atlas/node_modules/world-atlas/countries-50m.json"
# Vaduz lies in 11/1078/719, in the zoom-8 area 8/134/89; the world base map
# fills zooms 0-5.
python3 "$source/tools/tilebuild/check_content_tree.py" "$work/content" --base-map \
    --expect Dem:11/1078/719 --expect Dem:8/134/89 --expect Met:8/134/89 \
    --expect Amenity:8/134/89 --expect Ovt:14/8625/5753
# Every grill place and farm of the extract, one record each, where it is.
python3 "$source/tools/tilebuild/tests/osm_amenities.py" "$osm" >"$work/amenities.json"
python3 - "$source/tools/tilebuild" "$work/content" "$work/amenities.json" <<'PY' ||
import json, os, sys
sys.path.insert(0, sys.argv[1])
import check_content_tree as ct
want = json.load(open(sys.argv[3]))
have = []
folder = os.path.join(sys.argv[2], "app/earth/amenity/v11")
for name in sorted(os.listdir(folder)):
    archive = tuple(int(v) for v in ct.ARCHIVE_NAME.match(name).groups())
    for tile, (blob, version) in ct.check_archive(os.path.join(folder, name), "Amenity", archive,
                                                  0).items():
        have += ct.read_met(blob, tile, "%d/%d/%d" % tile)
print("amenity records: %d, the extract's: %d" % (len(have), len(want)))
assert len(want) > 20 and {w["type"] for w in want} == {99, 100}, want
assert len(have) == len(want), (len(have), len(want))
for w in want:
    # A tile-fraction position of zoom 8 is good to 3e-5 degrees.
    match = [h for h in have if h[4] == w["type"] and h[5] == w["name"] and
             abs(h[1] - w["lat"]) < 5e-5 and abs(h[2] - w["lon"]) < 5e-5]
    assert match, w
PY
    { echo "FAIL: the amenity tiles do not hold the extract's grill places and farms"; exit 1; }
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
