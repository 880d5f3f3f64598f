#!/usr/bin/env python3
"""Exact Euclidean distance transform of binary glyphs, the independent
reference for the glyph distance-field tests.

Input file: blocks of a line "W H" followed by H rows of W characters,
'#' for a glyph pixel and '.' for background. Output file: for each block
the line "W H", then H rows of outer distances (each pixel to the nearest
glyph pixel) and H rows of inner distances (each pixel to the nearest
background pixel).
"""
import sys

import numpy as np
from scipy.ndimage import distance_transform_edt


def read_blocks(path):
    with open(path) as f:
        lines = [line.rstrip("\n") for line in f if line.strip()]
    i = 0
    while i < len(lines):
        w, h = map(int, lines[i].split())
        rows = lines[i + 1:i + 1 + h]
        yield np.array([[c == "#" for c in row[:w]] for row in rows], dtype=bool)
        i += 1 + h


def main(src, dst):
    with open(dst, "w") as out:
        for glyph in read_blocks(src):
            h, w = glyph.shape
            out.write(f"{w} {h}\n")
            # distance_transform_edt measures from non-zero pixels to the
            # nearest zero pixel.
            for field in (distance_transform_edt(~glyph), distance_transform_edt(glyph)):
                for row in field:
                    out.write(" ".join(repr(float(v)) for v in row) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
