#!/usr/bin/env python3
"""A file of any target above the bridge (its libraries, their test
programs, the programs, fuzzers and benchmarks that link them) that includes
an engine header does not compile, however the include is written, whether
the file lies in a folder of its own or in the target's own source folder.
The targets come from the build's library graph (library-graph.txt): every
library after the bridge in the order, and every program that links one.

Nor does a target above the bridge that is no test program (none of the
tests' headers on its include path) reach the engine root by defining the
bridge tests' peer class itself: the bridge befriends it only where its
tests' headers are found.

Each probe is compiled with the very command line the build uses for each
source of the target (compile_commands.json: a source may have include
folders of its own), only checked for syntax, from a scratch folder: a probe
that stands for a file in a source's folder finds what that folder holds
through -iquote, and nothing is written into the tree. A probe of
an engine library that links the header's library, a probe of each target
above the bridge that includes a header it may use, and the peer in the
bridge's own test program must compile: the refusals are then the include
folders' and the bridge's doing, not a broken command line.

    compiler_refuses_engine_headers.py BUILD_DIR SOURCE_DIR
"""

import concurrent.futures
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

# Compilers at a time: CTest counts the test as two processors (PROCESSORS
# 2), so that it runs beside the others on a small machine instead of
# waiting for all of them to end.
JOBS = 2

# What gcc and clang say of a header they cannot find.
MISSING_HEADER = ('No such file or directory', "file not found")

ENGINE_HEADER = 'data/MercatorTile.h'
# What every shell target may include: a foundation's header.
ALLOWED_HEADER = 'base/Utf8Text.h'
ENGINE_TARGET = 'controllers'
BRIDGE = 'bridge'
ENGINE_HEADER_PATH = 'engine/data/MercatorTile.h'
# A class of the bridge tests' name, written by the probe itself, that asks
# for the engine root.
PEER = ('#include "app/Common/bridge/MainController_Bridge.h"\n'
        'class BridgeTestPeer {\n'
        'public:\n'
        '    static bool reaches(const MainController_Bridge& bridge) {\n'
        '        return bridge._mainCtrl() != nullptr;\n'
        '    }\n'
        '};\n')
PEER_TEST_TARGET = 'test_bridge'
PEER_HEADER_PATH = 'app/Common/bridge/tests/BridgeTestPeer.h'

# Each form: the probe's text, and the other files it needs beside it
# (name -> text, or name -> ('link', target) for a symbolic link). A quoted
# include finds a link beside the including file by that file's own folder;
# the engine header behind it then finds none of the engine headers it
# includes. (A link to an engine header that includes no other is left to
# the layering check, which reads where links point.)
FORMS = {
    'plain': ('#include "data/MercatorTile.h"\n', {}),
    'through the source root': ('#include "engine/data/MercatorTile.h"\n', {}),
    'angle brackets': ('#include <data/MercatorTile.h>\n', {}),
    'comment inside': ('#include /* */ "data/MercatorTile.h"\n', {}),
    'line continuation': ('#include \\\n  "data/MercatorTile.h"\n', {}),
    'macro': ('#define ENGINE_HEADER "data/MercatorTile.h"\n#include ENGINE_HEADER\n', {}),
    '.inc file': ('#include "probe.inc"\n', {'probe.inc': '#include "data/MercatorTile.h"\n'}),
    '.hh file': ('#include "probe.hh"\n', {'probe.hh': '#include "data/MercatorTile.h"\n'}),
    'symbolic link': ('#include "Tile.h"\n', {'Tile.h': ('link', 'engine/data/MercatorTile.h')}),
    'digraph': ('%:include "data/MercatorTile.h"\n', {}),
    'include_next': ('#include_next "data/MercatorTile.h"\n', {}),
    'import': ('#import "data/MercatorTile.h"\n', {}),
}


def path_forms(source_dir):
    """The engine header by its path in the tree: relative to the probe's
    folder (where a quoted include looks first) and absolute. Each form's
    text is made for the folder the probe is written in."""
    header = os.path.join(source_dir, ENGINE_HEADER_PATH)
    return {
        'relative path': (lambda folder: f'#include "{os.path.relpath(header, folder)}"\n', {}),
        'absolute path': (lambda folder: f'#include "{header}"\n', {}),
    }


def names(value):
    return [v for v in value.split(';')
            if v and not v.endswith('NOTFOUND') and not v.startswith(('$<LINK_ONLY:', '::@'))]


def read_graph(path):
    """The order, the foundations, per library (of the order or not) what it
    hands on to its users, and per other program its folder and links."""
    order, foundations, libraries, programs, current = [], [], {}, {}, None
    with open(path, encoding='utf-8') as graph:
        for line in graph:
            field, _, value = line.rstrip('\n').partition('\t')
            if field == 'order':
                order = value.split(';')
            elif field == 'foundations':
                foundations = names(value)
            elif field == 'library':
                current = libraries.setdefault(value, {'public_links': [], 'dirs': []})
            elif field in ('public_links', 'dirs') and current is not None:
                current[field] = names(value)
            elif field == 'other_library':
                name, _, links = value.partition('\t')
                libraries[name] = {'public_links': names(links), 'dirs': []}
            elif field == 'program':
                name, folder, links = (value.split('\t') + ['', ''])[:3]
                programs[name] = {'dir': folder, 'links': names(links)}
    return order, foundations, libraries, programs


def targets_above_the_bridge(graph_path):
    """name -> its source folder, whether it is a program and whether it is
    a test-side target (one that sees the tests' headers), for every target
    above the bridge: the libraries after it in the order, and the programs
    whose links reach one of them and no engine library (what a program's
    links hand on: the bridge keeps the engine to itself). Also the
    libraries of the order missing from the graph, and the programs that
    link both sides (benchmarks that measure a shell's part against the
    engine's), which are left out."""
    order, foundations, libraries, programs = read_graph(graph_path)
    above = set(order[order.index(BRIDGE) + 1:])
    engine = set(order[:order.index(BRIDGE)]) - set(foundations)

    def handed_on(links):
        seen, stack = set(), list(links)
        while stack:
            name = stack.pop()
            if name not in seen:
                seen.add(name)
                stack.extend(libraries.get(name, {}).get('public_links', []))
        return seen

    targets = {name: {'dir': libraries[name]['dirs'][0], 'program': False, 'test_side': False}
               for name in above if name in libraries}
    both_sides = []
    for name, program in programs.items():
        reached = handed_on(program['links'])
        if not reached & above:
            continue
        if reached & engine:
            both_sides.append(name)
            continue
        targets[name] = {'dir': program['dir'], 'program': True,
                         'test_side': any(link.endswith('_test_headers') for link in program['links'])}
    return targets, above - set(libraries), sorted(both_sides)


class Stopped(Exception):
    """A probe asked for after the run was told to stop."""


class Scratch:
    """The probes' scratch folders, all inside one folder of this run in the
    temporary folder, and the compilers running in them. Told to stop (by
    SIGTERM or Ctrl+C), it kills the running compilers with what they
    started and refuses to start more, so that every probe ends at once and
    leaves its folder; the run then removes its own and ends by the signal."""
    lock = threading.RLock()
    folder = None
    stopped_by = None
    running = set()

    @classmethod
    def probe_folder(cls):
        """A new folder for one probe, removed when its `with` ends."""
        with cls.lock:
            if cls.stopped_by:
                raise Stopped()
            if cls.folder is None:
                cls.folder = tempfile.mkdtemp(prefix='layering-probe-')
            return tempfile.TemporaryDirectory(dir=cls.folder)

    @classmethod
    def run(cls, argv, cwd):
        """(exit status, standard error) of a compiler run in a process group
        of its own."""
        with cls.lock:
            if cls.stopped_by:
                raise Stopped()
            process = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, text=True, start_new_session=True)
            cls.running.add(process)
            # A signal handled in this thread since the check above missed it.
            if cls.stopped_by:
                cls.kill(process)
        try:
            _, errors = process.communicate()
        finally:
            with cls.lock:
                cls.running.discard(process)
        return process.returncode, errors

    @staticmethod
    def kill(process):
        if process.returncode is not None:
            return  # reaped: its group may be another's by now
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    @classmethod
    def stop(cls, signum, _frame=None):
        """The signal handler."""
        with cls.lock:
            cls.stopped_by = signum
            for process in cls.running:
                cls.kill(process)

    @classmethod
    def remove(cls):
        if cls.folder:
            shutil.rmtree(cls.folder, ignore_errors=True)


def compile_all(compile, jobs):
    """Runs compile(*job) for each job, JOBS at a time; the results in order.
    Waits a second at a time: a signal the kernel hands to a worker thread
    reaches the handler only when this (the main) thread runs again."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(JOBS, os.cpu_count() or 1)) as pool:
        futures = [pool.submit(compile, *job) for job in jobs]
        while concurrent.futures.wait(futures, timeout=1).not_done:
            pass
        return [future.result() for future in futures]


def compiled_sources(path):
    """The sources a compile reads as its own: a batch file of the unity
    build (in the build folder) stands for the sources it includes."""
    if '/unity/' not in path:
        return [path]
    sources = []
    with open(path, encoding='utf-8') as batch:
        for line in batch:
            if line.startswith('#include "'):
                sources.append(os.path.normpath(
                    os.path.join(os.path.dirname(path), line.split('"')[1])))
    return sources or [path]


def source_commands(build_dir):
    """target name -> its compile units: each distinct command line among its
    C++ sources' own (a source may carry include folders or options of its
    own), with the folders of the sources compiled by it and one of those
    sources to name it by."""
    with open(os.path.join(build_dir, 'compile_commands.json'), encoding='utf-8') as file:
        entries = json.load(file)
    units = {}
    for entry in entries:
        if not entry['file'].endswith('.cpp'):
            continue
        argv = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
        output = argv[argv.index('-o') + 1] if '-o' in argv else ''
        marker = '/CMakeFiles/'
        if marker not in '/' + output:
            continue
        target = ('/' + output).split(marker)[1].split('.dir/')[0]
        command = syntax_command(argv)
        path = os.path.join(entry['directory'], entry['file'])
        sources = compiled_sources(path)
        key = (entry['directory'], tuple(command))
        unit = units.setdefault(target, {}).setdefault(
            key, {'directory': entry['directory'], 'command': command, 'folders': set(),
                  'source': sources[0]})
        unit['folders'].update(os.path.dirname(source) for source in sources)
    return {target: list(found.values()) for target, found in units.items()}


def syntax_command(argv):
    """The compile without its launcher, output, dependency file and source."""
    kept, skip = [], 0
    for index, arg in enumerate(argv):
        if skip:
            skip -= 1
            continue
        if index == 0 and os.path.basename(arg) == 'ccache':
            continue
        if arg in ('-o', '-c', '-MF', '-MT', '-MQ'):
            skip = 1
            continue
        if arg in ('-MD', '-MMD') or arg.endswith('.cpp'):
            continue
        kept.append(arg)
    if kept and os.path.basename(kept[0]) == 'ccache':
        kept = kept[1:]
    return kept + ['-fsyntax-only']


class CompilerRefusesEngineHeaders(unittest.TestCase):
    build_dir = None
    source_dir = None

    @classmethod
    def setUpClass(cls):
        cls.units = source_commands(cls.build_dir)
        cls.targets, cls.missing_libraries, both_sides = targets_above_the_bridge(
            os.path.join(cls.build_dir, 'library-graph.txt'))
        print(f'{len(cls.targets)} targets above the bridge: {", ".join(sorted(cls.targets))}',
              file=sys.stderr)
        if both_sides:
            print(f'left out, linking the engine beside a shell: {", ".join(both_sides)}',
                  file=sys.stderr)

    def probed(self, targets):
        """(target, unit, folder) for every compile unit of the targets, once
        in a scratch folder of its own and once standing in each folder of
        the unit's sources (folder None: the scratch folder only)."""
        jobs = []
        for target in sorted(targets):
            for unit in self.units.get(target, []):
                jobs.append((target, unit, None))
                jobs.extend((target, unit, folder) for folder in sorted(unit['folders']))
        return jobs

    def compile(self, unit, text, beside=None, inside=None):
        """Compiles the probe with the unit's command line, always from a
        scratch folder, so that nothing is ever written into the tree. A probe
        that stands inside a folder of the tree finds what a source there
        finds by a quoted include (that folder comes right after the
        probe's own, which holds nothing else). A text may be a function of
        the folder the probe stands in."""
        with Scratch.probe_folder() as folder:
            for name, content in (beside or {}).items():
                path = os.path.join(folder, name)
                if isinstance(content, tuple):
                    os.symlink(os.path.join(self.source_dir, content[1]), path)
                else:
                    with open(path, 'w', encoding='utf-8') as file:
                        file.write(content)
            probe = os.path.join(folder, 'probe.cpp')
            if callable(text):
                text = text(inside or folder)
            with open(probe, 'w', encoding='utf-8') as file:
                file.write(text + 'int probe();\n')
            stand_in = ['-iquote', inside] if inside else []
            return Scratch.run(unit['command'] + stand_in + ['-x', 'c++', probe],
                               unit['directory'])

    def test_every_target_above_the_bridge_is_probed(self):
        self.assertFalse(self.missing_libraries, 'libraries of the order missing from the graph')
        self.assertTrue(any(t['program'] for t in self.targets.values()),
                        'the library graph names no program above the bridge: configure again')
        for target in self.targets:
            with self.subTest(target=target):
                self.assertIn(target, self.units, f'no compile of {target} in compile_commands.json')

    def test_the_engine_header_compiles_where_its_library_is_linked(self):
        code, errors = self.compile(self.units[ENGINE_TARGET][0], FORMS['plain'][0])
        self.assertEqual(code, 0, errors)

    def test_targets_above_the_bridge_compile_what_they_may_include(self):
        jobs = self.probed(self.targets)
        results = compile_all(lambda target, unit, inside:
                              self.compile(unit, f'#include "{ALLOWED_HEADER}"\n', None, inside),
                              jobs)
        for (target, unit, inside), (code, errors) in zip(jobs, results):
            with self.subTest(target=target, source=unit['source'], inside=inside):
                self.assertEqual(code, 0, errors)

    def test_no_form_of_include_reaches_the_engine_from_above_the_bridge(self):
        forms = dict(FORMS, **path_forms(self.source_dir))
        jobs = []
        for target, unit, inside in self.probed(self.targets):
            for form, (text, beside) in forms.items():
                # The files a form needs lie beside the probe only.
                if not (beside and inside):
                    jobs.append((target, unit, form, text, beside, inside))
        results = compile_all(lambda target, unit, form, text, beside, inside:
                              self.compile(unit, text, beside, inside), jobs)
        for (target, unit, form, _, _, inside), (code, errors) in zip(jobs, results):
            with self.subTest(target=target, source=unit['source'], form=form, inside=inside):
                self.assertNotEqual(code, 0, f'{unit["source"]} of {target} compiled {form!r}')
                self.assertRefusedAsMissing(errors)

    def assertRefusedAsMissing(self, errors):
        """The compiler did not find the header (gcc's and clang's words)."""
        self.assertTrue(any(words in errors for words in MISSING_HEADER), errors)

    def test_only_test_programs_reach_the_engine_root_through_the_tests_peer(self):
        code, errors = self.compile(self.units[PEER_TEST_TARGET][0], PEER)
        self.assertEqual(code, 0, errors)
        checked = self.probed(target for target, about in self.targets.items()
                              if not about['test_side'])
        self.assertTrue(checked)
        # Where the bridge's header is found, the peer is refused for the
        # private root; elsewhere for the header already.
        bridge_seen = compile_all(lambda target, unit, inside:
                                  self.compile(unit, PEER.splitlines()[0] + '\n', None, inside),
                                  checked)
        peer_header = os.path.join(self.source_dir, PEER_HEADER_PATH)
        jobs, expected = [], []
        for (target, unit, inside), (seen, _) in zip(checked, bridge_seen):
            texts = [PEER]
            if inside:
                texts.append(f'#include "{os.path.relpath(peer_header, inside)}"\n')
            for text in texts:
                jobs.append((target, unit, text, inside))
                expected.append('private' if seen == 0 and text == PEER else None)
        self.assertIn('private', expected, 'no target above the bridge sees the bridge header')
        results = compile_all(lambda target, unit, text, inside: self.compile(unit, text, None, inside),
                              jobs)
        for (target, unit, text, inside), want, (code, errors) in zip(jobs, expected, results):
            with self.subTest(target=target, source=unit['source'], inside=inside,
                              text=text.splitlines()[0]):
                self.assertNotEqual(code, 0, f'{unit["source"]} of {target} reached the engine root:\n{text}')
                if want:
                    self.assertIn(want, errors)
                else:
                    self.assertRefusedAsMissing(errors)


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    CompilerRefusesEngineHeaders.build_dir = os.path.abspath(sys.argv[1])
    CompilerRefusesEngineHeaders.source_dir = os.path.abspath(sys.argv[2])
    signal.signal(signal.SIGTERM, Scratch.stop)
    signal.signal(signal.SIGINT, Scratch.stop)
    try:
        unittest.main(argv=sys.argv[:1], verbosity=2)
    finally:
        Scratch.remove()
        if Scratch.stopped_by:
            print('stopped by a signal: the probes ended and their folders are gone',
                  file=sys.stderr)
            signal.signal(Scratch.stopped_by, signal.SIG_DFL)
            os.kill(os.getpid(), Scratch.stopped_by)
