#!/usr/bin/python3
"""Triangulates the polygons of a ring file with python3-mapbox-earcut (the
C++ earcut core), as a reference for the map's triangulator. The file holds,
per polygon: ring count (u32), per ring its point count (u32), then the points
as int16 x, y pairs. The arrays are built before timing; the time covers the
earcut calls only (each crosses from Python into C++ once). Prints CPU
nanoseconds per round and the triangle count.   usage: earcut_reference.py ROUNDS FILE"""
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
    print((time.process_time_ns() - start) / rounds, triangles)


main()
