#!/usr/bin/env python3
"""The layout table's check on small trees: each case is a tree, a README
and the folders the check names (a missing row, a stale row or piece)."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'layout_table.py')

TREE = {
    'lib/CMakeLists.txt': '',
    'lib/Thing.cpp': '',
    'lib/tests/ThingTest.cpp': '',
    'lib/fuzz/thing.cpp': '',
    'lib/fuzz/seeds/thing/a.cpp': '',  # fuzz input, data whatever its suffix
    'lib/part/Part.h': '',
    'lib/tests/data/table.csv': '',  # data only
    'shaders/sky.frag': '',
    'docs/guide.md': '',  # no source
    'build/default/gen.cpp': '',  # the build folder is not walked
    'tool/node_modules/x/index.js': '',
}

TABLE = '''# Project

## Layout

| folder | what |
|---|---|
| `lib` | the library: `Thing` and its `part/` |
| `shaders` | the shaders |

## After

| `gone` | a table of another section is not read |
'''

CASES = [
    # (name, README text, files added to the tree, faults' first words)
    ('every folder named', TABLE, {}, []),
    ('a missing row', TABLE.replace('| `shaders` | the shaders |\n', ''), {},
     ['shaders: no row']),
    ('a missing piece', TABLE.replace(' and its `part/`', ''), {}, ['lib/part: no row']),
    ('a new folder', TABLE, {'tool/run.sh': ''}, ['tool: no row']),
    ('an executable is a script', TABLE, {'bin/start': '#!/bin/sh\n'}, ['bin: no row']),
    ('a stale row', TABLE.replace('|---|---|\n', '|---|---|\n| `old/tool` | gone |\n'), {},
     ['README.md:7: stale row: no folder old/tool']),
    ('a stale piece', TABLE.replace('`part/`', '`part/` and `gone/`'), {},
     ['README.md:7: stale piece: no folder lib/gone']),
    ('a row without a folder', TABLE.replace('| `shaders` |', '| shaders |'), {},
     ['README.md:8: the first cell', 'shaders: no row']),
    ('no table', '# Project\n\nNo layout here.\n', {}, ['README.md: no table']),
]


def build_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as out:
            out.write(text)
        if text.startswith('#!'):
            os.chmod(path, 0o755)


class LayoutTableCheck(unittest.TestCase):
    def test_cases(self):
        for name, readme, extra, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                build_tree(root, {**TREE, **extra, 'README.md': readme})
                run = subprocess.run([sys.executable, CHECK, root], capture_output=True,
                                     text=True, check=False)
                faults = run.stdout.splitlines()[:-1]
                self.assertEqual(len(faults), len(expected), run.stdout)
                for fault, start in zip(faults, expected):
                    self.assertTrue(fault.startswith(start), f'{fault!r} against {start!r}')
                self.assertEqual(run.returncode, 1 if expected else 0, run.stdout)
                self.assertEqual(run.stdout.splitlines()[-1],
                                 f'{len(expected)} fault(s)' if expected else 'ok')


if __name__ == '__main__':
    unittest.main()
