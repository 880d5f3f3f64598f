#!/usr/bin/env python3
"""The disc check of controls_probe.py on a shot of the 480 x 360 window
whose ground under the GPS button has the disc's own dark grey: the discs
fit, and the same shot cut short at the bottom or the left (the discs
there cut at the window's edge) fails.
Usage: controls_probe_test.py"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from controls_probe import discs_in, rgba_rows  # noqa: E402

width, rows = rgba_rows(os.path.join(here, 'shots', 'controls-480x360-dark-ground.png'))
cases = [
    ('whole window', width, rows, 0),
    ('10 rows cut at the bottom', width, rows[:-10], 1),
    ('10 columns cut at the left', width - 10, [row[40:] for row in rows], 1),
]
failed = 0
for name, w, r, expected in cases:
    got = discs_in(w, r)
    print(f'{name}: {"fits" if got == 0 else "cut"}')
    if got != expected:
        print(f'  expected {"fits" if expected == 0 else "cut"}')
        failed += 1
sys.exit(1 if failed else 0)
