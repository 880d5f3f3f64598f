#!/usr/bin/env python3
"""Fails when the last ctest run skipped a test this machine can run.

In CI every tool, data set and service the tests need is installed, so a
skip there hides a failure. The skips of the test scripts fail by
themselves there (ORVANTA_NO_SKIPS=1, testsupport/skip.sh); this check
catches every other skip CTest counted. A test may skip only for a
condition CI does not promise either, which it says in a line starting
"skipped on this machine:" (skip_machine, ORVANTA_SKIP_MACHINE()). A
GoogleTest program counts as skipped when it skipped a case
(orvanta_gtest_skips): each skipped case is judged by its own message.
Reads the build folder's
Testing/Temporary/LastTestsDisabled.log (the tests that did not run) and
LastTest.log (their output); remove the first before the run, as CTest
leaves it as it was when no test skipped.

    ci_skips.py BUILD_DIR
"""

import os
import re
import sys

ALLOWED = 'skipped on this machine:'
TEST_LINE = re.compile(r'^\d+/\d+ Test: (.+)$')
CASE_RUN = re.compile(r'^\[ RUN      \] (\S+)$')
CASE_SKIPPED = re.compile(r'^\[  SKIPPED \] (\S+) \(\d+ ms\)$')
CASE_SKIP_LINE = re.compile(r'^\S.*:\d+: Skipped$')


def skipped_tests(folder):
    path = os.path.join(folder, 'LastTestsDisabled.log')
    if not os.path.exists(path):
        return []
    with open(path, encoding='utf-8', errors='replace') as file:
        return [line.split(':', 1)[1].strip() for line in file if ':' in line]


def outputs(folder):
    """Each test's output lines, by name."""
    found, current, inside = {}, None, False
    path = os.path.join(folder, 'LastTest.log')
    if not os.path.exists(path):
        return found
    with open(path, encoding='utf-8', errors='replace') as file:
        for line in file:
            line = line.rstrip('\n')
            match = TEST_LINE.match(line)
            if match:
                current, inside = match.group(1), False
                found[current] = []
            elif current and line == '<end of output>':
                inside = False
            elif current and line == 'Output:':
                inside = True
            elif inside and not line.startswith('-' * 20):
                found[current].append(line)
    return found


def skipped_cases(lines):
    """The GoogleTest cases a program's output reports skipped: (case, the
    lines of its message)."""
    found, case, said = [], None, []
    for line in lines:
        run = CASE_RUN.match(line)
        if run:
            case, said = run.group(1), []
            continue
        skipped = CASE_SKIPPED.match(line)
        if skipped and skipped.group(1) == case:
            message = said[next((i + 1 for i, l in enumerate(said) if CASE_SKIP_LINE.match(l)), 0):]
            found.append((case, message))
            case = None
        elif case:
            said.append(line)
    return found


def judged(name, lines):
    """(allowed, the reason) of each skip of a test: of each case of a
    GoogleTest program, else of the test as a whole."""
    cases = skipped_cases(lines)
    if not cases:
        allowed = next((l for l in lines if l.startswith(ALLOWED)), None)
        reason = allowed or next((l for l in lines if l.startswith('skipped')), 'no reason given')
        return [(allowed is not None, f'{name}: {reason}')]
    return [(any(l.startswith(ALLOWED) for l in message),
             f'{name}: {case}: {next((l for l in message if l.strip()), "no reason given")}')
            for case, message in cases]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = os.path.join(sys.argv[1], 'Testing', 'Temporary')
    said = outputs(folder)
    hidden = []
    for name in skipped_tests(folder):
        for allowed, reason in judged(name, said.get(name, [])):
            if allowed:
                print(reason)
            else:
                hidden.append(reason)
    for line in hidden:
        print(f'SKIPPED, though this machine can run it: {line}')
    if hidden:
        print(f'{len(hidden)} skip(s) of tests this machine can run')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
