#!/usr/bin/env python3
"""Checks of the panorama's corner controls on a screenshot of the window in
the dark theme (light icons on dark discs), at a density of 1 (button cells
of 60 pixels in the corners).

  controls_probe.py discs SHOT    the menu (or camera), settings and GPS discs end inside
                                  the window: the disc's radius (where its flat
                                  colour stops, at its shadow or the panorama,
                                  the nearest of the four ways from the icon)
                                  is no larger than the room to the nearest edge
  controls_probe.py heading SHOT  under the compass, the heading's text and
                                  the icon below it are apart: a row without
                                  ink between them

Exit 0 when the check holds, 1 with the reason otherwise.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', '..', 'tools', 'headless', 'tests'))
from check_colour import rgba_rows  # noqa: E402

CELL = 60
STEP = 50  # from one button of a column to the next
INK = 160  # an icon's or a text's light pixel


def grey(rows, x, y):
    row = rows[y]
    return sum(row[4 * x:4 * x + 3]) / 3


def icon_centre(rows, x0, y0):
    """The centre of the light icon pixels in the cell at (x0, y0)."""
    xs, ys = [], []
    for y in range(y0 + 10, y0 + CELL - 10):
        for x in range(x0 + 10, x0 + CELL - 10):
            if grey(rows, x, y) > INK:
                xs.append(x)
                ys.append(y)
    if len(xs) < 20:
        return None
    return round((min(xs) + max(xs)) / 2), round((min(ys) + max(ys)) / 2)


def disc_reach(rows, width, height, cx, cy, dx, dy):
    """How far from the centre the disc's flat colour reaches in the
    direction (dx, dy), or None when it runs to the window's edge."""
    start = 20  # beyond the icon
    colour = grey(rows, cx + dx * start, cy + dy * start)
    distance = start
    while 0 <= cx + dx * distance < width and 0 <= cy + dy * distance < height:
        if abs(grey(rows, cx + dx * distance, cy + dy * distance) - colour) > 3:
            return distance
        distance += 1
    return None


def disc_radius(rows, width, height, cx, cy):
    """The disc's radius: the shortest of its reaches. Where the panorama
    behind it happens to have the disc's colour, a reach runs on past the
    disc (or to the window's edge); the disc itself ends in every direction
    at the same distance, so the shortest reach is its edge. None when it
    runs to the edge in all four directions."""
    reaches = [disc_reach(rows, width, height, cx, cy, dx, dy)
               for dx, dy in ((0, 1), (0, -1), (1, 0), (-1, 0))]
    reaches = [r for r in reaches if r is not None]
    return min(reaches) if reaches else None


def discs(shot):
    return discs_in(*rgba_rows(shot))


def discs_in(width, rows):
    height = len(rows)
    # On a tall window the camera button stands under the menu, their discs
    # touching: the lower one's disc is the one measured downwards.
    top_left = ('camera', (0, STEP)) if icon_centre(rows, 0, STEP) else ('menu', (0, 0))
    corners = dict([top_left, ('settings', (0, height - CELL)), ('gps', (width - CELL, height - CELL))])
    failures = []
    for name, (x0, y0) in corners.items():
        centre = icon_centre(rows, x0, y0)
        if not centre:
            failures.append(f'{name}: no icon in its corner cell')
            continue
        cx, cy = centre
        radius = disc_radius(rows, width, height, cx, cy)
        room = min(cx, cy, width - 1 - cx, height - 1 - cy)
        print(f'{name}: icon at {cx},{cy}, disc of radius {radius} px, {room} px to the nearest edge')
        if radius is None:
            failures.append(f'{name}: its disc runs over the window\'s edges')
        elif radius > room + 2:
            failures.append(f'{name}: its disc ({radius} px) is wider than its room ({room} px): cut at the edge')
    if failures:
        print('; '.join(failures))
        return 1
    return 0


def heading(shot):
    width, rows = rgba_rows(shot)
    centre = icon_centre(rows, width - CELL, 0)
    if not centre:
        print('no compass in the top right cell')
        return 1
    cx, cy = centre
    # Light rows in a narrow band under the rose: the text, then the icon.
    inked = []
    for y in range(cy + 22, min(cy + 2 * CELL, len(rows))):
        inked.append(any(grey(rows, x, y) > INK for x in range(cx - 10, cx + 11)))
    groups, previous = [], False
    for i, on in enumerate(inked):
        if on and not previous:
            groups.append([i, i])
        elif on:
            groups[-1][1] = i
        previous = on
    print(f'under the compass at {cx},{cy}: ink rows {[(a + cy + 22, b + cy + 22) for a, b in groups]}')
    if len(groups) < 2:
        print('the heading text and the icon below it run together (or one is missing)')
        return 1
    return 0


if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] not in ('discs', 'heading'):
        sys.exit(__doc__)
    sys.exit({'discs': discs, 'heading': heading}[sys.argv[1]](sys.argv[2]))
