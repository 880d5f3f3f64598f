#!/usr/bin/env python3
"""Looks for English in what a window drew while it speaks another language.

  english_texts.py PROBE LOCALES LANGUAGE [--allow PHRASE]... [EXTRA_WORD...]

PROBE is the report of `orvanta --ui-probe` (its "texts": every text the
interface drew, a line each; and the engine's dialog buttons, "engine:TEXT").
A word counts as English when an English text of the tables (LOCALES/en.json)
holds it and no text of LANGUAGE's table does; EXTRA_WORDs count as English too.
An allowed PHRASE (a text the program shows untranslated on purpose) is
left out of the lines before they are read.
Prints each line that holds such a word and exits 1 when there is one.
"""
import json
import re
import sys

WORD = re.compile(r"[^\W\d_]{2,}", re.UNICODE)


def words(text):
    return {w.lower() for w in WORD.findall(text)}


def table_words(path):
    with open(path, encoding='utf-8') as f:
        table = json.load(f)
    found = set()
    for key, text in table.items():
        # The character set the engine draws with is no sentence.
        if key != 'registeredstringscharset' and isinstance(text, str):
            found |= words(text)
    return found


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    probe, locales, language = sys.argv[1:4]
    allowed, extra = [], []
    rest = iter(sys.argv[4:])
    for arg in rest:
        if arg == '--allow':
            allowed.append(next(rest))
        else:
            extra.append(arg)
    english = table_words(f'{locales}/en.json') - table_words(f'{locales}/{language}.json')
    english |= {w.lower() for w in extra}
    with open(probe, encoding='utf-8') as f:
        report = json.load(f)
    lines = list(report.get('texts', []))
    lines += [item['name'][len('engine:'):] for item in report.get('items', [])
              if item['name'].startswith('engine:')]
    for phrase in allowed:
        lines = [line.replace(phrase, ' ') for line in lines]
    bad = [line for line in lines if words(line) & english]
    for line in bad:
        print(f'English: {line!r} ({", ".join(sorted(words(line) & english))})')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
