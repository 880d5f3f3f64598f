#!/usr/bin/env python3
"""Checks that each quadrant of a PNG (8-bit RGBA, as the headless driver
writes it) is mostly its expected colour: a picture shown upright, neither
turned nor mirrored. Usage: check_quadrants.py FILE TL TR BL BR (RRGGBB each)"""
import sys

from check_colour import rgba_rows


def share_near(width, rows, x0, x1, y0, y1, rgb, tolerance=40):
    near = total = 0
    for row in rows[y0:y1]:
        for x in range(x0, x1):
            total += 1
            if all(abs(row[4 * x + i] - rgb[i]) <= tolerance for i in range(3)):
                near += 1
    return near / max(total, 1)


def main():
    path, colours = sys.argv[1], sys.argv[2:6]
    width, rows = rgba_rows(path)
    height = len(rows)
    # The middles of the quadrants, away from the edges where they meet.
    boxes = {'top left': (width // 16, width * 7 // 16, height // 16, height * 7 // 16),
             'top right': (width * 9 // 16, width * 15 // 16, height // 16, height * 7 // 16),
             'bottom left': (width // 16, width * 7 // 16, height * 9 // 16, height * 15 // 16),
             'bottom right': (width * 9 // 16, width * 15 // 16, height * 9 // 16, height * 15 // 16)}
    ok = True
    for (name, box), colour in zip(boxes.items(), colours):
        rgb = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
        share = share_near(width, rows, *box, rgb)
        print(f'{name}: {share:.0%} near #{colour}')
        # Terrain lines and labels cover part of the picture.
        ok = ok and share >= 0.5
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()
