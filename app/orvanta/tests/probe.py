#!/usr/bin/env python3
"""Checks of the window test, on screenshots (8-bit RGBA PNG) and the ready
reports of `orvanta --ready-file` (JSON: sequence, width, height, labels with
name, x, y in window points).

  probe.py start SHOT READY   sky above, terrain below, ink at a label
  probe.py moved BEFORE AFTER the labels moved between two reports
  probe.py pick READY         prints "name x y" of a label well inside the window
  probe.py sheet BEFORE AFTER the lower part of the picture changed (a sheet opened)
  probe.py alert SHOT         the alert's dark box stands in the middle
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', '..', 'tools', 'headless', 'tests'))
from check_colour import rgba_rows  # noqa: E402


def pixels(path):
    width, rows = rgba_rows(path)
    return width, len(rows), rows


def at(rows, x, y):
    row = rows[y]
    return tuple(row[4 * x:4 * x + 3])


def spread(rows, width, y0, y1, step=4):
    """How much the band's pixels differ from its mean (a flat sky is small)."""
    values = [sum(at(rows, x, y)) / 3 for y in range(y0, y1, step) for x in range(0, width, step)]
    mean = sum(values) / len(values)
    return sum(abs(v - mean) for v in values) / len(values)


def dark_near(rows, width, height, cx, cy, r):
    count = 0
    for y in range(max(cy - r, 0), min(cy + r + 1, height)):
        for x in range(max(cx - r, 0), min(cx + r + 1, width)):
            p = at(rows, x, y)
            if max(p) < 120:
                count += 1
    return count


def labels(path):
    return {label['name']: (label['x'], label['y']) for label in json.load(open(path))['labels']}


def start(shot, ready):
    width, height, rows = pixels(shot)
    report = json.load(open(ready))
    found = report['labels']
    if len(found) < 3:
        sys.exit(f'only {len(found)} labels')
    # Terrain lines in the lower part, against a calmer sky band between the
    # labels and the ridges is not guaranteed; compare the bottom band with
    # the top rows instead, which hold only the label band's background.
    top = spread(rows, width, 0, 6)
    bottom = spread(rows, width, height * 2 // 3, height - 4)
    print(f'spread top {top:.1f}, bottom {bottom:.1f}; {len(found)} labels')
    if not bottom > top + 3:
        sys.exit('no terrain below the sky')
    inked = [l for l in found
             if dark_near(rows, width, height, int(l['x']), int(l['y']), 12) >= 10]
    print(f'{len(inked)} of {len(found)} labels have ink where they are reported')
    if len(inked) < len(found) // 2:
        sys.exit('labels are not drawn where they are reported')


def moved(before, after):
    a, b = labels(before), labels(after)
    common = set(a) & set(b)
    shifts = [abs(a[n][0] - b[n][0]) + abs(a[n][1] - b[n][1]) for n in common]
    print(f'{len(common)} labels in both, {len(set(a) ^ set(b))} came or went, '
          f'largest shift {max(shifts, default=0):.1f}')
    if (not shifts or max(shifts) < 5) and a.keys() == b.keys():
        sys.exit('the labels did not move')


def pick(ready):
    report = json.load(open(ready))
    w, h = report['width'], report['height']
    inside = [l for l in report['labels']
              if w * 0.15 < l['x'] < w * 0.85 and 20 < l['y'] < h * 0.6]
    if not inside:
        sys.exit('no label inside the window')
    label = min(inside, key=lambda l: abs(l['x'] - w / 2))
    print(label['name'], int(round(label['x'])), int(round(label['y'])))


def sheet(before, after):
    width, height, a = pixels(before)
    _, _, b = pixels(after)
    changed = total = 0
    for y in range(height // 2, height, 3):
        for x in range(0, width, 3):
            total += 1
            if sum(abs(p - q) for p, q in zip(at(a, x, y), at(b, x, y))) > 60:
                changed += 1
    share = changed / total
    print(f'{share:.0%} of the lower half changed')
    if share < 0.15:
        sys.exit('no sheet in the lower half')


def alert(shot):
    """The alert is a dark, nearly opaque box centred on the window."""
    width, height, rows = pixels(shot)
    cx, cy = width // 2, height // 2
    dark = total = 0
    for y in range(cy - 20, cy + 20, 2):
        for x in range(cx - 100, cx + 100, 4):
            total += 1
            if max(at(rows, x, y)) < 70:
                dark += 1
    print(f'{dark / total:.0%} dark in the middle')
    if dark / total < 0.6:
        sys.exit('no alert in the middle')


if __name__ == '__main__':
    mode = sys.argv[1]
    {'start': start, 'moved': moved, 'pick': pick, 'sheet': sheet, 'alert': alert}[mode](*sys.argv[2:])
