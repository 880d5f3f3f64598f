#!/usr/bin/env python3
"""Checks that a panorama picture (8-bit RGBA PNG, as the headless driver and
the window write it) has its sky at the top. The sky is one smooth colour,
the terrain is shaded and textured: the upper band of the middle columns has
hardly a pixel that differs from its neighbours, the lower band has many,
and the upper band is lighter. Colour alone cannot tell them apart: in
daylight the lightest terrain takes the sky's very colour. A picture upside
down has its textured ground at the top. The buttons at both edges are left
out.
Usage: check_sky.py FILE"""
import sys

from check_colour import rgba_rows


def textured_share(rows, width, y0, y1):
    """The share of pixels whose grey differs from the one right or below."""
    count = textured = 0
    for y in range(y0, y1 - 1):
        row, below = rows[y], rows[y + 1]
        for x in range(width // 5, width * 4 // 5):
            grey = row[4 * x]
            count += 1
            textured += grey != row[4 * x + 4] or grey != below[4 * x]
    return textured / count


def mean_grey(rows, width, y0, y1):
    values = [sum(rows[y][4 * x:4 * x + 3]) / 3 for y in range(y0, y1)
              for x in range(width // 5, width * 4 // 5)]
    return sum(values) / len(values)


def main():
    path = sys.argv[1]
    width, rows = rgba_rows(path)
    height = len(rows)
    top, bottom = (0, max(height // 10, 2)), (height * 9 // 10, height)
    top_texture, bottom_texture = textured_share(rows, width, *top), textured_share(rows, width, *bottom)
    lighter = mean_grey(rows, width, *top) > mean_grey(rows, width, *bottom)
    print(f'{path}: {top_texture:.0%} of the top band textured, {bottom_texture:.0%} of the bottom band; '
          f'the top band lighter: {lighter}')
    if top_texture > 0.15 or bottom_texture < 2 * top_texture + 0.15 or not lighter:
        sys.exit(1)


if __name__ == '__main__':
    main()
