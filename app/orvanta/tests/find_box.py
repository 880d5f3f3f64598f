#!/usr/bin/env python3
"""Finds the filled boxes of one colour in a screenshot (buttons), so that a
test clicks what is drawn rather than guessed places.

  find_box.py SHOT RRGGBB[,RRGGBB...] [MIN_WIDTH]

Prints one line "cx cy width height" per box, top to bottom, left to right:
a box is a run of rows that each hold a horizontal run of at least
MIN_WIDTH (default 60) pixels near one of the colours, overlapping the run
of the row above. Reads the pixels with ImageMagick's convert (argv).
"""
import re
import subprocess
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    shot, colour = sys.argv[1], sys.argv[2]
    min_width = int(sys.argv[3]) if len(sys.argv) > 3 else 60
    size = subprocess.run(['identify', '-format', '%w %h', shot], check=True,
                          capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    # ImageMagick paints the pixels near any of the colours magenta (which
    # the interface never shows), then everything else black, magenta white.
    args = ['convert', shot, '-alpha', 'off', '-fuzz', '2.5%', '-fill', '#ff00ff']
    for one in colour.split(','):
        args += ['-opaque', '#' + one]
    args += ['-fuzz', '0', '-fill', 'black', '+opaque', '#ff00ff', '-fill', 'white', '-opaque', '#ff00ff',
             '-depth', '8', 'gray:-']
    mask = subprocess.run(args, check=True, capture_output=True).stdout
    run = re.compile(rb'\xff{%d,}' % min_width)
    boxes = []  # [x0, x1, y0, y1]
    open_boxes = []
    for y in range(height):
        row = mask[y * width:(y + 1) * width]
        runs = [(m.start(), m.end()) for m in run.finditer(row)]
        still_open = []
        for x0, x1 in runs:
            for box in open_boxes:
                if x0 < box[1] and box[0] < x1:
                    box[0], box[1], box[3] = min(box[0], x0), max(box[1], x1), y + 1
                    still_open.append(box)
                    break
            else:
                box = [x0, x1, y, y + 1]
                boxes.append(box)
                still_open.append(box)
        open_boxes = still_open
    for x0, x1, y0, y1 in sorted(boxes, key=lambda b: (b[2], b[0])):
        if y1 - y0 >= 8:
            print((x0 + x1) // 2, (y0 + y1) // 2, x1 - x0, y1 - y0)


if __name__ == '__main__':
    main()
