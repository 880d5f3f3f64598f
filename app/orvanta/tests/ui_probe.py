#!/usr/bin/env python3
"""Reads the interface report of `orvanta --ui-probe FILE` (JSON: sequence,
marker, settled, idle, frames, items with name, x, y, width, height in window points).

  ui_probe.py center FILE NAME [TIMEOUT]   waits for the item, prints "cx cy"
  ui_probe.py has FILE NAME [TIMEOUT]      exits 0 once the item is drawn
  ui_probe.py gone FILE NAME [TIMEOUT]     exits 0 once the item is not drawn
  ui_probe.py names FILE                   prints every item's name
  ui_probe.py boxes FILE PREFIX            prints "name x y" of every item named PREFIX...
  ui_probe.py box FILE NAME [TIMEOUT]      waits for the item, prints "x y width height"
  ui_probe.py taken FILE MARKER [TIMEOUT]    exits 0 once a turn of the loop took the
                                           settle marker MARKER (and drew what came before)
  ui_probe.py settled FILE MARKER [TIMEOUT]  exits 0 once the loop settled after it (went
                                           idle, or drew a few turns without input)
  ui_probe.py told FILE TEXT [TIMEOUT]     exits 0 once a toast TEXT was shown, even if it is
                                           gone again (the report keeps every toast told)

NAME matches an item's name exactly, or as a prefix when it ends with '*'.
Waits poll the file every 0.1 s (default timeout 20 s, stretched by the test
time scale ORVANTA_TEST_TIME_SCALE as every wait of the tests); exit 1 on timeout.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'testsupport'))
from time_scale import scaled  # noqa: E402


def report(path):
    try:
        with open(path, encoding='utf-8') as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def items(path):
    return report(path).get('items', [])


def find(path, name):
    for item in items(path):
        if item['name'] == name or (name.endswith('*') and item['name'].startswith(name[:-1])):
            return item
    return None


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    command, path = sys.argv[1], sys.argv[2]
    if command == 'names':
        for item in items(path):
            print(item['name'])
        return 0
    if command == 'boxes':
        for item in items(path):
            if item['name'].startswith(sys.argv[3]):
                print(item['name'], round(item['x']), round(item['y']))
        return 0
    name = sys.argv[3]
    deadline = time.monotonic() + scaled(float(sys.argv[4]) if len(sys.argv) > 4 else 20.0)
    while True:
        if command == 'told':
            said = report(path).get('told', [])
            if any(t == name or (name.endswith('*') and t.startswith(name[:-1])) for t in said):
                return 0
            item = None
        elif command in ('taken', 'settled'):
            seen = report(path)
            if str(seen.get('marker')) == name and (command == 'taken' or seen.get('settled')):
                return 0
            item = None
        else:
            item = find(path, name)
        if command == 'center' and item:
            print(round(item['x'] + item['width'] / 2), round(item['y'] + item['height'] / 2))
            return 0
        if command == 'box' and item:
            print(*(round(item[k]) for k in ('x', 'y', 'width', 'height')))
            return 0
        if command == 'has' and item:
            return 0
        if command == 'gone' and not item:
            return 0
        if time.monotonic() > deadline:
            print(f'ui_probe: timed out waiting ({command} {name})', file=sys.stderr)
            return 1
        time.sleep(0.1)


if __name__ == '__main__':
    sys.exit(main())
