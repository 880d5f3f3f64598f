#!/usr/bin/env python3
"""The layering check on a small tree: a foundation (base), an engine library
(core), the bridge that links it privately, and a shell library above the
bridge."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'check_layers.py')


class LayeringCheck(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        self.write('base/Rules.h', '#pragma once\n')
        self.write('engine/core/Text.h', '#pragma once\n#include "base/Rules.h"\n')
        self.write('app/Common/bridge/Bridge.h', '#pragma once\n#include <string>\n')
        self.write('app/Common/bridge/Bridge.cpp', '#include "app/Common/bridge/Bridge.h"\n'
                                                   '#include "core/Text.h"\n')
        self.write('app/shell/Shell.cpp', '#include "app/Common/bridge/Bridge.h"\n')
        self.graph = {
            'base': {'links': '', 'public_links': '', 'dirs': 'base', 'tests': 'base/tests'},
            'core': {'links': 'base', 'public_links': 'base', 'dirs': 'engine/core',
                     'tests': 'engine/core/tests'},
            'bridge': {'links': 'core', 'public_links': '$<LINK_ONLY:core>',
                       'dirs': 'app/Common/bridge', 'tests': 'app/Common/bridge/tests'},
            'shell': {'links': 'bridge', 'public_links': 'bridge', 'dirs': 'app/shell',
                      'tests': 'app/shell/tests'},
        }

    def tearDown(self):
        self.folder.cleanup()

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as file:
            file.write(text)

    def run_check(self, source_dir=None, cwd=None):
        lines = ['order\tbase;core;bridge;shell', 'test_plug_ins\t', 'foundations\tbase']
        for name, fields in self.graph.items():
            lines.append(f'library\t{name}')
            for field in ('links', 'public_links'):
                lines.append(f'{field}\t{fields[field]}')
            lines.append(f'dirs\t{os.path.join(self.root, fields["dirs"])}')
            lines.append(f'tests\t{os.path.join(self.root, fields["tests"])}')
        graph = os.path.join(self.root, 'library-graph.txt')
        self.write('library-graph.txt', '\n'.join(lines) + '\n')
        argv = [sys.executable, CHECK, graph, source_dir or self.root]
        done = subprocess.run(argv, capture_output=True, text=True, check=False, cwd=cwd)
        return done.returncode, done.stdout

    def test_a_clean_tree_passes(self):
        code, out = self.run_check()
        self.assertEqual(code, 0, out)

    def test_every_include_form_of_the_engine_above_the_bridge_fails(self):
        for form in ('#include "core/Text.h"', '#include <core/Text.h>',
                     '#  include   "core/Text.h"', ' #include<core/Text.h>',
                     '#include /* */ "core/Text.h"', '# /* a */ include "core/Text.h"',
                     '#include \\\n  "core/Text.h"', '%:include "core/Text.h"',
                     '#include_next "core/Text.h"', '#import "core/Text.h"'):
            with self.subTest(form=form):
                self.write('app/shell/Shell.cpp', f'#include <vector>\n{form}\n')
                code, out = self.run_check()
                self.assertEqual(code, 1, out)
                self.assertIn('app/shell/Shell.cpp:2:', out)
                self.assertIn("shell lies above the bridge and includes the engine's core", out)

    def test_headers_of_every_suffix_are_read(self):
        for suffix in ('hh', 'hpp', 'inc', 'ipp', 'inl'):
            with self.subTest(suffix=suffix):
                self.write(f'app/shell/Part.{suffix}', '#include "core/Text.h"\n')
                code, out = self.run_check()
                self.assertEqual(code, 1, out)
                self.assertIn(f'app/shell/Part.{suffix}:1:', out)
                os.remove(os.path.join(self.root, f'app/shell/Part.{suffix}'))

    def test_a_symbolic_link_to_an_engine_header_is_the_engine_header(self):
        os.symlink(os.path.join(self.root, 'engine/core/Text.h'),
                   os.path.join(self.root, 'app/shell/Text.h'))
        self.write('app/shell/Shell.cpp', '#include "Text.h"\n')
        code, out = self.run_check()
        self.assertEqual(code, 1, out)
        self.assertIn('app/shell/Shell.cpp:1: #include "Text.h": shell lies above the bridge '
                      "and includes the engine's core", out)

    def test_a_relative_source_folder_reads_the_same_tree(self):
        self.write('app/shell/Shell.cpp', '#include "core/Text.h"\n')
        code, out = self.run_check(source_dir='.', cwd=self.root)
        self.assertEqual(code, 1, out)
        self.assertIn('app/shell/Shell.cpp:1:', out)

    def test_a_test_above_the_bridge_that_includes_the_engine_fails(self):
        self.write('app/shell/tests/ShellTest.cpp', '#include "core/Text.h"\n')
        code, out = self.run_check()
        self.assertEqual(code, 1, out)
        self.assertIn("app/shell/tests/ShellTest.cpp:1: #include \"core/Text.h\": shell lies above "
                      "the bridge and includes the engine's core", out)

    def test_the_engine_is_not_reached_through_the_bridges_private_link(self):
        # Without its own link the shell has no way to core; with one, the
        # link itself is the finding.
        self.graph['shell']['links'] = 'bridge;core'
        code, out = self.run_check()
        self.assertEqual(code, 1, out)
        self.assertIn('shell links core, an engine library below the bridge', out)

    def test_a_bridge_header_that_includes_the_engine_fails_where_the_shell_includes_it(self):
        self.write('app/Common/bridge/Values.h', '#pragma once\n#include "core/Text.h"\n')
        self.write('app/Common/bridge/Bridge.h', '#pragma once\n#include "Values.h"\n')
        code, out = self.run_check()
        self.assertEqual(code, 1, out)
        self.assertIn('app/shell/Shell.cpp:1:', out)
        self.assertIn('app/Common/bridge/Values.h:2: #include "core/Text.h"', out)

    def test_the_bridge_itself_includes_the_engine(self):
        self.write('app/Common/bridge/tests/BridgeTest.cpp', '#include "core/Text.h"\n')
        code, out = self.run_check()
        self.assertEqual(code, 0, out)

    def test_a_foundation_serves_above_the_bridge_too(self):
        self.graph['shell']['links'] = 'bridge;base'
        self.write('app/shell/Shell.cpp', '#include "app/Common/bridge/Bridge.h"\n'
                                          '#include <base/Rules.h>\n')
        code, out = self.run_check()
        self.assertEqual(code, 0, out)


if __name__ == '__main__':
    unittest.main()
