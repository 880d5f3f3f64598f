#!/usr/bin/python3
"""Reads an exported GPX, KML or GeoJSON file with readers nobody on the
project wrote (xmllint, ogrinfo, gpsbabel, gpxpy, python's json) and
compares names and coordinates with the expected features.

usage: check_export.py gpx|kml|geojson FILE EXPECTED.json
EXPECTED holds [{"name": ..., "lat": ..., "lon": ...}, ...]; XML formats
cannot carry control bytes, so their expected names drop them. GPX files
are validated against the GPX 1.1 schema in data/ beside this script;
longitudes 180 and -180 name the same meridian.
Prints the problems found and exits 1 when there are any."""

import json
import os
import re
import subprocess
import sys

fmt, path, expected_path = sys.argv[1:4]
expected = json.load(open(expected_path, encoding="utf-8"))
problems = []


def xml_name(text):
    return "".join(c for c in text if ord(c) >= 0x20 or c in "\t\n\r")


def want_name(feature):
    return feature["name"] if fmt == "geojson" else xml_name(feature["name"])


def compare(reader, found, tolerance):
    if len(found) != len(expected):
        problems.append(f"{reader}: {len(found)} features, expected {len(expected)}")
        return
    wanted = sorted((want_name(f), f["lat"], f["lon"]) for f in expected)
    for (name, lat, lon), (wname, wlat, wlon) in zip(sorted(found), wanted):
        if name != wname:
            problems.append(f"{reader}: name {name!r}, expected {wname!r}")
        dlon = abs(lon - wlon)
        dlon = min(dlon, abs(dlon - 360.0))
        if abs(lat - wlat) > tolerance or dlon > tolerance:
            problems.append(f"{reader}: {name!r} at {lat},{lon}, expected {wlat},{wlon}")


def run(command):
    result = subprocess.run(command, capture_output=True, text=True, encoding="utf-8")
    if result.returncode != 0:
        problems.append(f"{command[0]} failed: {result.stderr.strip()}")
    return result.stdout


if fmt == "kml":
    run(["xmllint", "--noout", path])
if fmt == "gpx":
    schema = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "gpx-1.1.xsd")
    run(["xmllint", "--noout", "--schema", schema, path])

# OGR: one block per feature with its fields and its point.
ogr = run(["ogrinfo", "-ro", "-al", "-q", path])
found, name = [], None
for line in ogr.splitlines():
    m = re.match(r"^\s+(?:name|Name) \(String\) = (.*)$", line)
    if m:
        name = m.group(1)
    m = re.search(r"POINT\s*(?:Z\s*)?\(([-+\d.eE]+) ([-+\d.eE]+)", line)
    if m:
        found.append((name, float(m.group(2)), float(m.group(1))))
        name = None
compare("ogrinfo", found, 1e-7)

# gpsbabel, converted to GeoJSON.
babel_format = {"gpx": "gpx", "kml": "kml", "geojson": "geojson"}[fmt]
out = run(["gpsbabel", "-i", babel_format, "-f", path, "-o", "geojson", "-F", "-"])
if out:
    data = json.loads(out)
    compare("gpsbabel",
            [(f["properties"].get("name", ""), f["geometry"]["coordinates"][1],
              f["geometry"]["coordinates"][0]) for f in data["features"]], 1e-6)

if fmt == "gpx":
    import gpxpy
    gpx = gpxpy.parse(open(path, encoding="utf-8"))
    compare("gpxpy", [(w.name or "", w.latitude, w.longitude) for w in gpx.waypoints], 1e-7)

if fmt == "geojson":
    data = json.load(open(path, encoding="utf-8"))
    points = []
    for feature in data["features"]:
        geometry = feature["geometry"]
        if geometry["type"] == "Point":
            lon, lat = geometry["coordinates"]
            points.append((feature["properties"]["name"], lat, lon))
        elif geometry["type"] == "Polygon":
            for i, ring in enumerate(geometry["coordinates"]):
                area = sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(ring, ring[1:] + ring[:1]))
                if (area > 0) != (i == 0):
                    problems.append(f"json: ring {i} breaks the right-hand rule (area {area})")
    compare("json", points, 1e-9)

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
