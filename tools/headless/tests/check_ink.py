#!/usr/bin/env python3
"""Counts the dark pixels (every channel below 120) of a PNG written by the
headless driver in the square of half side R around a point. Passes when
there are at least MIN. Usage: check_ink.py FILE X Y R MIN"""
import sys

from check_colour import rgba_rows


def main():
    path = sys.argv[1]
    cx, cy, radius, least = (int(v) for v in sys.argv[2:6])
    width, rows = rgba_rows(path)
    dark = 0
    for y in range(max(cy - radius, 0), min(cy + radius + 1, len(rows))):
        row = rows[y]
        for x in range(max(cx - radius, 0), min(cx + radius + 1, width)):
            if all(row[4 * x + i] < 120 for i in range(3)):
                dark += 1
    print(f'{dark} dark pixels within {radius} px of {cx},{cy}')
    sys.exit(0 if dark >= least else 1)


if __name__ == '__main__':
    main()
