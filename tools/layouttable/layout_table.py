#!/usr/bin/env python3
"""Holds the README's layout table to the folders of the tree.

The table under the README's "## Layout" heading has one row a folder: the
folder in the first cell, in backticks, and what it holds in the second,
where its sub-folders are named in backticks with a trailing slash
(`style/expression/`). A folder's `tests` and `fuzz` folders go with it.

Fails, naming the folder, when
  - a source folder has no row and is no named piece of one: a folder
    holding a CMakeLists.txt, a package.json, a source or script file or an
    executable,
  - a row or a piece names a folder that does not exist.
Not walked: .git, node_modules, __pycache__, the build folders at the top,
and the fuzzers' seed and regression inputs (data, whatever their suffix).

    layout_table.py SOURCE_DIR
"""

import os
import re
import sys

SOURCE_SUFFIXES = {
    '.c', '.cc', '.cpp', '.h', '.hpp', '.inc', '.py', '.sh', '.js', '.mjs',
    '.cjs', '.cmake', '.glsl', '.vert', '.frag',
}
SOURCE_NAMES = {'CMakeLists.txt', 'package.json'}
NOT_WALKED = {'.git', 'node_modules', '__pycache__'}
FUZZ_DATA = {'seeds', 'regressions'}
BELONGS_TO_PARENT = {'tests', 'fuzz'}
PIECE = re.compile(r'`([^`\s]+)/`')


def layout_rows(readme_text):
    """The table's rows as (line number, folder, what) under "## Layout"."""
    rows = []
    in_section = False
    for number, line in enumerate(readme_text.splitlines(), 1):
        if line.startswith('## '):
            in_section = line.strip() == '## Layout'
            continue
        if not in_section or not line.startswith('|'):
            continue
        cells = [cell.strip() for cell in line.strip().strip('|').split('|')]
        if len(cells) < 2 or set(cells[0]) <= set('-: ') or cells[0] == 'folder':
            continue
        rows.append((number, cells[0], '|'.join(cells[1:])))
    return rows


def is_source_file(path, name):
    if name in SOURCE_NAMES or os.path.splitext(name)[1] in SOURCE_SUFFIXES:
        return True
    return os.access(path, os.X_OK)


def source_folders(root):
    """Folders of the tree (relative, '/'-separated) holding a source file."""
    found = set()
    for here, dirs, files in os.walk(root):
        rel = os.path.relpath(here, root).replace(os.sep, '/')
        rel = '' if rel == '.' else rel
        keep = []
        for name in sorted(dirs):
            if name in NOT_WALKED or (not rel and name.startswith('build')):
                continue
            if name in FUZZ_DATA and os.path.basename(here) == 'fuzz':
                continue
            keep.append(name)
        dirs[:] = keep
        if rel and any(is_source_file(os.path.join(here, f), f) for f in files):
            found.add(rel)
    return found


def check(root, readme_text):
    """The faults found, one text each."""
    faults = []
    rows = layout_rows(readme_text)
    if not rows:
        return ['README.md: no table under "## Layout"']
    named = set()
    for number, first, what in rows:
        folder = re.fullmatch(r'`([^`]+?)/?`', first)
        if not folder:
            faults.append(f'README.md:{number}: the first cell names no folder in backticks: {first}')
            continue
        folder = folder.group(1)
        if not os.path.isdir(os.path.join(root, folder)):
            faults.append(f'README.md:{number}: stale row: no folder {folder}')
            continue
        named.add(folder)
        for piece in PIECE.findall(what):
            path = f'{folder}/{piece}'
            if os.path.isdir(os.path.join(root, path)):
                named.add(path)
            else:
                faults.append(f'README.md:{number}: stale piece: no folder {path}')
    for folder in sorted(source_folders(root)):
        covered = folder
        while os.path.basename(covered) in BELONGS_TO_PARENT and covered not in named:
            covered = os.path.dirname(covered)
        if covered not in named:
            faults.append(f'{folder}: no row in the layout table of README.md')
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    root = argv[1]
    try:
        with open(os.path.join(root, 'README.md'), encoding='utf-8') as readme:
            text = readme.read()
    except OSError as error:
        print(f'README.md cannot be read: {error}', file=sys.stderr)
        return 1
    faults = check(root, text)
    for fault in faults:
        print(fault)
    print('ok' if not faults else f'{len(faults)} fault(s)')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
