#!/usr/bin/env python3
"""Every text key the program's sources ask for by name is in the tables.

  text_keys.py SOURCE_ROOT

Reads the keys written out whole in the sources of app/ and engine/ (tests
left out) where a text is looked up: cloudText("key"), text("key", ..),
filled("key", ..), localizedString("key"), localized("key"). Each must be
in data/locales/en.json (the tables test holds every language to English).
cloudText reads only what the window registered with the engine, so its
keys must also be in one of the registered lists (the account texts of
app/orvanta/DesktopCloud.cpp, the engine's of
app/shell/RegisterLocalizations.cpp). A missing key shows as the bare key.
Prints each fault and exits 1 when there is one.
"""
import json
import pathlib
import re
import sys

# The key is a whole literal: a prefix joined to a value ("month_" + n) is not.
LOOKUP = re.compile(r'\b(cloudText|text|filled|localizedString|localized)\(\s*"([a-z][a-z0-9_]*)"\s*[,)]')
QUOTED = re.compile(r'"([a-z][a-z0-9_]*)"')


def listed(path, start):
    """The quoted keys of the list that begins at `start` in the file."""
    text = path.read_text(encoding='utf-8')
    at = text.find(start)
    if at < 0:
        sys.exit(f'text_keys: no "{start}" in {path}')
    return set(QUOTED.findall(text[at:text.find('};', at)]))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = pathlib.Path(sys.argv[1])
    english = json.loads((root / 'data/locales/en.json').read_text(encoding='utf-8'))
    registered = (listed(root / 'app/orvanta/DesktopCloud.cpp', 'kAccountTextKeys =') |
                  listed(root / 'app/shell/RegisterLocalizations.cpp', 'RegisterLocalizations::keys()'))
    faults, used = [], 0
    for folder in ('app', 'engine'):
        for path in sorted((root / folder).rglob('*')):
            if path.suffix not in ('.cpp', '.h') or {'tests', 'fuzz'} & set(path.parts):
                continue
            for match in LOOKUP.finditer(path.read_text(encoding='utf-8', errors='replace')):
                call, key = match.groups()
                used += 1
                where = path.relative_to(root)
                if key not in english:
                    faults.append(f'{where}: {call}("{key}") is in no table')
                elif call == 'cloudText' and key not in registered:
                    faults.append(f'{where}: cloudText("{key}") is never registered with the engine')
    print(f'{used} lookups by key read')
    for fault in faults:
        print(fault)
    # Too few found means the patterns no longer match the sources.
    return 1 if faults or used < 100 else 0


if __name__ == '__main__':
    sys.exit(main())
