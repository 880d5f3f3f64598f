#!/usr/bin/env python3
"""Checks a label report of orvanta-headless (--labels) from outside the engine.

Every visible peak label must stand on its summit as the terrain shows it
(the highest grid point the visibility pass found at the listed summit):
the anchor lies within 2 px of that point projected here through the
camera's view-projection matrix, lowered by the earth's curvature less
refraction over its distance (radius 6371 km, refraction coefficient 1/6).
How far the listed summit (position and height of the peak list) lies from
the anchor is printed beside it. And no two label texts may overlap
(separating-axis test on their rectangles).

Usage: check_labels.py REPORT EXPECTED_NAME [EXPECTED_NAME ...]
"""
import itertools
import json
import math
import sys

EARTH_RADIUS = 6371000.0
REFRACTION = 1.0 / 6.0
TOLERANCE_PX = 2.0


def project(matrix, point):
    """Column-major 4x4 matrix times (x, y, z, 1): device x and y, or None behind."""
    x, y, z = point
    row = lambda r: matrix[r] * x + matrix[4 + r] * y + matrix[8 + r] * z + matrix[12 + r]
    w = row(3)
    if w <= 0.0:
        return None
    return row(0) / w, row(1) / w


def pixel(report, south, east, elevation):
    """Screen point (row, column) of a terrain point, or None behind the camera."""
    eye = report["eye"]
    distance = math.hypot(east - eye[0], south - eye[2])
    drop = distance * distance * (1.0 - REFRACTION) / (2.0 * EARTH_RADIUS)
    device = project(report["matrix"], (east, elevation - drop, south))
    if device is None:
        return None
    # Rows from the top edge, columns from the left.
    return ((1.0 - device[1]) * report["height"] / 2.0,
            (device[0] + 1.0) * report["width"] / 2.0)


def overlap(a, b):
    """Whether two convex polygons share more than an edge."""
    for polygon in (a, b):
        for (p, q) in zip(polygon, polygon[1:] + polygon[:1]):
            normal = (q[1] - p[1], p[0] - q[0])
            dot = lambda v: v[0] * normal[0] + v[1] * normal[1]
            sa = [dot(v) for v in a]
            sb = [dot(v) for v in b]
            if max(sa) <= min(sb) + 1e-3 or max(sb) <= min(sa) + 1e-3:
                return False
    return True


def main():
    report = json.load(open(sys.argv[1]))
    expected = sys.argv[2:]
    labels = report["labels"]
    faults = []
    names = [label["name"] for label in labels]
    for name in expected:
        if name not in names:
            faults.append(f"no label for {name} (labels: {names})")
    for label in labels:
        summit = pixel(report, *label["visible"])
        listed = pixel(report, label["south"], label["east"], label["elevation"])
        if summit is None or listed is None:
            faults.append(f"{label['name']}: summit behind the camera")
            continue
        anchor = label["anchor"]
        off = math.hypot(anchor[0] - summit[0], anchor[1] - summit[1])
        print(f"{label['name']}: anchor {anchor[0]:.1f},{anchor[1]:.1f} "
              f"summit {summit[0]:.1f},{summit[1]:.1f} ({off:.2f} px; listed summit "
              f"{math.hypot(anchor[0] - listed[0], anchor[1] - listed[1]):.2f} px)")
        if off > TOLERANCE_PX:
            faults.append(f"{label['name']}: anchor {off:.2f} px from its summit")
    for a, b in itertools.combinations(labels, 2):
        if overlap(a["text"], b["text"]):
            faults.append(f"labels {a['name']} and {b['name']} overlap")
    for fault in faults:
        print("FAIL:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
