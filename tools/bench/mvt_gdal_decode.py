#!/usr/bin/python3
"""Decodes vector tiles with GDAL's MVT driver, as a reference for the map's own
decoder: every layer, feature, attribute and geometry of each tile file given.
Prints the process CPU nanoseconds the decoding took (opening included) and
the feature count.   usage: mvt_gdal_decode.py ROUNDS TILE.pbf..."""
import sys
import time

from osgeo import gdal, ogr

gdal.UseExceptions()
# Geometry as stored, buffer included.
OPTIONS = ["CLIP=NO"]


def decode(path):
    count = 0
    source = gdal.OpenEx(path, gdal.OF_VECTOR, allowed_drivers=["MVT"], open_options=OPTIONS)
    for i in range(source.GetLayerCount()):
        layer = source.GetLayer(i)
        for feature in layer:
            feature.items()
            geometry = feature.GetGeometryRef()
            if geometry is not None:
                geometry.ExportToWkb()
            count += 1
    return count


def main():
    rounds = int(sys.argv[1])
    paths = sys.argv[2:]
    decode(paths[0])  # load the driver before timing
    start = time.process_time_ns()
    features = 0
    for _ in range(rounds):
        for path in paths:
            features += decode(path)
    print((time.process_time_ns() - start) / rounds, features // rounds)


main()
