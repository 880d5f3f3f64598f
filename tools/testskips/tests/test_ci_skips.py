#!/usr/bin/env python3
"""The CI skip check on the logs of small CTest runs of its own: a skip
fails the check, but for one that says it is a condition of the machine. A
GoogleTest program, registered as the project registers its test programs,
counts as skipped when a case skipped, and each case is judged; one that
ends with another status than 0 fails, skipped cases or not."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, '..', 'ci_skips.py')
SOURCE = os.path.normpath(os.path.join(HERE, '..', '..', '..'))

GTEST_PROGRAM = r'''
#include <gtest/gtest.h>
TEST(Case, Passes) { SUCCEED(); }
TEST(Case, SkipsForTheMachine) { GTEST_SKIP() << "skipped on this machine: no webcam"; }
TEST(Case, Skips) { GTEST_SKIP() << "no data"; }
TEST(Case, Fails) { FAIL() << "broken"; }
TEST(Case, DISABLED_Later) {}
#ifdef EXIT_AFTER
#include <cstdlib>
// Ends the program with that status after gtest's summary, without a word.
struct ExitAfter { ~ExitAfter() { std::_Exit(EXIT_AFTER); } } exitAfter;
#endif
'''

GTEST_CASES = [
    # (name, the program, the cases it runs, CTest's verdict, the cases the check fails on)
    ('passing', 'program', 'Case.Passes', 'Passed', []),
    ('machine', 'program', 'Case.Passes:Case.SkipsForTheMachine', 'Skipped', []),
    ('skip', 'program', 'Case.Passes:Case.Skips', 'Skipped', ['Case.Skips']),
    ('both', 'program', 'Case.SkipsForTheMachine:Case.Skips', 'Skipped', ['Case.Skips']),
    ('with_disabled', 'program', 'Case.Skips:Case.DISABLED_Later', 'Skipped', ['Case.Skips']),
    # A failed case is never hidden by a skip beside it.
    ('failing', 'program', 'Case.Skips:Case.Fails', 'Failed', []),
    # Nor a status other than 0 after the skipped cases' list.
    ('exiting', 'exiting', 'Case.SkipsForTheMachine', 'Failed', []),
    ('exiting_passing', 'exiting', 'Case.Passes', 'Failed', []),
]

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

    def test_a_test_program_with_a_skipped_case(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, 'program.cpp'), 'w', encoding='utf-8') as file:
                file.write(GTEST_PROGRAM)
            lines = ['cmake_minimum_required(VERSION 3.25)', 'project(skips CXX)', 'enable_testing()',
                     f'include({SOURCE}/cmake/OrvantaLibrary.cmake)', 'find_package(GTest REQUIRED)',
                     'add_executable(program program.cpp)',
                     'target_link_libraries(program PRIVATE GTest::gtest_main)',
                     'add_executable(exiting program.cpp)',
                     'target_compile_definitions(exiting PRIVATE EXIT_AFTER=3)',
                     'target_link_libraries(exiting PRIVATE GTest::gtest_main)']
            for name, program, cases, _, _ in GTEST_CASES:
                lines.append(f'orvanta_gtest_test(NAME {name} COMMAND $<TARGET_FILE:{program}> '
                             f'--gtest_color=no --gtest_filter={cases})')
            with open(os.path.join(folder, 'CMakeLists.txt'), 'w', encoding='utf-8') as file:
                file.write('\n'.join(lines) + '\n')
            build = os.path.join(folder, 'build')
            subprocess.run(['cmake', '-S', folder, '-B', build, '-G', 'Ninja'], check=True,
                           capture_output=True)
            subprocess.run(['cmake', '--build', build], check=True, capture_output=True)
            run = subprocess.run(['ctest', '-j2'], cwd=build, capture_output=True, text=True)
            verdicts = dict(re.findall(r'Test +#\d+: (\w+) \.+[ *]*(Passed|Skipped|Failed)',
                                       run.stdout))
            done = subprocess.run([sys.executable, CHECK, build], capture_output=True, text=True)
            for name, _, _, verdict, failing in GTEST_CASES:
                with self.subTest(name):
                    self.assertEqual(verdicts.get(name), verdict, run.stdout)
                    found = [line.split(': ')[2] for line in done.stdout.splitlines()
                             if line.startswith(f'SKIPPED, though this machine can run it: {name}:')]
                    self.assertEqual(found, failing, done.stdout)
            self.assertEqual(done.returncode, 1, done.stdout)
            self.assertIn('machine: Case.SkipsForTheMachine: skipped on this machine: no webcam',
                          done.stdout)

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
