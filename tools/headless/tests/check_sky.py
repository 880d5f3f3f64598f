#!/usr/bin/env python3
"""Checks that a panorama picture (8-bit RGBA PNG, as the headless driver and
the window write it) has its sky at the top: the upper band of the middle
columns is mostly one even colour (the sky), the lower band hardly has it,
and the sky is lighter than what the lower band shows. A picture upside
down has its ground at the top. The buttons at both edges are left out.
Usage: check_sky.py FILE"""
import sys
from collections import Counter

from check_colour import rgba_rows


def band(rows, width, y0, y1):
    return [tuple(rows[y][4 * x:4 * x + 3]) for y in range(y0, y1)
            for x in range(width // 5, width * 4 // 5, 2)]


def near(pixel, colour, tolerance=3):
    return all(abs(pixel[i] - colour[i]) <= tolerance for i in range(3))


def main():
    path = sys.argv[1]
    width, rows = rgba_rows(path)
    height = len(rows)
    top, bottom = band(rows, width, 0, max(height // 10, 1)), band(rows, width, height * 9 // 10, height)
    sky = Counter(band(rows, width, 0, 1)).most_common(1)[0][0]
    top_share = sum(near(p, sky) for p in top) / len(top)
    bottom_share = sum(near(p, sky) for p in bottom) / len(bottom)
    lighter = sum(sky) / 3 > sum(sum(p) for p in bottom) / (3 * len(bottom))
    print(f'{path}: sky #{sky[0]:02X}{sky[1]:02X}{sky[2]:02X} in {top_share:.0%} of the top band, '
          f'{bottom_share:.0%} of the bottom band; lighter than the bottom band: {lighter}')
    if top_share < 0.5 or bottom_share > 0.2 or not lighter:
        sys.exit(1)


if __name__ == '__main__':
    main()
