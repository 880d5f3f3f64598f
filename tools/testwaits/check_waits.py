#!/usr/bin/env python3
"""Lists the waits of the test scripts whose limit is fixed, and fails on any.

A limit only ends a broken test; a slow or busy machine stretches it by the
test time scale (ORVANTA_TEST_TIME_SCALE). The test scripts wait through
the shared wait_until of app/orvanta/tests/desktop_session.sh, whose loop
alone may sleep; the Python probes stretch theirs with the reader of
testsupport/time_scale.py. Found are, in the shell scripts and Python files
of every tests folder (and scripts named *_test.sh):
  - a loop that sleeps (a poll loop counting its own turns or time), but
    the loop of the shared wait_until,
  - a limit measured in bash's $SECONDS,
  - a literal limit given to a command (timeout N, read -t N, curl --retry
    N, --max-time N, -m N),
  - Python that sleeps in a loop (a file, or a here-document of a shell
    script) without the Python reader of the scale (or, in a here-document,
    a limit the script stretched with scaled),
  - a script that reads ORVANTA_TEST_TIME_SCALE itself instead of through
    the reader of its language (testsupport/time_scale.sh, .py): one rule
    for the value.
Each finding names the file and the line.

    check_waits.py SOURCE_DIR
"""

import ast
import os
import re
import sys

SHARED_WAIT = ('app/orvanta/tests/desktop_session.sh', 'wait_until')
SCALE = 'ORVANTA_TEST_TIME_SCALE'
PYTHON_READER = re.compile(r'^\s*(from\s+time_scale\s+import|import\s+time_scale)\b', re.M)
SHELL_READS = re.compile(r'\$\{?' + SCALE + r'\b')
SHELL_SCALED = re.compile(r'\bscaled(_whole)?\b')
SKIPPED_DIRS = {'.git', 'node_modules', '__pycache__'}
HEREDOC = re.compile(r"<<-?\s*(['\"]?)(\w+)\1")
FUNCTION = re.compile(r'^(\s*)(?:function\s+)?([\w-]+)\s*\(\)\s*\{(.*)$')
STATEMENT_SPLIT = re.compile(r';|&&|\|\||\||\bthen\b|\bdo\b|\belse\b|[{}()!]')
LOOP = re.compile(r'^(for|while|until)\b')
LITERAL_LIMITS = (
    (re.compile(r'^timeout\s+(-\S+\s+)*[0-9.]+[smhd]?\b'), 'timeout with a fixed limit'),
    (re.compile(r'^read\b[^#]*\s-[a-zA-Z]*t\s*[0-9.]+'), 'read -t with a fixed limit'),
    (re.compile(r'^curl\b.*\s--retry\s+[0-9]+'), 'curl --retry with a fixed count'),
    (re.compile(r'^curl\b.*\s(--max-time|-m)\s+[0-9.]+'), 'curl with a fixed time limit'),
)


def test_scripts(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith('build'))
        in_tests = 'tests' in os.path.relpath(folder, root).split(os.sep)
        for name in sorted(files):
            if name.endswith(('.sh', '.py')) and (in_tests or name.endswith('_test.sh')):
                yield os.path.join(folder, name)


def python_sleeps_in_loop(text, first_line=1):
    """Lines of the loops that call sleep, in Python TEXT (none when it does
    not parse: a fragment is left to its own file's test)."""
    try:
        tree = ast.parse(text)
    except SyntaxError:
        return []
    found = []
    for node in ast.walk(tree):
        if isinstance(node, (ast.For, ast.While)):
            for inner in ast.walk(node):
                if isinstance(inner, ast.Call):
                    called = inner.func
                    name = called.attr if isinstance(called, ast.Attribute) else getattr(called, 'id', '')
                    if name == 'sleep':
                        found.append(node.lineno + first_line - 1)
                        break
    return sorted(set(found))


def own_read(number):
    return number, f'reads {SCALE} itself: use the reader testsupport/time_scale.*'


def python_own_reads(text):
    """Lines of Python TEXT that name the variable as a string of its own
    (an environment look-up), none when it does not parse."""
    try:
        tree = ast.parse(text)
    except SyntaxError:
        return []
    return [own_read(node.lineno) for node in ast.walk(tree)
            if isinstance(node, ast.Constant) and node.value == SCALE]


def check_python(path, text):
    found = python_own_reads(text)
    if not PYTHON_READER.search(text):
        found += [(line, 'Python sleeps in a loop with a limit the test time scale does not stretch')
                  for line in python_sleeps_in_loop(text)]
    return found


def statements(line):
    """The commands of a line, each stripped of the keywords before it."""
    for part in STATEMENT_SPLIT.split(line):
        part = part.strip()
        if part:
            yield part


def shell_lines(text):
    """Per line: its number, its code (quoted text emptied, comments gone)
    and the here-documents it starts, as (terminator, tabs stripped); the
    bodies of here-documents come as their own lines with None for code."""
    quote = None
    heredocs = []
    for number, raw in enumerate(text.split('\n'), 1):
        if heredocs and quote is None:
            terminator, dash = heredocs[0]
            yield number, None, raw
            if (raw.lstrip('\t') if dash else raw) == terminator:
                heredocs.pop(0)
            continue
        code, started, i = [], [], 0
        while i < len(raw):
            c = raw[i]
            if quote:
                if c == '\\' and quote == '"':
                    i += 2
                    continue
                if c == quote:
                    quote = None
                    code.append(c)
                i += 1
                continue
            if c == '\\':
                code.append(raw[i:i + 2])
                i += 2
                continue
            if c in '\'"':
                quote = c
                code.append(c)
            elif c == '#' and (i == 0 or raw[i - 1] in ' \t;'):
                break
            elif raw.startswith('<<', i) and not raw.startswith('<<<', i):
                match = HEREDOC.match(raw, i)
                if match:
                    started.append((match.group(2), raw.startswith('<<-', i)))
                    i = match.end()
                    continue
                code.append(c)
            else:
                code.append(c)
            i += 1
        heredocs.extend(started)
        yield number, ''.join(code), raw


def check_shell(path, relative, text):
    found = [own_read(number) for number, line in enumerate(text.split('\n'), 1)
             if SHELL_READS.search(line)]
    loops = []          # the line of each open loop
    function = None     # (name, indent) of the function being read
    body, body_start = [], None
    for number, line, raw in shell_lines(text):
        if line is None:
            if body_start is None:
                body_start = number
            body.append(raw)
            continue
        if body_start is not None:
            # The here-document just read, as Python (the last line is its terminator).
            source = '\n'.join(body[:-1])
            if not PYTHON_READER.search(source) and not SHELL_SCALED.search(text):
                for at in python_sleeps_in_loop(source, body_start):
                    found.append((at, 'Python sleeps in a loop with a limit the test time '
                                      'scale does not stretch'))
            body, body_start = [], None
        defined = FUNCTION.match(line)
        if defined and not defined.group(3).rstrip().endswith('}'):
            function = (defined.group(2), defined.group(1))
        elif function and re.match(r'^' + re.escape(function[1]) + r'\}\s*$', line):
            function = None
        if re.search(r'\bSECONDS\b', line):
            found.append((number, 'a limit in $SECONDS, which the test time scale does not stretch'))
        shared = function is not None and (relative, function[0]) == SHARED_WAIT
        for command in statements(line):
            if LOOP.match(command):
                loops.append(number)
            elif command == 'done' or command.startswith('done '):
                if loops:
                    loops.pop()
            elif re.match(r'^sleep\b', command) and loops and not shared:
                found.append((loops[0], 'a poll loop with a fixed limit: wait with wait_until '
                                        '(desktop_session.sh)'))
            for pattern, what in LITERAL_LIMITS:
                if pattern.match(command):
                    found.append((number, what + ': give it $(scaled N)'))
    return found


def check(root):
    findings = []
    for path in test_scripts(root):
        relative = os.path.relpath(path, root).replace(os.sep, '/')
        with open(path, encoding='utf-8', errors='replace') as file:
            text = file.read()
        if path.endswith('.py'):
            found = check_python(path, text)
        else:
            found = check_shell(path, relative, text)
        for line, what in sorted(set(found)):
            findings.append(f'{relative}:{line}: {what}')
    return findings


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    findings = check(sys.argv[1])
    for finding in findings:
        print(finding)
    if findings:
        print(f'{len(findings)} wait(s) with a fixed limit in the test scripts')
        return 1
    print('ok: every wait of the test scripts stretches with the test time scale')
    return 0


if __name__ == '__main__':
    sys.exit(main())
