#!/usr/bin/env python3
"""Counts the pixels that differ (by more than 48 in some channel, or by more
than N with --by N: a pale tint) between two PNGs written by the headless
driver, in the rectangle X0..X1, Y0..Y1 (pixels, inclusive). Passes when at
least MIN differ, or with --same when at most MIN do.
Usage: check_change.py [--same] [--by N] A B X0 Y0 X1 Y1 MIN"""
import sys

from check_colour import rgba_rows


def main():
    args = sys.argv[1:]
    same = args[0] == '--same'
    if same:
        args = args[1:]
    by = 48
    if args[0] == '--by':
        by = int(args[1])
        args = args[2:]
    a, b = args[0], args[1]
    x0, y0, x1, y1, limit = (int(v) for v in args[2:7])
    width, rows_a = rgba_rows(a)
    width_b, rows_b = rgba_rows(b)
    if width != width_b or len(rows_a) != len(rows_b):
        sys.exit(f'{a} and {b} differ in size')
    changed = 0
    for y in range(max(y0, 0), min(y1 + 1, len(rows_a))):
        ra, rb = rows_a[y], rows_b[y]
        for x in range(max(x0, 0), min(x1 + 1, width)):
            if any(abs(ra[4 * x + i] - rb[4 * x + i]) > by for i in range(3)):
                changed += 1
    print(f'{changed} pixels differ in {x0},{y0}..{x1},{y1} between {a} and {b}')
    sys.exit(0 if (changed <= limit if same else changed >= limit) else 1)


if __name__ == '__main__':
    main()
