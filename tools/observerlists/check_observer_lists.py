#!/usr/bin/env python3
"""Checks that every observer list the engine fires has a subscriber.

A list is a member or accessor of type ObserverList<...> declared in a header
under engine/ (the generic building blocks excepted). It passes when some
source under engine/ or app/ outside the tests subscribes to it by name
(`name +=`, `name() +=` or `.add(`, also through `->` or `.`). A list that only the
shell or the bridge would subscribe to must say so in the comment right above
its declaration ("Subscribed by ...") and a test must subscribe to it.
Usage: check_observer_lists.py SOURCE_DIR; prints each list and exits 1 on a
list without subscriber."""
import pathlib
import re
import sys

# Generic building blocks whose lists belong to whoever holds one.
GENERIC = {'core/ObserverList.h', 'core/EngineSettings.h', 'core/FrameTimers.h',
           'core/TimedAnimation.h', 'ui/widgets/UiAnimation.h'}
DECLARATION = re.compile(r'ObserverList<.*>&?\s+(\w+)\s*(\(\)|;|\{)')


def sources(root, folders, tests):
    for folder in folders:
        for path in (root / folder).rglob('*'):
            if path.suffix not in ('.h', '.cpp') or not path.is_file():
                continue
            if ('tests' in path.parts) == tests:
                yield path, path.read_text(errors='replace')


def storage_names(root):
    """Lists that an accessor hands out under another name."""
    names = set()
    for _, text in sources(root, ['engine'], False):
        names.update(re.findall(r'return\s+[\w.:>-]*?(\w+)\s*;', text))
    return names


def declarations(root):
    engine = root / 'engine'
    behind_accessors = storage_names(root)
    for path, text in sources(root, ['engine'], False):
        if path.suffix != '.h' or str(path.relative_to(engine)) in GENERIC:
            continue
        lines = text.splitlines()
        for number, line in enumerate(lines):
            match = DECLARATION.search(line)
            if not match or line.lstrip().startswith('//'):
                continue
            name = match.group(1)
            if name.endswith('_') or (match.group(2) != '()' and name in behind_accessors):
                continue  # the storage behind an accessor
            comment = []
            for above in reversed(lines[:number]):
                if not above.strip().startswith('///') and not above.strip().startswith('//'):
                    break
                comment.insert(0, above.strip())
            yield name, path.relative_to(root), number + 1, ' '.join(comment)


def subscribes(name, text):
    pattern = r'(?<![\w])' + re.escape(name) + r'(\(\))?\s*(\+=|\.add\(|\.push_back\()'
    return re.search(pattern, text) is not None


def main():
    root = pathlib.Path(sys.argv[1])
    application = list(sources(root, ['engine', 'app'], False))
    tests = list(sources(root, ['engine', 'app', 'tools'], True))
    failures = 0
    for name, where, line, comment in sorted(set(declarations(root))):
        users = [str(p.relative_to(root)) for p, text in application if subscribes(name, text)]
        if users:
            print(f'ok   {name} ({where}:{line}): {users[0]}')
            continue
        tested = [str(p.relative_to(root)) for p, text in tests if subscribes(name, text)]
        if 'Subscribed by' in comment and tested:
            print(f'ok   {name} ({where}:{line}): outside the engine, tested in {tested[0]}')
            continue
        failures += 1
        reason = 'no comment naming its subscriber' if 'Subscribed by' not in comment \
            else 'no test subscribes'
        print(f'FAIL {name} ({where}:{line}): no subscriber in the application, {reason}')
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
