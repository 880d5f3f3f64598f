#!/usr/bin/env python3
"""Reads the interface report of `orvanta --ui-probe FILE` (JSON: sequence,
items with name, x, y, width, height in window points).

  ui_probe.py center FILE NAME [TIMEOUT]   waits for the item, prints "cx cy"
  ui_probe.py has FILE NAME [TIMEOUT]      exits 0 once the item is drawn
  ui_probe.py gone FILE NAME [TIMEOUT]     exits 0 once the item is not drawn
  ui_probe.py names FILE                   prints every item's name

NAME matches an item's name exactly, or as a prefix when it ends with '*'.
Waits poll the file every 0.1 s (default timeout 20 s); exit 1 on timeout.
"""
import json
import sys
import time


def items(path):
    try:
        with open(path, encoding='utf-8') as f:
            return json.load(f).get('items', [])
    except (OSError, ValueError):
        return []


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
    name = sys.argv[3]
    deadline = time.monotonic() + (float(sys.argv[4]) if len(sys.argv) > 4 else 20.0)
    while True:
        item = find(path, name)
        if command == 'center' and item:
            print(round(item['x'] + item['width'] / 2), round(item['y'] + item['height'] / 2))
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
