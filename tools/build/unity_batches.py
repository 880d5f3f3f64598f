#!/usr/bin/env python3
"""Groups the sources of one target into batch files for a unity build.

   unity_batches.py OUT_DIR TARGET BATCH_SIZE SOURCE_ROOT SOURCE...

Writes OUT_DIR/TARGET_<n>.cpp, each including up to BATCH_SIZE sources by
their path relative to OUT_DIR (no include folder holds the whole source
tree; the same text in every checkout whose build folder lies at the same
place in it, so a compiler cache shared by clones serves them all), and
prints the files to compile, one a line: the batch files and the sources
that stay alone.

A source stays alone when it defines a macro of its own (it would reach the
sources after it) or says "unity: alone". Two sources that declare the same
name at the outermost level of a file (what their anonymous namespaces
usually hold: helpers, constants, fixtures) go into different batches,
unless both make it the same namespace alias (namespace fs =
std::filesystem;), which C++ allows twice; the names are found by a plain reading of the lines that start in the first
column, which is how this tree writes them. A batch file is rewritten only
when its text changes.
"""
import os
import re
import sys

DECLARATION = re.compile(
    r"^(?:template\s*<[^>]*>\s*)?"
    r"(?:(?:class|struct|enum(?:\s+class)?|union)\s+(?P<type>[A-Za-z_]\w*)"
    r"|using\s+(?P<alias>[A-Za-z_]\w*)\s*="
    r"|using\s+(?!namespace\b)[\w:]*::(?P<used>[A-Za-z_]\w*)\s*;"
    r"|namespace\s+(?P<space>[A-Za-z_]\w*)\s*=\s*(?P<target>[\w:]+)"
    r"|(?:[\w:<>,*&\s]+?[\s*&])(?P<name>[A-Za-z_]\w*)\s*(?:\(|=|\[|\{|;))")
SKIP_WORDS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P", "main",
              "operator", "return", "if", "for", "while", "switch"}


def top_level_names(text):
    """The names a file declares at the outermost level, and of those the
    namespace aliases with the namespace each stands for."""
    names, aliases = set(), {}
    for line in text.splitlines():
        if not line or line[0] in " \t#/}{*" or line.startswith(("namespace {", "extern")):
            continue
        m = DECLARATION.match(line)
        if not m:
            continue
        name = m.group("type") or m.group("alias") or m.group("used") or m.group("space") or m.group("name")
        if name and name not in SKIP_WORDS:
            names.add(name)
            if m.group("space"):
                aliases[name] = m.group("target").lstrip(":")
    return names, aliases


def clash(names, aliases, batch_names, batch_aliases):
    """Whether a file's names collide with a batch's: a name both declare,
    but for an alias of the same namespace."""
    return any(aliases.get(n) is None or aliases.get(n) != batch_aliases.get(n)
               for n in names & batch_names)


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w") as f:
        f.write(text)


def main():
    out_dir, target, size, root = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    alone, batches = [], []  # batches: [[relative paths], set of names, aliases]
    for source in sys.argv[5:]:
        relative = os.path.relpath(source, root)
        if not source.endswith((".cpp", ".cc", ".cxx")) or relative.startswith(".."):
            alone.append(source)
            continue
        with open(source, errors="replace") as f:
            text = f.read()
        if re.search(r"^[ \t]*#[ \t]*define\b", text, re.M) or "unity: alone" in text:
            alone.append(source)
            continue
        names, aliases = top_level_names(text)
        for batch in batches:
            if len(batch[0]) < size and not clash(names, aliases, batch[1], batch[2]):
                batch[0].append(relative)
                batch[1] |= names
                batch[2].update(aliases)
                break
        else:
            batches.append([[relative], set(names), dict(aliases)])
    os.makedirs(out_dir, exist_ok=True)
    compiled = []
    for index, (files, _, _) in enumerate(batches):
        path = os.path.join(out_dir, f"{target}_{index}.cpp")
        text = "".join(f'#include "{os.path.relpath(os.path.join(root, f), out_dir)}"\n'
                       for f in files)
        write_if_changed(path, text)
        compiled.append(path)
    print("\n".join(compiled + alone))


if __name__ == "__main__":
    main()
