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
                   [--precompile HEADER...] [--precompile-where-named HEADER...]

--no-werror lets warnings pass where the folder makes them errors.

Most of a unit's time goes to the same heavy third-party headers. With
--precompile, the units that share their options (all but the include
folders and the project's own ORVANTA_ macros, which those headers never
read) share one clang precompiled header of them, read with -include-pch;
a header given with --precompile-where-named goes into it only for the units
whose text (or a source their batch file includes) names it, as the test
frameworks, whose macros (TEST, BENCHMARK) no other source expects. A unit
refused with the precompiled header is read again without it and counts as
refused only when it fails so too: the header saves time, it never decides.
"""

import argparse
import json
import os
import shlex
import subprocess
import re
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

# Options that name an output, or what the compiler writes beside it.
DROPPED_WITH_VALUE = {'-o', '-MF', '-MT', '-MQ'}
DROPPED = {'-c', '-MD', '-MMD'}
# Include folders, which the precompiled third-party headers do not need.
INCLUDE_WITH_VALUE = {'-I', '-isystem', '-iquote', '-idirafter'}
# The project's own macros: no third-party header reads them.
OWN_MACRO = re.compile(r'-D\s*ORVANTA_')
# A header precompiled for a group is worth its build from this many units on.
MIN_GROUP = 2
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.MULTILINE)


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


def source_path(entry):
    return os.path.normpath(os.path.join(entry['directory'], entry['file']))


def shared_options(entry, werror):
    """The options of ENTRY's syntax command that its precompiled header must
    share: all but the source, the include folders and the project's macros."""
    source, options, skip = source_path(entry), [], False
    for word in syntax_command(entry, werror):
        if skip:
            skip = False
        elif word in INCLUDE_WITH_VALUE:
            skip = True
        elif word.startswith(tuple(INCLUDE_WITH_VALUE)) or OWN_MACRO.match(word):
            continue
        elif os.path.normpath(os.path.join(entry['directory'], word)) != source:
            options.append(word)
    return tuple(options)


def named_headers(entry, where_named):
    """The headers of WHERE_NAMED that ENTRY's source, or a source it includes
    beside itself (a batch file's members), names in an #include."""
    source = source_path(entry)
    texts = [read(source)]
    for quote, name in INCLUDE.findall(texts[0]):
        member = os.path.join(os.path.dirname(source), name)
        if quote == '"' and name.endswith(('.c', '.cc', '.cpp', '.cxx')) and os.path.isfile(member):
            texts.append(read(member))
    named = {name for text in texts for _, name in INCLUDE.findall(text)}
    return tuple(header for header in where_named if header in named)


def read(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as file:
            return file.read()
    except OSError:
        return ''


def precompile(key, folder, index):
    """Builds the precompiled header of KEY (options, headers) in FOLDER; its
    path, or None with clang's words when clang refuses it."""
    options, headers = key
    header = os.path.join(folder, f'group{index}.hpp')
    with open(header, 'w', encoding='utf-8') as file:
        file.writelines(f'#include <{name}>\n' for name in headers)
    command = [word for word in options if word != '-fsyntax-only']
    command += ['-x', 'c++-header', header, '-o', header + '.pch']
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        return None, done.stdout + done.stderr
    return header + '.pch', ''


def check(entry, werror, pch=None):
    command = syntax_command(entry, werror)
    if pch:
        command += ['-include-pch', pch]
    done = subprocess.run(command, cwd=entry['directory'],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0 and pch:
        return check(entry, werror)[:3] + (True,)
    return entry['file'], done.returncode, done.stdout + done.stderr, False


def check_all(todo, args, pool, folder):
    """Yields (source, status, what clang said, whether it was read again
    without its precompiled header) for each unit of TODO."""
    pchs = {}
    if args.precompile or args.precompile_where_named:
        groups = {}
        for entry in todo:
            key = (shared_options(entry, args.werror),
                   tuple(args.precompile) + named_headers(entry, args.precompile_where_named))
            groups.setdefault(key, []).append(entry)
        keys = [key for key, members in groups.items() if len(members) >= MIN_GROUP]
        made = pool.map(lambda indexed: precompile(indexed[1], folder, indexed[0]), enumerate(keys))
        for key, (pch, said) in zip(keys, made):
            if pch is None:
                print(f'a precompiled header failed; its group is read without:\n{said}')
            for entry in groups[key]:
                pchs[id(entry)] = pch
        print(f'{len(keys)} precompiled headers for {len(pchs)} of {len(todo)} units', flush=True)
    yield from pool.map(lambda e: check(e, args.werror, pchs.get(id(e))), todo)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('build_dir')
    parser.add_argument('--jobs', type=int, default=os.cpu_count() or 1)
    parser.add_argument('--no-werror', dest='werror', action='store_false')
    parser.add_argument('--precompile', nargs='*', default=[], metavar='HEADER')
    parser.add_argument('--precompile-where-named', nargs='*', default=[], metavar='HEADER')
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
    refused, reread = [], 0
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool, \
            tempfile.TemporaryDirectory(prefix='syntax-pch-',
                                        dir=os.path.abspath(args.build_dir)) as folder:
        for source, status, said, again in check_all(todo, args, pool, folder):
            reread += again
            if status != 0:
                refused.append(source)
                print(f'--- {source}\n{said}', flush=True)
    took = time.monotonic() - start
    if reread:
        print(f'{reread} units failed with their precompiled header and were read again without')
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
