#!/usr/bin/env python3
"""The grill places and farms of an OSM extract, read with Debian's
osmium-tool and not with the tile builder: the tag mapping the README
documents, nodes at their place and ways at the mean of their nodes (a
closed way's first node once). Prints one JSON list of
{"type", "lat", "lon", "name"}.

    osm_amenities.py EXTRACT.osm.pbf
"""

import json
import subprocess
import sys
import tempfile

GRILL, FARM = 99, 100
MAPPING = {
    ("amenity", "bbq"): GRILL, ("leisure", "firepit"): GRILL, ("fireplace", "yes"): GRILL,
    ("building", "farm"): FARM, ("building", "farm_auxiliary"): FARM, ("building", "barn"): FARM,
    ("building", "cowshed"): FARM, ("building", "stable"): FARM,
    ("landuse", "farmyard"): FARM, ("place", "farm"): FARM,
}


def opl_unescape(text):
    """OPL writes %, commas, equals signs, blanks and other characters as
    %<hex>%."""
    out, i = [], 0
    while i < len(text):
        if text[i] == "%":
            end = text.index("%", i + 1)
            out.append(chr(int(text[i + 1:end], 16)))
            i = end + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def amenities(extract):
    filters = ["nw/%s=%s" % kv for kv in MAPPING]
    with tempfile.TemporaryDirectory() as scratch:
        filtered = scratch + "/filtered.osm.pbf"
        subprocess.run(["osmium", "tags-filter", "-O", "-o", filtered, extract] + filters,
                       check=True, capture_output=True)
        # Ways with the places of their nodes, as text.
        opl = subprocess.run(["osmium", "add-locations-to-ways", "--ignore-missing-nodes",
                              "-f", "opl", "-o", "-", filtered], check=True,
                             capture_output=True, text=True).stdout
    found = []
    for line in opl.splitlines():
        fields = {f[0]: f[1:] for f in line.split(" ") if f}
        tags = {}
        for tag in fields.get("T", "").split(","):
            if "=" in tag:
                key, value = tag.split("=", 1)
                tags[opl_unescape(key)] = opl_unescape(value)
        kind = next((MAPPING[(k, v)] for k, v in MAPPING if tags.get(k) == v), None)
        if kind is None:
            continue
        if line.startswith("n"):
            places = [(float(fields["y"]), float(fields["x"]))]
        elif line.startswith("w"):
            nodes = fields.get("N", "").split(",")
            if len(nodes) > 1 and nodes[0].split("x")[0] == nodes[-1].split("x")[0]:
                nodes = nodes[:-1]
            places = []
            for node in nodes:
                if "x" in node and "y" in node:
                    x, y = node.split("x")[1].split("y")
                    places.append((float(y), float(x)))
        else:
            continue
        if places:
            found.append({"type": kind, "lat": sum(p[0] for p in places) / len(places),
                          "lon": sum(p[1] for p in places) / len(places),
                          "name": tags.get("name", "")})
    return found


if __name__ == "__main__":
    json.dump(amenities(sys.argv[1]), sys.stdout, indent=1, ensure_ascii=False)
    print()
