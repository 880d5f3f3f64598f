#!/usr/bin/env python3
"""The readers of the test time scale of the shell scripts, the Python
scripts and CTest's limits keep one rule: each reads the same table of
values to the same factor, and refuses the same values naming the variable.
(The C++ reader has its table in WaitUntilTest.cpp.)"""

import math
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, '..', '..'))
sys.path.insert(0, os.path.join(SOURCE, 'testsupport'))
from time_scale import VARIABLE, time_scale  # noqa: E402

REFUSED = None
CASES = [
    # (value, None for unset; the factor, or REFUSED)
    (None, 1.0), ('3', 3.0), ('2.5', 2.5), ('0.5', 1.0), ('1000', 1000.0), ('007', 7.0),
    ('3x', REFUSED), ('0', REFUSED), ('0.0', REFUSED), ('-2', REFUSED), ('', REFUSED),
    ('1e3', REFUSED), ('3.', REFUSED), (' 3', REFUSED), ('1000.5', REFUSED),
]
MESSAGE = f'{VARIABLE} must be a positive decimal number up to 1000'


def environment(value):
    env = {k: v for k, v in os.environ.items() if k != VARIABLE}
    if value is not None:
        env[VARIABLE] = value
    return env


class TimeScaleReaders(unittest.TestCase):
    def test_python(self):
        for value, factor in CASES:
            with self.subTest(value=value):
                env = environment(value)
                if factor is REFUSED:
                    with self.assertRaises(ValueError) as refused:
                        time_scale(env)
                    self.assertIn(MESSAGE, str(refused.exception))
                    self.assertIn(f"not '{value}'", str(refused.exception))
                else:
                    self.assertEqual(time_scale(env), factor)

    def test_shell(self):
        reader = os.path.join(SOURCE, 'testsupport', 'time_scale.sh')
        for value, factor in CASES:
            with self.subTest(value=value):
                done = subprocess.run(
                    ['bash', '-c', f'. "{reader}"; scaled 10; scaled_whole 0.25; echo went on'],
                    env=environment(value), capture_output=True, text=True)
                if factor is REFUSED:
                    self.assertEqual(done.returncode, 2, done.stdout)
                    self.assertEqual(done.stdout, '')  # the script stops there
                    self.assertIn(MESSAGE, done.stderr)
                    self.assertIn(f"not '{value}'", done.stderr)
                else:
                    scaled, whole, went_on = done.stdout.split('\n')[:3]
                    self.assertEqual(float(scaled), 10 * factor, done.stderr)
                    self.assertEqual(int(whole), math.ceil(0.25 * factor))
                    self.assertEqual(went_on, 'went on')

    def test_ctest_limits(self):
        reader = os.path.join(SOURCE, 'cmake', 'OrvantaTimeScale.cmake')
        for value, factor in CASES:
            with self.subTest(value=value):
                done = subprocess.run(['cmake', '-P', reader], env=environment(value),
                                      capture_output=True, text=True)
                if factor is REFUSED:
                    self.assertNotEqual(done.returncode, 0, done.stderr)
                    self.assertIn(MESSAGE, ' '.join(done.stderr.split()))
                else:
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(int(done.stderr), math.ceil(factor))


if __name__ == '__main__':
    unittest.main()
