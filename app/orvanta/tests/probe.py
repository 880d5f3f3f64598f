#!/usr/bin/env python3
"""Checks of the window test, on screenshots (8-bit RGBA PNG) and the ready
reports of `orvanta --ready-file` (JSON: sequence, width, height, labels with
name, x, y in window points).

  probe.py scene SHOT         sky above, terrain below
  probe.py start SHOT READY   the scene, and ink at the labels inside the window
  probe.py moved BEFORE AFTER the labels moved between two reports
  probe.py still BEFORE AFTER the same labels in the same places
  probe.py pick READY         prints "name x y" of a label well inside the window
  probe.py named READY NAME.. each named peak has a label inside the window
  probe.py sheet BEFORE AFTER a panel rose at the bottom middle (a sheet opened)
  probe.py alert SHOT         the alert's dark box stands in the middle
  probe.py labelink SHOT READY  labels reported, ink at most of them (over a photo)
  probe.py ink SHOT X Y W H   light text pixels on a darker ground in the box
  probe.py inkwidth SHOT X Y W H   prints how many pixel columns the box's light text spans
  probe.py light SHOT X Y W H the box's lower part, below its rows, is light
  probe.py flat SHOT X Y W H  the box is one colour (nothing shows through a panel)
  probe.py written BEFORE AFTER X Y W H  in AFTER text is written in the box that
                              BEFORE had not there ("-": no BEFORE)
  probe.py apart REPORT A B   the interface report's items A and B (name prefixes) are
                              both there and their boxes do not overlap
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


def scene(shot):
    """A calm sky band at the top, drawn terrain (ridge lines, shading) below."""
    width, height, rows = pixels(shot)
    # Leave out the engine's buttons at both edges.
    x0, x1 = width // 10, width - width // 10
    top = [sum(at(rows, x, y)) / 3 for y in range(0, height // 12, 2) for x in range(x0, x1, 4)]
    bottom = [sum(at(rows, x, y)) / 3 for y in range(height // 3, height - 4, 2)
              for x in range(x0, x1, 4)]
    sky_dark = sum(1 for v in top if v < 128) / len(top)
    ridge = sum(1 for v in bottom if v < 128) / len(bottom)
    shade = max(bottom) - min(bottom)
    print(f'sky dark share {sky_dark:.3f}, terrain dark share {ridge:.3f}, terrain range {shade:.0f}')
    # Peaks may reach into the top band; the sky there stays mostly clear.
    if sky_dark > 0.05:
        sys.exit('no calm sky at the top')
    if ridge < 0.002 or shade < 100:
        sys.exit('no terrain below the sky')
    return width, height, rows


def ground(shot):
    """Ground under the sky: the bottom fifth of a level view is terrain, not
    the sky's colour (as it is when the eye stands inside a mountain)."""
    width, height, rows = pixels(shot)
    x0, x1 = width // 10, width - width // 10
    top = [round(sum(at(rows, x, y)) / 3) for y in range(0, height // 12, 2) for x in range(x0, x1, 4)]
    sky = max(set(top), key=top.count)
    bottom = [sum(at(rows, x, y)) / 3 for y in range(height * 4 // 5, height - 4, 2)
              for x in range(x0, x1, 4)]
    skylike = sum(1 for v in bottom if abs(v - sky) <= 2) / len(bottom)
    # In the light look sunlit ground is drawn as white as the sky; there a
    # skyline inked across the view still shows ground under it, which the
    # inside of a mountain never has.
    inked = sum(1 for x in range(x0, x1, 4)
                if any(max(at(rows, x, y)) < 128 for y in range(0, height, 2)))
    skyline = inked / len(range(x0, x1, 4))
    print(f'sky {sky}, bottom fifth sky-coloured {skylike:.3f}, skyline across {skyline:.2f}')
    if skylike > 0.9 and skyline < 0.8:
        sys.exit('no ground below the view: the bottom is sky')


def start(shot, ready):
    scene(shot)
    labelink(shot, ready)


def labelink(shot, ready):
    """Over a photo there is no sky to check: only the labels and their ink."""
    width, height, rows = pixels(shot)
    report = json.load(open(ready))
    found = [l for l in report['labels']
             if 0 <= l['x'] < report['width'] and 0 <= l['y'] < report['height']]
    if not found:
        sys.exit('no label in the window')
    inked = [l for l in found
             if dark_near(rows, width, height, int(l['x']), int(l['y']), 12) >= 10]
    print(f'{len(inked)} of {len(found)} labels have ink where they are reported')
    if len(inked) < (len(found) + 1) // 2:
        sys.exit('labels are not drawn where they are reported')


def moved(before, after):
    a, b = labels(before), labels(after)
    common = set(a) & set(b)
    shifts = [abs(a[n][0] - b[n][0]) + abs(a[n][1] - b[n][1]) for n in common]
    print(f'{len(common)} labels in both, {len(set(a) ^ set(b))} came or went, '
          f'largest shift {max(shifts, default=0):.1f}')
    if (not shifts or max(shifts) < 5) and a.keys() == b.keys():
        sys.exit('the labels did not move')


def still(before, after):
    a, b = labels(before), labels(after)
    shifts = [abs(a[n][0] - b[n][0]) + abs(a[n][1] - b[n][1]) for n in set(a) & set(b)]
    print(f'{len(a)} and {len(b)} labels, largest shift {max(shifts, default=0):.1f}')
    if a.keys() != b.keys() or max(shifts, default=0) > 2:
        sys.exit('the view moved')


def pick(ready):
    report = json.load(open(ready))
    w, h = report['width'], report['height']
    inside = [l for l in report['labels']
              if w * 0.15 < l['x'] < w * 0.85 and 20 < l['y'] < h * 0.6]
    if not inside:
        sys.exit('no label inside the window')
    label = min(inside, key=lambda l: abs(l['x'] - w / 2))
    print(label['name'], int(round(label['x'])), int(round(label['y'])))


def named(ready, *names):
    report = json.load(open(ready))
    inside = {l['name'] for l in report['labels']
              if 0 <= l['x'] < report['width'] and 0 <= l['y'] < report['height']}
    print('labelled: ' + ', '.join(sorted(inside)))
    missing = [n for n in names if n not in inside]
    if missing:
        sys.exit('no label for ' + ', '.join(missing))


def sheet(before, after):
    """A sheet rises from the bottom edge in the middle: even peeking, it
    covers the bottom eighth of the middle half. Over dark terrain most of
    those pixels change; over terrain as light as the panel itself they may
    not, but the panel is one flat colour where terrain is shaded, so a
    colour that suddenly fills most of the band counts as well."""
    width, height, a = pixels(before)
    _, _, b = pixels(after)
    changed = total = 0
    counts_before, counts_after = {}, {}
    for y in range(height - height // 8, height, 2):
        for x in range(width // 4, 3 * width // 4, 2):
            total += 1
            p, q = at(a, x, y), at(b, x, y)
            if sum(abs(i - j) for i, j in zip(p, q)) > 20:
                changed += 1
            counts_before[p] = counts_before.get(p, 0) + 1
            counts_after[q] = counts_after.get(q, 0) + 1
    share = changed / total
    flat, flat_count = max(counts_after.items(), key=lambda item: item[1])
    flat_share = flat_count / total
    flat_rise = flat_share - counts_before.get(flat, 0) / total
    print(f'{share:.0%} of the bottom middle changed, {flat_share:.0%} one flat colour '
          f'({flat_rise:+.0%})')
    if share < 0.5 and (flat_share < 0.6 or flat_rise < 0.3):
        sys.exit('no sheet at the bottom')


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


def ink(shot, x, y, w, h):
    """A title's text: light pixels, and more of the darker ground around them."""
    width, height, rows = pixels(shot)
    x0, y0 = max(int(x), 0), max(int(y), 0)
    x1, y1 = min(int(x) + int(w), width), min(int(y) + int(h), height)
    light = dark = 0
    for yy in range(y0, y1):
        for xx in range(x0, x1):
            p = at(rows, xx, yy)
            if min(p) > 190:
                light += 1
            elif max(p) < 140:
                dark += 1
    print(f'{light} light and {dark} dark pixels in the title')
    if light < 15 or dark < light:
        sys.exit('no title text')


def inkwidth(shot, x, y, w, h):
    """The width of a line of light text: from its first to its last
    column that holds light pixels."""
    width, height, rows = pixels(shot)
    x0, y0 = max(int(x), 0), max(int(y), 0)
    x1, y1 = min(int(x) + int(w), width), min(int(y) + int(h), height)
    inked = [xx for xx in range(x0, x1) if any(min(at(rows, xx, yy)) > 190 for yy in range(y0, y1))]
    if not inked:
        sys.exit('no light text in the box')
    print(inked[-1] - inked[0] + 1)


def light(shot, x, y, w, h):
    """A panel drawn light: the mean brightness of its lower part (below
    its rows, inside its rounded edges)."""
    width, height, rows = pixels(shot)
    x, y, w, h = int(x), int(y), int(w), int(h)
    values = [sum(at(rows, xx, yy)) / 3
              for yy in range(max(y + h * 3 // 4, 0), min(y + h - 10, height))
              for xx in range(max(x + 10, 0), min(x + w - 10, width))]
    if not values:
        sys.exit('the box is outside the shot')
    mean = sum(values) / len(values)
    print(f'panel brightness {mean:.0f}')
    if mean <= 170:
        sys.exit('the panel is not light')


def flat(shot, x, y, w, h):
    """A panel's empty part is one colour: the picture behind it (lines,
    labels) does not show through."""
    width, height, rows = pixels(shot)
    x, y, w, h = int(x), int(y), int(w), int(h)
    counts = {}
    for yy in range(max(y, 0), min(y + h, height)):
        for xx in range(max(x, 0), min(x + w, width)):
            p = at(rows, xx, yy)
            counts[p] = counts.get(p, 0) + 1
    total = sum(counts.values())
    if not total:
        sys.exit('the box is outside the shot')
    share = max(counts.values()) / total
    print(f'{share:.1%} of the box is one colour')
    if share < 0.995:
        sys.exit('something shows through the panel')


def written(before, after, x, y, w, h):
    """Text written in the box: in its middle rows, pixels far from the
    box's main colour (the pill or the ground under it) across at least 40
    columns (an icon alone takes fewer), most of which BEFORE did not have
    ("-": no BEFORE)."""
    width, height, rows = pixels(after)
    x0, y0 = max(int(x), 0), max(int(y), 0)
    x1, y1 = min(int(x) + int(w), width), min(int(y) + int(h), height)
    if x1 <= x0 or y1 <= y0:
        sys.exit('the box is outside the shot')
    band = range(y0 + (y1 - y0) * 3 // 10, y0 + (y1 - y0) * 7 // 10)
    counts = {}
    for yy in band:
        for xx in range(x0, x1):
            key = tuple(c // 16 for c in at(rows, xx, yy))
            counts[key] = counts.get(key, 0) + 1
    ground = tuple(c * 16 + 8 for c in max(counts, key=counts.get))

    def letter(p):
        return sum(abs(a - b) for a, b in zip(p, ground)) > 150

    inked = [(xx, yy) for yy in band for xx in range(x0, x1) if letter(at(rows, xx, yy))]
    columns = len({xx for xx, _ in inked})
    print(f'ground {ground}, {len(inked)} letter pixels in {columns} columns')
    if len(inked) < 20 or columns < 40:
        sys.exit('nothing is written in the box')
    if before == '-':
        return
    _, _, earlier = pixels(before)
    new = sum(1 for xx, yy in inked if not letter(at(earlier, xx, yy)))
    print(f'{new} of them new')
    if new < len(inked) / 2:
        sys.exit('the text was there before')


def apart(report, first, second):
    """Two items of the interface report (named by prefix) both there, and
    neither box over the other."""
    items = json.load(open(report))['items']

    def box(prefix):
        for item in items:
            if item['name'].startswith(prefix):
                return item
        sys.exit(f'no {prefix} in the report')
    a, b = box(first), box(second)
    print(f"{a['name']!r} at y {a['y']:.0f}-{a['y'] + a['height']:.0f}, "
          f"{b['name']!r} at y {b['y']:.0f}-{b['y'] + b['height']:.0f}")
    if (a['x'] < b['x'] + b['width'] and b['x'] < a['x'] + a['width'] and
            a['y'] < b['y'] + b['height'] and b['y'] < a['y'] + a['height']):
        sys.exit('the one lies over the other')


if __name__ == '__main__':
    mode = sys.argv[1]
    {'scene': scene, 'ground': ground, 'start': start, 'moved': moved, 'still': still, 'pick': pick, 'named': named, 'sheet': sheet, 'alert': alert,
     'labelink': labelink, 'ink': ink, 'inkwidth': inkwidth, 'light': light, 'flat': flat,
     'written': written, 'apart': apart}[mode](*sys.argv[2:])
