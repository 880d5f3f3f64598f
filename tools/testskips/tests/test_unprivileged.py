#!/usr/bin/env python3
"""The runner of the *_unprivileged tests (cmake/unprivileged.sh) on a
program inside a folder only its owner may enter, as a checkout in root's
home lies: the program runs, as nobody when the runner starts as root, with
its arguments and its exit status, and the runner's own folder goes."""

import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.normpath(os.path.join(HERE, '..', '..', '..', 'cmake', 'unprivileged.sh'))
NOBODY = 65534

PROGRAM = '''#!/bin/sh
echo "uid $(id -u)"
echo "from $0"
echo "args $*"
exit 3
'''


class Unprivileged(unittest.TestCase):
    def test_a_program_in_a_folder_nobody_may_enter_runs(self):
        with tempfile.TemporaryDirectory() as home:
            self.assertEqual(os.stat(home).st_mode & 0o777, 0o700)
            build = os.path.join(home, 'checkout', 'build')
            os.makedirs(build)
            program = os.path.join(build, 'test_program')
            with open(program, 'w', encoding='utf-8') as file:
                file.write(PROGRAM)
            os.chmod(program, 0o755)
            done = subprocess.run([RUNNER, program, 'a', 'b c'], cwd=build,
                                  capture_output=True, text=True, check=False)
        said = dict(line.split(' ', 1) for line in done.stdout.splitlines() if ' ' in line)
        self.assertEqual(done.returncode, 3, done.stdout + done.stderr)
        self.assertEqual(said.get('uid'), str(NOBODY if os.geteuid() == 0 else os.geteuid()),
                         done.stdout)
        self.assertEqual(said.get('args'), 'a b c', done.stdout)
        if os.geteuid() == 0:
            # Run from the runner's folder, which is gone again.
            self.assertNotEqual(os.path.dirname(said['from']), build)
            self.assertFalse(os.path.exists(os.path.dirname(said['from'])), done.stdout)


if __name__ == '__main__':
    unittest.main()
