#!/usr/bin/env python3
"""Small time-zone databases for the time-zone fuzz harness.

The whole database is megabytes; a seed holds only the boundary cells around
a few reference points (from the shared time-zone reference list) and around
the places the harness looks up. The cells are cut out of the boundary stream
that tools/tzdb/geo_tz_export.js writes and encoded by the project's own
tzdb_encoder, in both ring encodings.

Usage: timezone_seeds.py STREAM REFERENCE_CSV TZDB_ENCODER OUT_FOLDER
"""
import csv
import os
import struct
import subprocess
import sys
import tempfile

# Reference points whose cells hold a zone border, by their label in the CSV.
REFERENCE_LABELS = ["Matterhorn", "Vaduz", "Everest"]
# Places the harness looks up: a city, the open sea off Africa whose first ring
# step was once written as the escape code.
HARNESS_PLACES = {"zurich": (47.37, 8.54), "gulf-of-guinea": (1.157, -0.761)}


def read_cells(data):
    """Yields (kind, box, record bytes) for every cell record of the stream."""
    if data[:4] != b"GTZX":
        raise SystemExit("timezone_seeds: not a boundary stream")
    position = 5

    def take(n):
        nonlocal position
        chunk = data[position:position + n]
        if len(chunk) != n:
            raise SystemExit("timezone_seeds: boundary stream truncated")
        position += n
        return chunk

    def name():
        (n,) = struct.unpack("<H", take(2))
        take(n)

    while position < len(data):
        start = position
        kind = take(1)[0]
        box = struct.unpack("<4i", take(16))
        if kind == 1:
            (count,) = struct.unpack("<H", take(2))
            for _ in range(count):
                name()
        elif kind == 2:
            (count,) = struct.unpack("<I", take(4))
            for _ in range(count):
                name()
                (rings,) = struct.unpack("<I", take(4))
                for _ in range(rings):
                    (n,) = struct.unpack("<I", take(4))
                    take(8 * n)
        elif kind != 3:
            raise SystemExit("timezone_seeds: unknown cell kind")
        yield kind, box, data[start:position]


def main():
    stream, reference, encoder, out = sys.argv[1:5]
    data = open(stream, "rb").read()
    precision = data[4]
    scale = 2 ** (precision - 1)
    places = dict(HARNESS_PLACES)
    with open(reference, newline="") as f:
        for row in csv.DictReader(f):
            label = row["label"]
            if label in REFERENCE_LABELS:
                places.setdefault(label.lower(), (float(row["lat"]), float(row["lon"])))
    # Fixed point as the exporter writes it (truncated toward zero).
    points = {key: (int(lat / 90 * scale), int(lon / 180 * scale))
              for key, (lat, lon) in places.items()}
    cells = {key: b"" for key in points}
    for kind, (south, west, north, east), record in read_cells(data):
        for key, (lat, lon) in points.items():
            if south <= lat < north and west <= lon < east:
                cells[key] += record
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for key, records in sorted(cells.items()):
            if not records:
                raise SystemExit(f"timezone_seeds: no cell holds {key}")
            part = os.path.join(work, key + ".gtzx")
            with open(part, "wb") as f:
                f.write(b"GTZX" + bytes([precision]) + records)
            for version in ("0", "1"):
                target = os.path.join(out, f"{key}-v{version}.bin")
                subprocess.run([encoder, "--version", version, part, target], check=True,
                               stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
