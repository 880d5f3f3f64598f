#!/usr/bin/env bash
# Remakes the fuzz seed corpora (<library>/fuzz/seeds/<harness>/) from the real
# data in ../shared/data with the project's own tools: orvanta-tilebuild for
# tiles, archives and containers, the engine's own texts for viewpoints and
# settings, the expression conformance tests for expressions, geo-tz's
# boundaries (installed by scripts/setup) through the time-zone exporter and
# encoder for small time-zone databases.
# The smaller inputs (atlases, texts, photos, status, databases) come from
# make_input_seeds.py.
#   tools/fuzz/make_seeds.sh      (after scripts/build orvanta-tilebuild tzdb_encoder sprite_atlases)
set -euo pipefail
cd "$(dirname "$0")/../.."
shared=../shared/data
build=build/default
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tools/tilebuild/orvanta-tilebuild" --out "$work/content" --stores "$work/app" \
  --dem "$shared/dem/N47E009.hgt" --dem-bbox 9.5,47.1,9.56,47.16 --dem-zooms 8-9 \
  --region LI-10 --peaks "$shared/peaks/liechtenstein_peaks_osm_2013-08-03.csv" \
  --vector-tiles "$shared/vector-tiles/liechtenstein-omt/tiles" --ovt-max-zoom 7 >/dev/null

python3 - "$work" "$shared" <<'PY'
import glob, json, os, shutil, sqlite3, sys
sys.path.insert(0, "tools/fuzz")
from seed_folders import put, seed_folder
work, shared = sys.argv[1], sys.argv[2]

def seeds(library, harness):
    return seed_folder(f"engine/{library}", harness)

# Tiles as stored: the smallest few of each kind.
stores = f"{work}/app/ovtiles"
for kind, library, harness in [("dem", "data", "elevation_tile"), ("met", "data", "metadata_tile"),
                               ("ovt", "data", "map_tile_payload")]:
    folder = seeds(library, harness)
    db = sqlite3.connect(f"{stores}/{kind}.tiles")
    # Elevation tiles are large (a LERC raster each): one is enough.
    limit = 1 if kind == "dem" else 3
    rows = db.execute("SELECT z, x, y, data FROM tiles ORDER BY LENGTH(data) LIMIT ?",
                      (limit,)).fetchall()
    for z, x, y, blob in rows:
        put(folder, f"{kind}-{z}-{x}-{y}.bin", bytes(blob))
    # A container of one tile of the kind, for the container harness.
    small = f"{work}/{kind}-one.tiles"
    shutil.copy(f"{stores}/{kind}.tiles", small)
    one = sqlite3.connect(small)
    one.execute("DELETE FROM tiles WHERE hash NOT IN (SELECT hash FROM tiles ORDER BY LENGTH(data) LIMIT 1)")
    one.commit()
    one.execute("VACUUM")
    one.close()

folder = seeds("data", "tile_container")
for kind in ("dem", "met", "ovt"):
    shutil.copy(f"{work}/{kind}-one.tiles", f"{folder}/{kind}-one.tiles")

# Whole archives, the smallest of each kind.
folder = seeds("data", "tile_archive")
for kind in ("meta", "ovt"):  # elevation archives are too large for seeds
    archives = sorted(glob.glob(f"{work}/content/app/earth/{kind}/*/*.ovtiles"), key=os.path.getsize)
    if archives:
        shutil.copy(archives[0], f"{folder}/{kind}-{os.path.basename(archives[0])}")

# zstd frames: the payloads of the map tiles (after their 20-byte header).
folder = seeds("core", "zstd_frame")
for path in sorted(glob.glob("engine/data/fuzz/seeds/map_tile_payload/*"))[:3]:
    put(folder, os.path.basename(path), open(path, "rb").read()[20:])

folder = seeds("core", "viewpoint")
put(folder, "matterhorn.json", '{"acc":5.0,"elev":4478.5,"name":"Matterhorn","off":3.0,"src":6,'
                               '"wgs":{"lat":45.9764,"lng":7.65861}}')
put(folder, "unnamed.json", '{"name":"","wgs":{"lat":47.0,"lng":8.0}}')
put(folder, "link.txt", "lat=47.35081&lng=-8.49082&ele=1234&off=3&name=Z%C3%BCrich%20See")
put(folder, "short.txt", "?lat=46.5&lng=7.9")

folder = seeds("core", "json_settings")
put(folder, "debugconfig.json", '{"#debug#":true,"cpuload":false,"mapsource":"None",'
                                '"travelspeed":1.100000023841858}\n')
put(folder, "empty.json", "{}\n")

folder = seeds("core", "photo_exif")
for path in sorted(glob.glob(f"{shared}/exif/**/*.jpg", recursive=True), key=os.path.getsize)[:4]:
    shutil.copy(path, f"{folder}/{os.path.basename(path)}")

folder = seeds("map", "expression")
tests = sorted(glob.glob(f"{shared}/conformance/style-expressions/tests/*/*/test.json"))
for path in tests:
    group = path.split("/")[-3]
    if group in ("within", "distance", "match", "case", "interpolate", "let", "coalesce", "get",
                 "format", "number-format", "step", "in", "index-of", "slice", "literal"):
        expression = json.load(open(path)).get("expression")
        if expression is not None:
            put(folder, f"{group}-{path.split('/')[-2]}.json", json.dumps(expression))
PY

folder=engine/astro/fuzz/seeds/timezone_database
rm -rf "$folder"
node tools/tzdb/geo_tz_export.js 24 "$work/boundaries.gtzx" "$PWD/tools/npm/geo-tz/node_modules"
python3 tools/fuzz/timezone_seeds.py "$work/boundaries.gtzx" "$shared/timezones/tz_reference_points.csv" \
  "$build/tools/tzdb/tzdb_encoder" "$folder"
python3 tools/fuzz/make_input_seeds.py "$shared" "$build"
du -sh engine/*/fuzz/seeds app/*/fuzz/seeds
