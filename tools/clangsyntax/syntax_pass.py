#!/usr/bin/env python3
"""Runs the compiler of a build folder over each of its translation units
with -fsyntax-only, several at once, and fails when any is refused.

CI builds with gcc, while the fuzzers and the sanitizer build use clang,
which refuses some code gcc takes: a clang build folder's
compile_commands.json, run so, shows in a fraction of a build's time that
clang compiles every source, the tools' and the tests' too. Sources the
build folder already compiled (their object file exists) are left out; a
source not made yet fails the pass (build the generated ones first).

    syntax_pass.py BUILD_DIR [--jobs N] [--no-werror]

--no-werror lets warnings pass where the folder makes them errors.
"""

import argparse
import json
import os
import shlex
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

# Options that name an output, or what the compiler writes beside it.
DROPPED_WITH_VALUE = {'-o', '-MF', '-MT', '-MQ'}
DROPPED = {'-c', '-MD', '-MMD'}


def syntax_command(entry, werror):
    """ENTRY's compile command with its outputs gone and -fsyntax-only added."""
    command, skip = [], False
    for word in words(entry):
        if skip:
            skip = False
        elif word in DROPPED_WITH_VALUE:
            skip = True
        elif word not in DROPPED:
            command.append(word)
    command.insert(1, '-fsyntax-only')
    if not werror:
        command.append('-Wno-error')
    return command


def words(entry):
    return entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])


def object_file(entry):
    """The object file ENTRY's command writes, None when it names none."""
    command = words(entry)
    if '-o' not in command[:-1]:
        return None
    output = command[command.index('-o') + 1]
    return output if os.path.isabs(output) else os.path.join(entry['directory'], output)


def check(entry, werror):
    done = subprocess.run(syntax_command(entry, werror), cwd=entry['directory'],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return entry['file'], done.returncode, done.stdout + done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('build_dir')
    parser.add_argument('--jobs', type=int, default=os.cpu_count() or 1)
    parser.add_argument('--no-werror', dest='werror', action='store_false')
    args = parser.parse_args()
    with open(os.path.join(args.build_dir, 'compile_commands.json'), encoding='utf-8') as file:
        entries = json.load(file)
    todo, built, missing = [], 0, []
    for entry in entries:
        made = object_file(entry)
        if made and os.path.exists(made):
            built += 1
        elif not os.path.exists(entry['file']):
            missing.append(entry['file'])
        else:
            todo.append(entry)
    start = time.monotonic()
    refused = []
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for source, status, said in pool.map(lambda e: check(e, args.werror), todo):
            if status != 0:
                refused.append(source)
                print(f'--- {source}\n{said}', flush=True)
    took = time.monotonic() - start
    for source in missing:
        print(f'not made yet (build the generated sources first): {source}')
    print(f'{len(todo) - len(refused)} of {len(todo)} translation units pass the syntax pass '
          f'({built} compiled by the build; {took:.0f} s with {args.jobs} jobs)')
    if missing:
        return 1
    if refused:
        for source in refused:
            print(f'refused: {source}')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
