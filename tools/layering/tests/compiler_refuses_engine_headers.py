#!/usr/bin/env python3
"""A file of a library above the bridge (and of the headless driver) that
includes an engine header does not compile, however the include is written.

Each probe is compiled with the very command line the build uses for the
target's sources (compile_commands.json), only checked for syntax. A probe of
an engine library that links the header's library, and a probe of each shell
target that includes a header it may use, must compile: the refusals are
then the include folders' doing, not a broken command line.

    compiler_refuses_engine_headers.py BUILD_DIR SOURCE_DIR
"""

import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

ENGINE_HEADER = 'data/MercatorTile.h'
# What every shell target may include: a foundation's header.
ALLOWED_HEADER = 'base/Utf8Text.h'
SHELL_TARGETS = ('shell', 'share', 'cloud', 'devices', 'screens', 'desktop', 'orvanta-headless')
ENGINE_TARGET = 'controllers'

# Each form: the probe's text, and the other files it needs beside it
# (name -> text, or name -> ('link', target) for a symbolic link). A quoted
# include finds a link beside the including file by that file's own folder;
# the engine header behind it then finds none of the engine headers it
# includes. (A link to an engine header that includes no other is left to
# the layering check, which reads where links point.)
FORMS = {
    'plain': ('#include "data/MercatorTile.h"\n', {}),
    'through the source root': ('#include "engine/data/MercatorTile.h"\n', {}),
    'angle brackets': ('#include <data/MercatorTile.h>\n', {}),
    'comment inside': ('#include /* */ "data/MercatorTile.h"\n', {}),
    'line continuation': ('#include \\\n  "data/MercatorTile.h"\n', {}),
    'macro': ('#define ENGINE_HEADER "data/MercatorTile.h"\n#include ENGINE_HEADER\n', {}),
    '.inc file': ('#include "probe.inc"\n', {'probe.inc': '#include "data/MercatorTile.h"\n'}),
    '.hh file': ('#include "probe.hh"\n', {'probe.hh': '#include "data/MercatorTile.h"\n'}),
    'symbolic link': ('#include "Tile.h"\n', {'Tile.h': ('link', 'engine/data/MercatorTile.h')}),
    'digraph': ('%:include "data/MercatorTile.h"\n', {}),
    'include_next': ('#include_next "data/MercatorTile.h"\n', {}),
    'import': ('#import "data/MercatorTile.h"\n', {}),
}


def target_commands(build_dir):
    """target name -> the argument list of one of its C++ compiles."""
    with open(os.path.join(build_dir, 'compile_commands.json'), encoding='utf-8') as file:
        entries = json.load(file)
    commands = {}
    for entry in entries:
        if not entry['file'].endswith('.cpp'):
            continue
        argv = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
        output = argv[argv.index('-o') + 1] if '-o' in argv else ''
        marker = '/CMakeFiles/'
        if marker not in '/' + output:
            continue
        target = ('/' + output).split(marker)[1].split('.dir/')[0]
        commands.setdefault(target, (entry['directory'], argv))
    return commands


def syntax_command(argv):
    """The compile without its launcher, output, dependency file and source."""
    kept, skip = [], 0
    for index, arg in enumerate(argv):
        if skip:
            skip -= 1
            continue
        if index == 0 and os.path.basename(arg) == 'ccache':
            continue
        if arg in ('-o', '-c', '-MF', '-MT', '-MQ'):
            skip = 1
            continue
        if arg in ('-MD', '-MMD') or arg.endswith('.cpp'):
            continue
        kept.append(arg)
    if kept and os.path.basename(kept[0]) == 'ccache':
        kept = kept[1:]
    return kept + ['-fsyntax-only']


class CompilerRefusesEngineHeaders(unittest.TestCase):
    build_dir = None
    source_dir = None

    @classmethod
    def setUpClass(cls):
        cls.commands = target_commands(cls.build_dir)

    def compile(self, target, text, beside=None):
        self.assertIn(target, self.commands, f'no compile of {target} in compile_commands.json')
        directory, argv = self.commands[target]
        with tempfile.TemporaryDirectory() as folder:
            for name, content in (beside or {}).items():
                path = os.path.join(folder, name)
                if isinstance(content, tuple):
                    os.symlink(os.path.join(self.source_dir, content[1]), path)
                else:
                    with open(path, 'w', encoding='utf-8') as file:
                        file.write(content)
            probe = os.path.join(folder, 'probe.cpp')
            with open(probe, 'w', encoding='utf-8') as file:
                file.write(text + 'int probe();\n')
            done = subprocess.run(syntax_command(argv) + [probe], cwd=directory,
                                  capture_output=True, text=True, check=False)
        return done.returncode, done.stderr

    def test_the_engine_header_compiles_where_its_library_is_linked(self):
        code, errors = self.compile(ENGINE_TARGET, FORMS['plain'][0])
        self.assertEqual(code, 0, errors)

    def test_shell_targets_compile_what_they_may_include(self):
        for target in SHELL_TARGETS:
            with self.subTest(target=target):
                code, errors = self.compile(target, f'#include "{ALLOWED_HEADER}"\n')
                self.assertEqual(code, 0, errors)

    def test_no_form_of_include_reaches_the_engine_from_a_shell(self):
        for target in SHELL_TARGETS:
            for form, (text, beside) in FORMS.items():
                with self.subTest(target=target, form=form):
                    code, errors = self.compile(target, text, beside)
                    self.assertNotEqual(code, 0, f'{target} compiled {form!r}:\n{text}')
                    self.assertIn('No such file or directory', errors)


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    CompilerRefusesEngineHeaders.build_dir = os.path.abspath(sys.argv[1])
    CompilerRefusesEngineHeaders.source_dir = os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
