#!/usr/bin/env python3
"""The compiler probe on a small tree and build of its own: a foundation
(base), engine libraries (core, data, controllers), the bridge with its
tests' peer, a shell library and a program above it, each source with its
own command line in compile_commands.json, compiled through a compiler that
notes every file it is handed."""

import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE = os.path.join(HERE, 'compiler_refuses_engine_headers.py')
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'testsupport'))
from time_scale import scaled  # noqa: E402

SOURCES = {
    'base/Utf8Text.h': '#pragma once\n',
    'engine/core/MainApp.h': '#pragma once\nclass MainApp {};\n',
    'engine/data/TileKey.h': '#pragma once\n',
    'engine/data/MercatorTile.h': '#pragma once\n#include "data/TileKey.h"\n',
    'app/Common/bridge/MainController_Bridge.h': (
        '#pragma once\nclass MainApp;\nclass MainController_Bridge {\n'
        '#if __has_include("app/Common/bridge/tests/BridgeTestPeer.h")\n'
        '    friend class BridgeTestPeer;\n#endif\n'
        '    MainApp* _mainCtrl() const { return nullptr; }\n};\n'),
    'app/Common/bridge/tests/BridgeTestPeer.h': (
        '#pragma once\n#include "app/Common/bridge/MainController_Bridge.h"\n'
        '#include "core/MainApp.h"\n'),
    'app/Common/bridge/tests/BridgeTest.cpp': '',
    'engine/controllers/Screen.cpp': '',
    'app/shell/Shell.cpp': '',
    'app/shell/views/ShellView.cpp': '',
    'app/orvanta/main.cpp': '',
}

# Each header's include names in the build's staged folders, per library.
STAGED = {
    'include/base': {'base/Utf8Text.h': 'base/Utf8Text.h'},
    'include/core': {'core/MainApp.h': 'engine/core/MainApp.h',
                     'engine/core/MainApp.h': 'engine/core/MainApp.h'},
    'include/data': {f'{prefix}data/{name}': f'engine/data/{name}'
                     for prefix in ('', 'engine/') for name in ('TileKey.h', 'MercatorTile.h')},
    'include/bridge': {'app/Common/bridge/MainController_Bridge.h':
                       'app/Common/bridge/MainController_Bridge.h'},
    'include-tests/bridge': {'app/Common/bridge/tests/BridgeTestPeer.h':
                             'app/Common/bridge/tests/BridgeTestPeer.h'},
}

# target -> (its staged include folders, its sources)
TARGETS = {
    'controllers': (['include/data', 'include/core', 'include/base'], ['engine/controllers/Screen.cpp']),
    'test_bridge': (['include/bridge', 'include-tests/bridge', 'include/data', 'include/core',
                     'include/base'], ['app/Common/bridge/tests/BridgeTest.cpp']),
    'shell': (['include/bridge', 'include/base'], ['app/shell/Shell.cpp', 'app/shell/views/ShellView.cpp']),
    'orvanta': (['include/bridge', 'include/base'], ['app/orvanta/main.cpp']),
}

GRAPH = '''order\ttestsupport;base;core;data;controllers;bridge;shell
test_plug_ins\t
foundations\ttestsupport;base
library\tbase\nlinks\t\npublic_links\t\ndirs\t{src}/base\ntests\t{src}/base/tests
library\tcore\nlinks\tbase\npublic_links\tbase\ndirs\t{src}/engine/core\ntests\t{src}/engine/core/tests
library\tdata\nlinks\tcore\npublic_links\tcore\ndirs\t{src}/engine/data\ntests\t{src}/engine/data/tests
library\tcontrollers\nlinks\tdata\npublic_links\tdata\ndirs\t{src}/engine/controllers
tests\t{src}/engine/controllers/tests
library\tbridge\nlinks\tcontrollers\npublic_links\t$<LINK_ONLY:controllers>
dirs\t{src}/app/Common/bridge\ntests\t{src}/app/Common/bridge/tests
library\tshell\nlinks\tbridge\npublic_links\tbridge\ndirs\t{src}/app/shell\ntests\t{src}/app/shell/tests
program\ttest_bridge\t{src}/app/Common/bridge/tests\tbridge;bridge_test_headers;controllers
program\torvanta\t{src}/app/orvanta\tshell
'''


class CompilerProbe(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.src = os.path.join(self.folder.name, 'src')
        self.build = os.path.join(self.folder.name, 'build')
        for relative, text in SOURCES.items():
            self.write(os.path.join(self.src, relative), text)
        for stage, links in STAGED.items():
            for name, relative in links.items():
                link = os.path.join(self.build, stage, name)
                os.makedirs(os.path.dirname(link), exist_ok=True)
                os.symlink(os.path.join(self.src, relative), link)
        self.write(os.path.join(self.build, 'library-graph.txt'), GRAPH.format(src=self.src))
        # The compiler notes each file it is handed, then compiles it.
        self.handed = os.path.join(self.folder.name, 'handed.txt')
        self.compiler = os.path.join(self.folder.name, 'noting-c++')
        self.write(self.compiler, f'#!/bin/sh\nfor last; do :; done\n'
                                  f'echo "$last" >> {self.handed}\nexec {shutil.which("c++")} "$@"\n')
        os.chmod(self.compiler, os.stat(self.compiler).st_mode | stat.S_IXUSR)
        # The source's own include folders: none but its target's.
        self.own_includes = {}

    def tearDown(self):
        self.folder.cleanup()

    @staticmethod
    def write(path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as file:
            file.write(text)

    def tree(self):
        return sorted(os.path.join(folder, name) for folder, _, files in os.walk(self.src)
                      for name in files)

    def write_compile_commands(self):
        entries = []
        for target, (stages, sources) in TARGETS.items():
            for source in sources:
                path = os.path.join(self.src, source)
                output = f'{os.path.dirname(source)}/CMakeFiles/{target}.dir/{os.path.basename(source)}.o'
                includes = [f'-I{os.path.join(self.build, stage)}' for stage in stages]
                includes += [f'-I{folder}' for folder in self.own_includes.get(source, [])]
                entries.append({'directory': self.build, 'file': path,
                                'arguments': [self.compiler, '-std=c++20', *includes,
                                              '-o', output, '-c', path]})
        self.write(os.path.join(self.build, 'compile_commands.json'), json.dumps(entries))

    def run_probe(self):
        self.write_compile_commands()
        done = subprocess.run([sys.executable, PROBE, self.build, self.src],
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout + done.stderr

    def test_a_sound_tree_passes_and_nothing_is_written_into_it(self):
        before = self.tree()
        code, out = self.run_probe()
        self.assertEqual(code, 0, out)
        self.assertEqual(self.tree(), before)
        with open(self.handed, encoding='utf-8') as file:
            handed = file.read().split()
        self.assertTrue(handed)
        # A probe killed halfway leaves nothing behind: none lies in the tree.
        self.assertFalse([path for path in handed if path.startswith(self.src + os.sep)])

    def test_a_shell_source_with_the_source_root_of_its_own_fails(self):
        for source in ('app/shell/views/ShellView.cpp', 'app/orvanta/main.cpp'):
            with self.subTest(source=source):
                self.own_includes = {source: [self.src]}
                code, out = self.run_probe()
                self.assertNotEqual(code, 0, out)
                self.assertIn(f'{source} of', out)
                self.assertIn('reached the engine root', out)

    def test_a_probe_ended_by_sigterm_leaves_no_scratch_folder(self):
        # A compiler that notes its process and then waits on a pipe nobody
        # writes: the probes stand still, each in its scratch folder, until
        # the signal.
        fifo = os.path.join(self.folder.name, 'never-written')
        os.mkfifo(fifo)
        self.write(self.compiler, f'#!/bin/sh\necho $$ >> {self.handed}\nexec cat {fifo}\n')
        self.write_compile_commands()
        scratch = os.path.join(self.folder.name, 'tmp')
        os.mkdir(scratch)
        probe = subprocess.Popen([sys.executable, PROBE, self.build, self.src],
                                 env=dict(os.environ, TMPDIR=scratch),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            deadline = time.monotonic() + scaled(60)
            while not (os.path.exists(self.handed) and os.path.getsize(self.handed)):
                self.assertIsNone(probe.poll(), 'the probe ended before it compiled')
                self.assertLess(time.monotonic(), deadline, 'no compiler was started')
                time.sleep(0.05)
            self.assertEqual([name for name in os.listdir(scratch)
                              if name.startswith('layering-probe-')],
                             os.listdir(scratch))
            self.assertTrue(os.listdir(scratch))
            probe.send_signal(signal.SIGTERM)
            out, _ = probe.communicate(timeout=scaled(60))
        finally:
            if probe.poll() is None:
                probe.kill()
                probe.communicate()
        with open(self.handed, encoding='utf-8') as file:
            compilers = [int(pid) for pid in file.read().split()]
        survivors = [pid for pid in compilers if os.path.exists(f'/proc/{pid}')]
        for pid in survivors:  # a broken probe's compilers would wait for ever
            os.kill(pid, signal.SIGKILL)
        self.assertEqual(probe.returncode, -signal.SIGTERM, out)
        self.assertEqual(os.listdir(scratch), [], out)
        # Its compilers went with it.
        self.assertTrue(compilers)
        self.assertEqual(survivors, [], 'compilers still running')


if __name__ == '__main__':
    unittest.main(verbosity=2)
