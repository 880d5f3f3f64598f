#!/usr/bin/env python3
"""The syntax pass on small clang build folders of its own: it fails on a
source clang refuses though gcc takes it, names that source alone, leaves
out what the build compiled, and fails on a source not made yet."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PASS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'syntax_pass.py')

GOOD = 'int twice(int x) { return 2 * x; }\n'
# clang 14 cannot capture the names of a structured binding; gcc can.
CAPTURED_BINDING = '''#include <utility>
int sum() {
    const auto [a, b] = std::pair{1, 2};
    return [a, b] { return a + b; }();
}
'''
UNUSED = 'int unused() { int x = 0; return 1; }\n'
PAIR = '#include <utility>\nint first() { return std::pair{1, 2}.first; }\n'
PRECOMPILED = ['--precompile', 'utility', 'string', '--precompile-where-named', 'vector']

CASES = [
    # (name, sources, extra arguments, exit status, sources named as refused)
    ('clean', {'good.cpp': GOOD}, [], 0, []),
    ('refused', {'good.cpp': GOOD, 'bad.cpp': CAPTURED_BINDING}, [], 1, ['bad.cpp']),
    ('a warning under -Werror', {'warn.cpp': UNUSED}, [], 1, ['warn.cpp']),
    ('a warning let pass', {'warn.cpp': UNUSED}, ['--no-werror'], 0, []),
    ('clean with a precompiled header', {'good.cpp': GOOD, 'pair.cpp': PAIR}, PRECOMPILED, 0, []),
    ('refused with a precompiled header', {'good.cpp': GOOD, 'bad.cpp': CAPTURED_BINDING},
     PRECOMPILED, 1, ['bad.cpp']),
]


class SyntaxPass(unittest.TestCase):
    def configure(self, folder, sources, extra_cmake=''):
        for name, text in sources.items():
            with open(os.path.join(folder, name), 'w', encoding='utf-8') as file:
                file.write(text)
        with open(os.path.join(folder, 'CMakeLists.txt'), 'w', encoding='utf-8') as file:
            file.write('cmake_minimum_required(VERSION 3.25)\nproject(p CXX)\n'
                       'set(CMAKE_CXX_STANDARD 20)\nset(CMAKE_EXPORT_COMPILE_COMMANDS ON)\n'
                       'add_compile_options(-Wall -Werror)\n'
                       f'add_library(p STATIC {" ".join(sorted(sources))})\n' + extra_cmake)
        build = os.path.join(folder, 'build')
        env = dict(os.environ, CC='clang', CXX='clang++')
        subprocess.run(['cmake', '-S', folder, '-B', build, '-G', 'Ninja'], env=env, check=True,
                       capture_output=True)
        return build

    def run_pass(self, build, *extra):
        return subprocess.run([sys.executable, PASS, build, '--jobs', '2', *extra],
                              capture_output=True, text=True)

    def test_cases(self):
        for name, sources, extra, status, refused in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                done = self.run_pass(self.configure(folder, sources), *extra)
                self.assertEqual(done.returncode, status, done.stdout)
                named = [line.rsplit('/', 1)[-1] for line in done.stdout.splitlines()
                         if line.startswith('refused: ')]
                self.assertEqual(named, refused, done.stdout)
                if extra is PRECOMPILED:
                    self.assertIn('1 precompiled headers for 2 of 2 units', done.stdout)

    def test_a_relative_build_folder_reads_its_precompiled_headers(self):
        with tempfile.TemporaryDirectory() as folder:
            self.configure(folder, {'good.cpp': GOOD, 'pair.cpp': PAIR})
            done = subprocess.run([sys.executable, PASS, 'build', *PRECOMPILED], cwd=folder,
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stdout)
            self.assertNotIn('read again', done.stdout)

    def test_what_the_build_compiled_is_left_out(self):
        with tempfile.TemporaryDirectory() as folder:
            build = self.configure(folder, {'good.cpp': GOOD, 'other.cpp': GOOD.replace('twice', 'thrice')})
            subprocess.run(['ninja', '-C', build, 'CMakeFiles/p.dir/good.cpp.o'], check=True,
                           capture_output=True)
            done = self.run_pass(build)
            self.assertEqual(done.returncode, 0, done.stdout)
            self.assertIn('1 of 1 translation units pass the syntax pass (1 compiled by the build',
                          done.stdout)

    def test_a_source_not_made_yet_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            made = 'add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/made.cpp COMMAND ' \
                   '${CMAKE_COMMAND} -E echo "int made() { return 1; }" > ${CMAKE_BINARY_DIR}/made.cpp)\n' \
                   'target_sources(p PRIVATE ${CMAKE_BINARY_DIR}/made.cpp)\n'
            build = self.configure(folder, {'good.cpp': GOOD}, made)
            done = self.run_pass(build)
            self.assertEqual(done.returncode, 1, done.stdout)
            self.assertIn('not made yet (build the generated sources first):', done.stdout)


if __name__ == '__main__':
    if not shutil.which('clang++'):
        if os.environ.get('ORVANTA_NO_SKIPS') == '1':
            sys.exit('clang++ is not installed, where every tool the tests need must be')
        print('skipped: clang++ is not installed (scripts/packages/fuzz.txt)')
        sys.exit(77)
    unittest.main()
