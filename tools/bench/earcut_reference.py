#!/usr/bin/python3
"""Triangulates the polygons of a ring file with python3-mapbox-earcut (the
C++ earcut core), as a reference for the map's triangulator. The file holds,
per polygon: ring count (u32), per ring its point count (u32), then the points
as int16 x, y pairs. The arrays are built before timing; the time covers the
earcut calls only, less the cost of crossing from Python into C++ once per
polygon, measured by as many calls on one triangle. Prints CPU nanoseconds per
round (crossing cost taken off), the triangle count, and the crossing cost.   usage: earcut_reference.py ROUNDS FILE"""
import struct
import sys
import time

import mapbox_earcut
import numpy as np


def polygons(path):
    data = open(path, "rb").read()
    at = 0
    result = []
    while at < len(data):
        (rings,) = struct.unpack_from("<I", data, at)
        at += 4
        counts = struct.unpack_from("<%dI" % rings, data, at)
        at += 4 * rings
        total = sum(counts)
        points = np.frombuffer(data, dtype="<i2", count=2 * total, offset=at).reshape(total, 2)
        at += 4 * total
        result.append((points.astype(np.int32), np.cumsum(counts).astype(np.uint32)))
    return result


def main():
    rounds = int(sys.argv[1])
    shapes = polygons(sys.argv[2])
    triangles = 0
    start = time.process_time_ns()
    for _ in range(rounds):
        triangles = 0
        for points, ends in shapes:
            triangles += len(mapbox_earcut.triangulate_int32(points, ends)) // 3
    total = (time.process_time_ns() - start) / rounds
    triangle = np.array([[0, 0], [1, 0], [0, 1]], dtype=np.int32)
    triangle_end = np.array([3], dtype=np.uint32)
    start = time.process_time_ns()
    for _ in range(rounds):
        for _ in shapes:
            mapbox_earcut.triangulate_int32(triangle, triangle_end)
    crossing = (time.process_time_ns() - start) / rounds
    print(total - crossing, triangles, crossing)


main()
