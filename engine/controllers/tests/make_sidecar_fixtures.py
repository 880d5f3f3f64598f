#!/usr/bin/env python3
"""Writes the sidecar fixtures the controller tests compare against.

The writer's files must be byte for byte what Python's json.dumps gives with
sorted keys and compact separators, floats widened through single precision
first. The reader cases are files as another tool would write them (spaces,
any key order, odd types). Run it from anywhere; it rewrites fixtures/sidecar.
"""
import json
import os
import random
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "sidecar")


def f32(x):
    """The double a single-precision float widens to."""
    return struct.unpack("f", struct.pack("f", x))[0]


def dumps(obj):
    return json.dumps(obj, sort_keys=True, separators=(",", ":"))


def write(name, text):
    with open(os.path.join(HERE, name), "w", encoding="utf-8", newline="") as out:
        out.write(text)


# ---- writer fixtures: what the C++ writer must reproduce ------------------------------------
written = {
    "written_full.json": {
        "vp": {"wgs": {"lat": 47.13507, "lng": 9.52093}, "elev": f32(2471.5), "off": f32(12.3),
               "acc": f32(4.5), "src": 1, "gpsalt": f32(2480.25), "vacc": f32(3.0),
               "name": "Säntis \\ Gipfel/Nord 😀"},
        "datetime": "2024-05-01T06:07:08Z",
        "camera": {"azi": f32(12.3), "alt": f32(-1.75), "fovx": f32(45.0), "zoom": f32(1.0),
                   "horzrot": f32(0.1)},
        "visibility": {"range": 50000, "minimalelevation": 1200, "hiddenpois": [3, 1, 2]},
        "corrections": {"azi": f32(13.7), "alt": f32(-2.2), "fovx": f32(61.3),
                        "horzrot": f32(-4.5), "elevoff": f32(1e-5),
                        "coords": {"lat": -33.91234, "lng": 18.42}},
    },
    "written_unnamed.json": {
        "vp": {"wgs": {"lat": 46.5, "lng": 7.9}, "elev": f32(0.0), "off": f32(2.0), "src": 0,
               "name": ""},
        "camera": {"azi": f32(0.0), "alt": f32(0.0), "fovx": f32(45.0), "zoom": f32(1.0),
                   "horzrot": f32(0.0)},
        "visibility": {"range": 312474, "minimalelevation": 0, "hiddenpois": []},
    },
    "written_invalid_position.json": {
        "vp": {"elev": f32(1e16), "off": f32(2.0), "src": 4, "name": "tab\tand\u007fdel"},
        "camera": {"azi": f32(359.99), "alt": f32(1e-4), "fovx": f32(110.0), "zoom": f32(0.2),
                   "horzrot": f32(-15.0)},
        "visibility": {"range": 1000, "minimalelevation": -5, "hiddenpois": [2147483647]},
    },
}
for name, obj in written.items():
    write(name, dumps(obj))

# ---- reader fixtures: files other tools may hold ---------------------------------------------
VP = {"wgs": {"lat": 46.5, "lng": 7.9}, "elev": 1000, "off": 2, "src": 0, "name": "Place"}
reader = {
    "read_minimal": {"vp": VP, "camera": {}},
    "read_range_fraction": {"vp": VP, "camera": {}, "visibility": {"range": 5000.9}},
    "read_range_null": {"vp": VP, "camera": {}, "visibility": {"range": None}},
    "read_hidden_null": {"vp": VP, "camera": {}, "visibility": {"hiddenpois": None}},
    "read_hidden_single": {"vp": VP, "camera": {}, "visibility": {"hiddenpois": 7.9}},
    "read_hidden_mixed": {"vp": VP, "camera": {}, "visibility": {"hiddenpois": [1.9, True, -2.5]}},
    "read_hidden_text": {"vp": VP, "camera": {}, "visibility": {"hiddenpois": ["a"]}},
    "read_camera_text": {"vp": VP, "camera": {"azi": "10"}},
    "read_camera_null": {"vp": VP, "camera": {"azi": None}},
    "read_camera_true": {"vp": VP, "camera": {"azi": True}},
    "read_camera_not_object": {"vp": VP, "camera": [1, 2]},
    "read_datetime_null": {"vp": VP, "camera": {}, "datetime": None},
    "read_datetime_debug_form": {"vp": VP, "camera": {}, "datetime": "01-05-2024 06:07:08"},
    "read_datetime_iso": {"vp": VP, "camera": {}, "datetime": "2024-01-31T22:30:00Z"},
    "read_corrections_lat91": {"vp": VP, "camera": {},
                               "corrections": {"azi": 5, "coords": {"lat": 91, "lng": 8}}},
    "read_corrections_no_coords": {"vp": VP, "camera": {}, "corrections": {"azi": 5}},
    "read_corrections_valid": {"vp": VP, "camera": {},
                               "corrections": {"azi": 5, "elevoff": 0.5,
                                               "coords": {"lat": 46.6, "lng": 8.1}}},
    "read_vp_lat86": {"vp": {"wgs": {"lat": 86, "lng": 8}, "name": "North"}, "camera": {}},
    "read_vp_strings": {"vp": {"wgs": {"lat": "46.5", "lng": "7.9"}}, "camera": {}},
    "read_vp_bad_type": {"vp": {"wgs": {"lat": 46.5, "lng": 7.9}, "elev": "high"}, "camera": {}},
    "read_no_vp": {"camera": {}},
    "read_no_camera": {"vp": VP},
    "read_top_array": [VP],
    "read_empty_object": {},
}
for name, obj in reader.items():
    # Pretty, unsorted: readers must not depend on layout or member order.
    write(name + ".json", json.dumps(obj, indent=2, ensure_ascii=False))

# ---- floats: single-precision values and Python's text of their double -----------------------
rng = random.Random(24)
values = [0.0, -0.0, 1.0, 45.0, 12.3, 0.1, 1e-4, 1e-5, 1e15, 1e16, 3.4028234663852886e38,
          1.401298464324817e-45, 312474.5625, -0.2617994, 16777216.0, 123456789.0]
for _ in range(3000):
    bits = rng.getrandbits(32)
    x = struct.unpack("f", struct.pack("I", bits))[0]
    if x == x and abs(x) != float("inf"):
        values.append(x)
for _ in range(1000):
    values.append(rng.uniform(-400000, 400000))
with open(os.path.join(HERE, "floats.txt"), "w") as out:
    for x in values:
        w = f32(x)
        out.write("%08x %s\n" % (struct.unpack("I", struct.pack("f", w))[0], json.dumps(w)))
