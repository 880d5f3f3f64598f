#!/usr/bin/env python3
"""The CI skip check on the logs of small CTest runs of its own: a skip
fails the check, but for one that says it is a condition of the machine."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'ci_skips.py')

CASES = [
    # (name, the tests: name -> (command, exit), failing names)
    ('nothing skipped', {'a': 'true'}, []),
    ('a skip', {'a': 'echo "skipped: no data"; exit 77', 'b': 'true'}, ['a']),
    ('a machine condition', {'a': 'echo "skipped on this machine: no namespaces"; exit 77'}, []),
    ('a bare exit 77', {'a': 'exit 77', 'b': 'echo "skipped on this machine: x"; exit 77'}, ['a']),
]


class CiSkips(unittest.TestCase):
    def run_ctest(self, folder, tests):
        lines = ['cmake_minimum_required(VERSION 3.25)', 'project(skips NONE)', 'enable_testing()']
        for name, command in tests.items():
            lines.append(f'add_test(NAME {name} COMMAND sh -c [=[{command}]=])')
            lines.append(f'set_tests_properties({name} PROPERTIES SKIP_RETURN_CODE 77)')
        with open(os.path.join(folder, 'CMakeLists.txt'), 'w', encoding='utf-8') as file:
            file.write('\n'.join(lines) + '\n')
        build = os.path.join(folder, 'build')
        subprocess.run(['cmake', '-S', folder, '-B', build], check=True, capture_output=True)
        subprocess.run(['ctest', '-j2'], cwd=build, check=True, capture_output=True)
        return build

    def test_cases(self):
        for name, tests, failing in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                build = self.run_ctest(folder, tests)
                done = subprocess.run([sys.executable, CHECK, build], capture_output=True, text=True)
                found = [line.split(': ')[1] for line in done.stdout.splitlines()
                         if line.startswith('SKIPPED')]
                self.assertEqual(found, failing, done.stdout)
                self.assertEqual(done.returncode, 1 if failing else 0, done.stdout)

    def test_a_run_without_skips_after_one_with_them_passes(self):
        # CTest leaves the list of the last run that skipped: it is removed
        # before the run, as .ci/run does.
        with tempfile.TemporaryDirectory() as folder:
            build = self.run_ctest(folder, {'a': 'echo "skipped: x"; exit 77', 'b': 'true'})
            os.remove(os.path.join(build, 'Testing', 'Temporary', 'LastTestsDisabled.log'))
            subprocess.run(['ctest', '-R', 'b'], cwd=build, check=True, capture_output=True)
            done = subprocess.run([sys.executable, CHECK, build], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stdout)


if __name__ == '__main__':
    unittest.main()
