#!/usr/bin/env python3
"""Checks of the map screens' window test on screenshots (8-bit RGBA PNG);
RECT is "x y width height" in window pixels.

  map_probe.py map SHOT X Y W H         a drawn map: mostly light land, many
                                        colours (roads, water, buildings), the
                                        pink bull's-eye in the middle
  map_probe.py shaded SHOT X Y W H      relief: light and dark slopes
  map_probe.py moved A B X Y W H        the map differs between two shots
  map_probe.py grid SHOT X Y W H        grey grid lines over the map
  map_probe.py shift A B DX X Y W H     the map of B is that of A moved DX pixels
                                        to the left (within 3 pixels), found by
                                        the best match of a band above its middle
  map_probe.py outlined SHOT X Y W H    blue outlines of the served regions
  map_probe.py world SHOT X Y W H       the world base map: land and sea
  map_probe.py ink SHOT X Y W H         dark letters (a name on the map)
  map_probe.py warning SHOT X Y W H     letters in the warning colour (orange)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', '..', 'tools', 'headless', 'tests'))
from check_colour import rgba_rows  # noqa: E402


def region(path, x, y, w, h):
    _, rows = rgba_rows(path)
    out = []
    for row in rows[y:y + h]:
        out.append([tuple(row[4 * i:4 * i + 3]) for i in range(x, x + w)])
    return out



def check_world(path, x, y, w, h):
    flat = [p for row in region(path, x, y, w, h) for p in row]
    # The style's land and water colours, where no hill shade is drawn.
    land = sum(1 for r, g, b in flat if abs(r - 242) + abs(g - 243) + abs(b - 240) < 12) / len(flat)
    sea = sum(1 for r, g, b in flat if abs(r - 194) + abs(g - 200) + abs(b - 202) < 12) / len(flat)
    print(f'land {land:.2f} sea {sea:.2f}')
    return land > 0.05 and sea > 0.05


def check_ink(path, x, y, w, h, warning=False):
    flat = [p for row in region(path, x, y, w, h) for p in row]
    if warning:
        ink = sum(1 for r, g, b in flat if r > 140 and r - b > 90)
    else:
        ink = sum(1 for r, g, b in flat if max(r, g, b) < 130)
    print(f'{"warning" if warning else "ink"} pixels {ink} of {len(flat)}')
    return ink >= 15

def check_map(path, x, y, w, h):
    px = region(path, x, y, w, h)
    flat = [p for row in px for p in row]
    light = sum(1 for r, g, b in flat if min(r, g, b) > 170) / len(flat)
    colours = len(set((r // 8, g // 8, b // 8) for r, g, b in flat))
    cx, cy = w // 2, h // 2
    pink = sum(1 for row in px[cy - 25:cy + 25] for r, g, b in row[cx - 25:cx + 25]
               if r > 200 and g < 80 and 110 < b < 190)
    print(f'light {light:.2f} colours {colours} bull\'s-eye pixels {pink}')
    return light > 0.3 and colours > 40 and pink > 40


def check_shaded(path, x, y, w, h):
    flat = [p for row in region(path, x, y, w, h) for p in row]
    lum = sorted(0.3 * r + 0.59 * g + 0.11 * b for r, g, b in flat)
    spread = lum[int(len(lum) * 0.9)] - lum[int(len(lum) * 0.1)]
    print(f'luminance spread (10-90 %) {spread:.1f}')
    return spread > 25


def check_moved(a, b, x, y, w, h):
    pa, pb = region(a, x, y, w, h), region(b, x, y, w, h)
    diff = sum(1 for ra, rb in zip(pa, pb) for p, q in zip(ra, rb)
               if sum(abs(i - j) for i, j in zip(p, q)) > 30)
    share = diff / (w * h)
    print(f'changed {share:.2f}')
    return share > 0.15


def check_grid(path, x, y, w, h):
    flat = [p for row in region(path, x, y, w, h) for p in row]
    grey = sum(1 for r, g, b in flat if abs(r - g) < 12 and abs(g - b) < 12 and 90 < r < 175)
    print(f'grey pixels {grey}')
    return grey > (w + h)


def check_shift(a, b, wanted, x, y, w, h):
    """The horizontal shift that best lays a band of B over A: a pixel of
    A at column c shows at column c - shift in B."""
    band_y, band_h = y + h // 8, h // 6  # above the bull's-eye
    pa, pb = region(a, x, band_y, w, band_h), region(b, x, band_y, w, band_h)
    lum_a = [[sum(p) for p in row] for row in pa[::2]]
    lum_b = [[sum(p) for p in row] for row in pb[::2]]
    limit = min(int(wanted * 2), w // 2)
    best, best_cost = None, None
    for shift in range(0, limit):
        columns = range(0, w - shift, 2)
        cost = sum(abs(rb[c] - ra[c + shift]) for ra, rb in zip(lum_a, lum_b) for c in columns)
        cost /= len(columns) * len(lum_a)
        if best_cost is None or cost < best_cost:
            best, best_cost = shift, cost
    print(f'the map moved {best} pixels to the left (wanted {wanted}; mean difference {best_cost:.1f})')
    return abs(best - wanted) <= 3


def check_outlined(path, x, y, w, h):
    flat = [p for row in region(path, x, y, w, h) for p in row]
    blue = sum(1 for r, g, b in flat if r < 60 and 110 < g < 180 and 160 < b < 225)
    print(f'outline pixels {blue}')
    return blue > 40


def main():
    command = sys.argv[1]
    nums = [int(v) for v in sys.argv[-4:]]
    if command == 'map':
        ok = check_map(sys.argv[2], *nums)
    elif command == 'shaded':
        ok = check_shaded(sys.argv[2], *nums)
    elif command == 'moved':
        ok = check_moved(sys.argv[2], sys.argv[3], *nums)
    elif command == 'shift':
        ok = check_shift(sys.argv[2], sys.argv[3], int(sys.argv[4]), *nums)
    elif command == 'grid':
        ok = check_grid(sys.argv[2], *nums)
    elif command == 'outlined':
        ok = check_outlined(sys.argv[2], *nums)
    elif command == 'world':
        ok = check_world(sys.argv[2], *nums)
    elif command in ('ink', 'warning'):
        ok = check_ink(sys.argv[2], *nums, warning=command == 'warning')
    else:
        sys.exit(__doc__)
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
