#!/usr/bin/env python3
"""Counts the pixels within 32 of a colour in the rectangle X0..X1, Y0..Y1 of
a PNG written by the headless driver. Passes when at least MIN are found, or
with --none when fewer than MIN are. Usage:
count_colour.py [--none] FILE X0 Y0 X1 Y1 RRGGBB MIN"""
import sys

from check_colour import rgba_rows


def main():
    args = sys.argv[1:]
    none = args[0] == '--none'
    if none:
        args = args[1:]
    path = args[0]
    x0, y0, x1, y1 = (int(v) for v in args[1:5])
    rgb = tuple(int(args[5][i:i + 2], 16) for i in (0, 2, 4))
    least = int(args[6])
    width, rows = rgba_rows(path)
    found = 0
    for y in range(max(y0, 0), min(y1 + 1, len(rows))):
        row = rows[y]
        for x in range(max(x0, 0), min(x1 + 1, width)):
            if all(abs(row[4 * x + i] - rgb[i]) <= 32 for i in range(3)):
                found += 1
    print(f'{found} pixels of #{args[5]} in {x0},{y0}..{x1},{y1} of {path}')
    sys.exit(0 if (found < least if none else found >= least) else 1)


if __name__ == '__main__':
    main()
