#!/usr/bin/env python3
"""The check of fixed wait limits on a small tree: each case is one test
script, and the lines the check names in it (none for a wait that
stretches with the test time scale)."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'check_waits.py')

SHARED = '''wait_until() {
    local end=$1
    shift
    while true; do
        "$@" && return 0
        sleep 0.2
    done
}
'''

CASES = [
    # (name, file under the tree, text, lines found)
    ('counted poll loop', 'app/x/tests/a_test.sh',
     'for _ in $(seq 50); do\n    [ -f x ] && break\n    sleep 0.1\ndone\n', [1]),
    ('one-line poll loop', 'app/x/tests/a_test.sh',
     'true\nfor _ in $(seq 50); do [ -s f ] && break; sleep 0.1; done\n', [2]),
    ('seconds limit', 'app/x/tests/a_test.sh',
     'w() {\n    local start=$SECONDS\n    while (( SECONDS - start < 5 )); do\n'
     '        [ -f x ] && return 0\n        sleep 0.2\n    done\n}\n', [2, 3]),
    ('literal limits', 'tools/y/run_test.sh',
     'timeout 10 true\nread -r -t 30 line\ncurl -s --retry 20 http://127.0.0.1/\n', [1, 2, 3]),
    ('python loop in a here-document', 'app/x/tests/a_test.sh',
     'python3 - <<\'PY\'\nimport time\nfor _ in range(300):\n    time.sleep(0.2)\nPY\n', [3]),
    ('python file', 'app/x/tests/probe.py',
     'import time\nwhile True:\n    time.sleep(0.1)\n', [2]),
    # What stretches, or is no poll loop, passes.
    ('the shared wait', 'app/orvanta/tests/desktop_session.sh', SHARED, []),
    ('scaled waits', 'app/x/tests/a_test.sh',
     'wait_until 30 test -f x || fail "no x"\nread -r -t "$(scaled 30)" line\n', []),
    ('steps without a sleep', 'app/x/tests/a_test.sh',
     'for _ in $(seq 8); do\n    next=$(wait_ready "$seq" 2) || break\n    seq=$next\ndone\n', []),
    ('a key held, no loop', 'app/x/tests/a_test.sh',
     'xdotool keydown Return sleep 0.08 keyup Return\n', []),
    ('words in quotes and comments', 'app/x/tests/a_test.sh',
     '# for each: sleep 1, waits SECONDS\npython3 -c \'import sys\n'
     'print(any(x for x in sys.argv))\'\nsleep 0.1\necho "for a while; sleep 1"\n', []),
    ('python that uses the reader', 'app/x/tests/probe.py',
     'import time\nfrom time_scale import scaled\nend = time.monotonic() + scaled(5)\n'
     'while time.monotonic() < end:\n    time.sleep(0.1)\n', []),
    ('a here-document given a scaled limit', 'app/x/tests/a_test.sh',
     'python3 - "$(scaled 30)" <<\'PY\'\nimport time\nfor _ in range(300):\n    time.sleep(0.2)\nPY\n', []),
    # A reader of its own keeps its own rule.
    ('python that reads the scale itself', 'app/x/tests/probe.py',
     'import os, time\nscale = float(os.environ.get("ORVANTA_TEST_TIME_SCALE", "1"))\n'
     'while True:\n    time.sleep(0.1)\n', [2, 3]),
    ('a script that reads the scale itself', 'app/x/tests/a_test.sh',
     'true\nt=$(awk -v s="${ORVANTA_TEST_TIME_SCALE:-1}" \'BEGIN { print 30 * s }\')\n', [2]),
    ('a script outside the tests', 'scripts/run',
     'for _ in $(seq 50); do sleep 0.1; done\n', []),
    ('a wait_until of its own', 'app/x/tests/a_test.sh', SHARED, [4]),
]


class WaitsCheck(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            for relative, text in files.items():
                path = os.path.join(root, relative)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w', encoding='utf-8') as file:
                    file.write(text)
            done = subprocess.run([sys.executable, CHECK, root], capture_output=True,
                                  text=True, check=False)
        return done.returncode, done.stdout

    def test_cases(self):
        for name, relative, text, lines in CASES:
            with self.subTest(name):
                code, out = self.run_check({relative: text})
                found = sorted(int(line.split(':')[1]) for line in out.splitlines()
                               if line.startswith(relative + ':'))
                self.assertEqual(sorted(set(found)), lines, out)
                self.assertEqual(code, 1 if lines else 0, out)

    def test_every_finding_is_listed(self):
        code, out = self.run_check({
            'a/tests/one_test.sh': CASES[0][2],
            'b/tests/two_test.sh': CASES[3][2],
            'app/orvanta/tests/desktop_session.sh': SHARED,
        })
        self.assertEqual(code, 1)
        self.assertIn('a/tests/one_test.sh:1: a poll loop', out)
        self.assertIn('b/tests/two_test.sh:2: read -t', out)
        self.assertIn('4 wait(s) with a fixed limit', out)


if __name__ == '__main__':
    unittest.main()
