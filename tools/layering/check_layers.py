#!/usr/bin/env python3
"""Checks that the engine's libraries keep the order of building.

Reads the library graph the build writes (library-graph.txt: the order, and
per library its links, source folders and test folder) and the include lines
of every source and test file, and fails when
  - a library or its test program links a library that lies above it (a test
    program may link the listed test plug-ins),
  - a source includes a header of a library it does not link (directly or
    through what it links), which is in particular every library above it,
  - a test includes a header of a library its test program does not link,
  - a library above the bridge, or its test program, links an engine library
    (one below the bridge, but for the listed foundations) or includes an
    engine header, itself or through a header of the bridge.
A library's headers reach its users only through its public links: the
bridge links the engine privately. Includes are read in the forms a reading
of the lines can see (quoted, angle brackets, spaces or a comment after the
#, a line continued, the %: digraph, #include_next, #import), in headers of
every suffix, and a header is owned by the file a symbolic link points at.
An include through a macro is left to the compiler, which finds no header
of a library not linked. Each finding names the file, the line and the
include.

    check_layers.py BUILD/library-graph.txt SOURCE_DIR
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*(?:#|%:)\s*(?:include|include_next|import)\s*([<"])([^>"]+)[>"]')
COMMENT = re.compile(r'/\*.*?\*/')
BRIDGE = 'bridge'
SOURCE_SUFFIXES = ('.h', '.hh', '.hpp', '.hxx', '.inl', '.inc', '.ipp', '.cpp', '.cc', '.cxx', '.c')


def read_graph(path):
    order, plug_ins, foundations, libraries, current = [], [], [], {}, None
    with open(path, encoding='utf-8') as graph:
        for line in graph:
            field, _, value = line.rstrip('\n').partition('\t')
            values = [v for v in value.split(';') if v and not v.endswith('NOTFOUND')]
            if field == 'order':
                order = value.split(';')
            elif field == 'test_plug_ins':
                plug_ins = values
            elif field == 'foundations':
                foundations = values
            elif field == 'library':
                current = libraries.setdefault(value, {'links': [], 'dirs': [], 'tests': None,
                                                       'test_links': []})
            elif field == 'dirs':
                current[field] = [os.path.realpath(v) for v in values]
            elif field in ('links', 'test_links'):
                current[field] = values
            elif field == 'public_links':
                current[field] = [v for v in values if not v.startswith('$<LINK_ONLY:')]
            elif field == 'tests':
                current['tests'] = os.path.realpath(value) if value else value
    return order, plug_ins, foundations, libraries


def public_closure(start, libraries):
    """`start` (a list of names) and what their public links reach."""
    seen, stack = set(), list(start)
    while stack:
        name = stack.pop()
        if name in seen or name not in libraries:
            continue
        seen.add(name)
        library = libraries[name]
        stack.extend(library.get('public_links', library['links']))
    return seen


def reachable_headers(name, extra, libraries):
    """The libraries whose headers a library's files may include: its own,
    those it links (and `extra` ones, a test program's) and whatever these
    link publicly."""
    return public_closure([name] + libraries[name]['links'] + extra, libraries)


class Owners:
    """Which library a file belongs to, by the longest folder that holds it."""

    def __init__(self, libraries):
        self.folders = []
        for name, library in libraries.items():
            for folder in library['dirs']:
                self.folders.append((folder.rstrip('/') + '/', name, False))
            if library['tests']:
                self.folders.append((library['tests'].rstrip('/') + '/', name, True))
        self.folders.sort(key=lambda entry: len(entry[0]), reverse=True)

    def of(self, path):
        for folder, name, is_test in self.folders:
            if path.startswith(folder):
                rest = path[len(folder):]
                # Tests and fuzz harnesses inside a source folder are not sources.
                if not is_test and re.match(r'(.*/)?(tests|fuzz)/', rest):
                    return None
                return name, is_test
        return None


def resolve(include, including_file, roots):
    candidates = [os.path.join(os.path.dirname(including_file), include)]
    candidates += [os.path.join(root, include) for root in roots]
    for candidate in candidates:
        if os.path.isfile(candidate):
            return os.path.realpath(candidate)
    return None


def logical_lines(lines):
    """(number of the first line, text) of each line with its continuations."""
    start, pending = None, ''
    for number, line in enumerate(lines, 1):
        line = line.rstrip('\n')
        if start is None:
            start = number
        if line.endswith('\\'):
            pending += line[:-1]
            continue
        yield start, pending + line
        start, pending = None, ''
    if start is not None:
        yield start, pending


def files_below(folder):
    for directory, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    order, plug_ins, foundations, libraries = read_graph(sys.argv[1])
    # Absolute, as the graph's folders are: a relative folder matched none of
    # them and the check passed having read nothing.
    source_dir = os.path.realpath(sys.argv[2])
    roots = [os.path.join(source_dir, 'engine'), source_dir, os.path.join(source_dir, 'app')]
    position = {name: index for index, name in enumerate(order)}
    owners = Owners(libraries)
    findings = []

    def lies_above(name, other):
        return position[other] > position[name]

    for name, library in sorted(libraries.items()):
        if name not in position:
            findings.append(f'library {name} is missing from the order of building '
                            f'(ORVANTA_LAYERS in cmake/OrvantaLayers.cmake)')
            continue
        for kind, links in (('links', library['links']), ('test program links',
                                                          library['test_links'])):
            for other in links:
                if kind != 'links' and other in plug_ins:
                    continue
                if other in position and other != name and lies_above(name, other):
                    findings.append(f'{name} {kind} {other}, which lies above it')

    def is_engine(other):
        return other in position and other not in foundations and BRIDGE in position \
            and position[other] < position[BRIDGE]

    def above_bridge(name):
        return BRIDGE in position and position[name] > position[BRIDGE]

    def includes_of(path):
        """(line number, include text as written, resolved path or None)."""
        with open(path, encoding='utf-8', errors='replace') as source:
            for number, line in logical_lines(source):
                match = INCLUDE.match(COMMENT.sub(' ', line))
                if match:
                    written = f'{match.group(1)}{match.group(2)}' \
                              f'{">" if match.group(1) == "<" else chr(34)}'
                    yield number, written, resolve(match.group(2), path, roots)

    def engine_through_bridge(header, seen):
        """The engine includes a bridge header makes, itself or through
        other headers of the bridge: (file, line, include, engine library)."""
        if header in seen:
            return
        seen.add(header)
        for number, written, target in includes_of(header):
            found = owners.of(target) if target else None
            if found is None:
                continue
            if is_engine(found[0]):
                yield header, number, written, found[0]
            elif found[0] == BRIDGE:
                yield from engine_through_bridge(target, seen)

    for name, library in sorted(libraries.items()):
        if name not in position:
            continue
        reachable = {'sources': reachable_headers(name, [], libraries),
                     'tests': reachable_headers(name, library['test_links'], libraries)}
        folders = [(folder, 'sources') for folder in library['dirs']]
        if library['tests'] and os.path.isdir(library['tests']):
            folders.append((library['tests'], 'tests'))
        for folder, part in folders:
            for path in files_below(folder):
                owner = owners.of(path)
                if owner is None or owner[0] != name or owner[1] != (part == 'tests'):
                    continue
                relative = os.path.relpath(path, source_dir)
                for number, written, target in includes_of(path):
                    found = owners.of(target) if target else None
                    if found is None:
                        continue
                    other, other_is_test = found
                    if other == name and (part == 'tests' or not other_is_test):
                        continue
                    where = f'{relative}:{number}: #include {written}'
                    if other_is_test and part == 'sources':
                        findings.append(f'{where}: {name} includes a test file of {other}')
                    elif above_bridge(name) and is_engine(other):
                        findings.append(f'{where}: {name} lies above the bridge '
                                        f'and includes the engine\'s {other}')
                    elif other == BRIDGE and above_bridge(name) and not other_is_test:
                        for header, line, engine_include, engine in \
                                engine_through_bridge(target, set()):
                            inner = os.path.relpath(header, source_dir)
                            findings.append(f'{where}: {name} lies above the bridge and reaches '
                                            f'the engine\'s {engine} through the bridge header '
                                            f'{inner}:{line}: #include {engine_include}')
                    elif other not in position or other in reachable[part]:
                        continue
                    elif lies_above(name, other):
                        findings.append(f'{where}: {name} includes {other}, '
                                        f'which lies above it')
                    else:
                        whose = 'its test program does' if part == 'tests' else 'it does'
                        findings.append(f'{where}: {name} includes {other}, which '
                                        f'{whose} not link')

    for name, library in sorted(libraries.items()):
        if name not in position or not above_bridge(name):
            continue
        for kind, links in (('links', library['links']),
                            ('test program links', library['test_links'])):
            for other in links:
                if is_engine(other):
                    findings.append(f'{name} {kind} {other}, an engine library below the bridge')

    for finding in findings:
        print(finding)
    if findings:
        print(f'layering: {len(findings)} finding(s); order of building: {" < ".join(order)}')
        return 1
    print(f'layering: {len(libraries)} libraries in the order of building: {" < ".join(order)}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
