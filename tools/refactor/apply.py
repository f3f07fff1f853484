#!/usr/bin/env python3
"""Moves files and renames identifiers of the tree by table, so a change of names is a
replayable step rather than an edit by hand.

  apply.py --family NAME [--family NAME ...]   applies the rows of those families
  apply.py --all                                applies every family, in file order
  apply.py --list                               the families and their row counts
  apply.py --table                              the old -> new table (Markdown) of every
                                                renamed class, function and file
  --dry-run                                     says what it would do, changes nothing

The tables (beside this file):
  moves.txt    "[family]" lines, then rows "old new [merge]": paths from the clone's root.
               A row whose old path holds "*" moves every tracked file it matches into the
               folder `new` (ending in "/"); a row ending in "/" moves a whole folder.
               A file of src/ that moves takes its test along: tests/<old folder>/<stem>_test.cpp
               goes to tests/<new folder>/<new stem>_test.cpp unless a row moves it itself.
               "merge": the old file is a forwarding header of the new one; it is removed
               and what named it names the new one.
  renames.txt  "[family]" lines, then rows "Old New [flags]": identifiers, replaced as
               whole words. Flags: "strings" also inside string literals (a log text that
               a test reads, both sides at once); "code" leaves comments and prose alone;
               "cpp" only in C++ sources and prose, not in QML or JavaScript (a name that
               QML knows as another type); "sources" only in the code of C++, QML and
               JavaScript sources (a common word, which CMake and scripts use as text).
               A test keeps its name: the names in TEST(suite, case) and the case of
               TEST_F and the others are never renamed.
  reserved.txt paths (globs) and identifiers no row may move or rename: classes whose own
               change is still under way elsewhere. Remove a line once that change landed.

Rows whose old path or name is gone are skipped and named, so the tables can be run
again on a later tree. A path is rewritten wherever it is written: #include lines
(resolved as the compiler does, so a folder-relative include stays folder-relative),
CMake, scripts, tests, benches, tools and docs. Identifiers are never replaced inside
string literals (stored names, keys, log texts users or tests read) unless the row says
"strings": an occurrence there is reported instead. In Markdown a "double-quoted" span is
a text of the program and is left alone.
"""
import argparse
import fnmatch
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))

# Where text is rewritten, and what inside it is data rather than source.
TREES = ('src', 'tests', 'bench', 'tools', 'fuzz', 'runner', 'docs', 'scripts', 'cmake')
ROOT_FILES = ('README.md', 'CMakeLists.txt', 'CMakePresets.json')
SKIP_PARTS = ('tests/fixtures/', 'fuzz/corpus/', 'fuzz/regressions/', 'tools/lint/testdata/',
              'tools/indexctl/testdata/', 'tools/refactor/')
SKIP_NAMES = ('translations.json',)
C_LIKE = ('.h', '.hpp', '.cpp', '.c', '.cc', '.qml', '.js', '.in')
SCRIPT_SUFFIXES = ('.py', '.sh')
CMAKE_SUFFIXES = ('.cmake',)
INCLUDE = re.compile(r'^(\s*#\s*include\s*")([^"]+)(")', re.M)
INCLUDE_BASES = ('src', 'tests', 'bench', 'runner')


def run_git(*args, check=True):
    return subprocess.run(('git',) + args, cwd=ROOT, check=check, text=True,
                          capture_output=True).stdout


def tracked_files():
    return sorted(run_git('ls-files').split('\n')[:-1])


def read_sections(name):
    """[(family, [row fields...])...] of a table, in file order."""
    families = []
    path = os.path.join(HERE, name)
    if not os.path.exists(path):
        return families
    with open(path, encoding='utf-8') as handle:
        for number, raw in enumerate(handle, 1):
            line = raw.split('#', 1)[0].strip()
            if not line:
                continue
            if line.startswith('[') and line.endswith(']'):
                families.append((line[1:-1], []))
                continue
            if not families:
                sys.exit(f'{name}:{number}: a row before any [family] line')
            families[-1][1].append(line.split())
    return families


def read_reserved():
    """(path globs, identifiers) of reserved.txt: a line holding "/" is a path."""
    paths, names = [], set()
    path = os.path.join(HERE, 'reserved.txt')
    if os.path.exists(path):
        with open(path, encoding='utf-8') as handle:
            for raw in handle:
                line = raw.split('#', 1)[0].strip()
                if '/' in line:
                    paths.append(line)
                elif line:
                    names.add(line)
    return paths, names


def is_reserved_path(path, reserved_paths):
    return any(fnmatch.fnmatchcase(path, pattern) for pattern in reserved_paths)


# ---------------------------------------------------------------- moves

def expand_moves(rows, files, reserved_paths):
    """(old, new, merge) file pairs of the rows that still apply."""
    pairs = []
    fileset = set(files)
    for row in rows:
        old, new = row[0], row[1]
        merge = 'merge' in row[2:]
        if '*' in old:
            if not new.endswith('/'):
                sys.exit(f'moves.txt: "{old}" is a pattern, so "{new}" must be a folder (end in /)')
            matched = [f for f in files if fnmatch.fnmatchcase(f, old)]
            if not matched:
                print(f'skip (nothing matches): {old}')
            for f in matched:
                pairs.append((f, new + os.path.basename(f), merge))
        elif old.endswith('/'):
            matched = [f for f in files if f.startswith(old)]
            if not matched:
                print(f'skip (gone): {old}')
            for f in matched:
                pairs.append((f, new + f[len(old):], merge))
        elif old in fileset:
            pairs.append((old, new, merge))
        else:
            print(f'skip (gone): {old}')
    kept = []
    for old, new, merge in pairs:
        if is_reserved_path(old, reserved_paths):
            print(f'skip (reserved): {old}')
        elif old == new:
            continue
        else:
            kept.append((old, new, merge))
    return kept


def follow_tests(pairs, files):
    """Adds the moves of the tests named after moved sources."""
    fileset = set(files)
    taken = {old for old, _, _ in pairs}
    extra = []
    for old, new, merge in pairs:
        if merge or not old.startswith('src/') or not old.endswith(('.h', '.cpp')):
            continue
        old_stem = os.path.splitext(old[len('src/'):])[0]
        new_stem = os.path.splitext(new[len('src/'):])[0] if new.startswith('src/') else None
        if new_stem is None:
            continue
        test = f'tests/{old_stem}_test.cpp'
        if test in fileset and test not in taken:
            target = f'tests/{new_stem}_test.cpp'
            if target != test:
                extra.append((test, target, False))
                taken.add(test)
    return pairs + extra


def text_files(files):
    out = []
    for f in files:
        if any(part in f for part in SKIP_PARTS) or os.path.basename(f) in SKIP_NAMES:
            continue
        if not (f in ROOT_FILES or f.split('/', 1)[0] in TREES):
            continue
        path = os.path.join(ROOT, f)
        if not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, 'rb') as handle:
            head = handle.read(4096)
        if b'\0' in head:
            continue
        out.append(f)
    return out


def resolve_include(spelling, including, existing):
    """(target, base) of an include: base is None when found beside the including file."""
    here = os.path.normpath(os.path.join(os.path.dirname(including), spelling))
    if here in existing:
        return here, None
    for base in INCLUDE_BASES:
        candidate = os.path.normpath(os.path.join(base, spelling))
        if candidate in existing:
            return candidate, base
    return None, None


def apply_moves(pairs, files, dry_run):
    existing = set(files)
    texts = text_files(files)
    mapping = {old: new for old, new, _ in pairs}
    removed = {old for old, _, merge in pairs if merge}
    # Every include, resolved before anything moves.
    includes = {}
    for f in texts:
        if not f.endswith(('.h', '.hpp', '.cpp', '.c', '.cc')):
            continue
        with open(os.path.join(ROOT, f), encoding='utf-8', errors='surrogateescape') as handle:
            text = handle.read()
        found = []
        for match in INCLUDE.finditer(text):
            target, base = resolve_include(match.group(2), f, existing)
            if target:
                found.append((match.group(2), target, base))
        includes[f] = found
    for old, new, merge in pairs:
        if merge:
            if new not in existing and new not in mapping.values():
                sys.exit(f'merge {old} -> {new}: {new} does not exist')
            print(f'remove (forwards to {new}): {old}')
            if not dry_run:
                run_git('rm', '-q', old)
            continue
        if new in existing:
            sys.exit(f'move {old} -> {new}: {new} exists already')
        print(f'move {old} -> {new}')
        if not dry_run:
            os.makedirs(os.path.dirname(os.path.join(ROOT, new)), exist_ok=True)
            run_git('mv', old, new)
    if dry_run:
        return
    # Includes, by what they named.
    for f, found in includes.items():
        if f in removed:
            continue
        now = mapping.get(f, f)
        replacements = {}
        for spelling, target, base in found:
            new_target = mapping.get(target, target)
            if new_target == target and now == f:
                continue
            if base is None:
                if now == f and new_target == target:
                    continue
                written = os.path.relpath(new_target, os.path.dirname(now))
            else:
                written = os.path.relpath(new_target, base)
            if written != spelling:
                replacements[spelling] = written
        if replacements:
            path = os.path.join(ROOT, now)
            with open(path, encoding='utf-8', errors='surrogateescape') as handle:
                text = handle.read()
            text = INCLUDE.sub(lambda m: m.group(1) + replacements.get(m.group(2), m.group(2)) + m.group(3),
                               text)
            with open(path, 'w', encoding='utf-8', errors='surrogateescape') as handle:
                handle.write(text)
    # Every other mention of a moved path.
    rewrite_paths(pairs, text_files(tracked_files()))


def path_forms(old, new):
    """(old text, new text) forms of one move, longest first."""
    forms = [(old, new)]
    for tree in ('src/', 'tests/'):
        if old.startswith(tree) and new.startswith(tree):
            forms.append((old[len(tree):], new[len(tree):]))
        elif old.startswith(tree) and tree == 'src/' and new.startswith('src/'):
            pass
    return forms


def rewrite_paths(pairs, texts):
    subs = []
    stems = {}
    for old, new, _ in pairs:
        for a, b in path_forms(old, new):
            subs.append((a, b))
        # A stem (no extension) names the source pair: both halves must agree.
        old_stem, old_ext = os.path.splitext(old)
        new_stem, _ = os.path.splitext(new)
        if old_ext in ('.h', '.cpp'):
            stems.setdefault(old_stem, set()).add(new_stem)
        old_base, new_base = os.path.basename(old), os.path.basename(new)
        if old_base != new_base:
            subs.append((old_base, new_base))
    for old_stem, new_stems in stems.items():
        if len(new_stems) == 1:
            new_stem = next(iter(new_stems))
            for a, b in path_forms(old_stem, new_stem):
                subs.append((a, b))
            old_base, new_base = os.path.basename(old_stem), os.path.basename(new_stem)
            if old_base != new_base:
                subs.append((old_base, new_base))
    seen = set()
    ordered = []
    for a, b in sorted(subs, key=lambda s: -len(s[0])):
        if a not in seen and a != b:
            seen.add(a)
            ordered.append((a, b))
    if not ordered:
        return
    # One pass over each text: the longest form that matches at a place wins.
    pattern = re.compile(r'(?<![\w/.-])(' + '|'.join(re.escape(a) for a, _ in ordered) + r')(?![\w/])')
    table = dict(ordered)
    for f in texts:
        path = os.path.join(ROOT, f)
        with open(path, encoding='utf-8', errors='surrogateescape') as handle:
            text = handle.read()
        changed = pattern.sub(lambda m: table[m.group(1)], text)
        if changed != text:
            with open(path, 'w', encoding='utf-8', errors='surrogateescape') as handle:
                handle.write(changed)


# ---------------------------------------------------------------- renames

def split_regions(text, kind):
    """[(region kind, text)] with kinds 'code', 'comment', 'string'."""
    regions = []
    i, n, start, state = 0, len(text), 0, 'code'

    def push(end, what):
        if end > start_holder[0]:
            regions.append((what, text[start_holder[0]:end]))
        start_holder[0] = end
    start_holder = [0]
    hash_comments = kind in ('script', 'cmake')
    while i < n:
        c = text[i]
        if kind == 'markdown':
            if c == '"':
                end = text.find('"', i + 1)
                newline = text.find('\n', i + 1)
                if end != -1 and (newline == -1 or end < newline):
                    push(i, 'comment')
                    push(end + 1, 'string')
                    i = end + 1
                    continue
            i += 1
            continue
        if hash_comments and c == '#':
            end = text.find('\n', i)
            end = n if end == -1 else end
            push(i, 'code')
            push(end, 'comment')
            i = end
            continue
        if not hash_comments and text.startswith('//', i):
            end = text.find('\n', i)
            end = n if end == -1 else end
            push(i, 'code')
            push(end, 'comment')
            i = end
            continue
        if not hash_comments and text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end == -1 else end + 2
            push(i, 'code')
            push(end, 'comment')
            i = end
            continue
        if kind == 'c' and c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            match = re.match(r'R"([^()\\\s]{0,16})\(', text[i:])
            if match:
                close = ')' + match.group(1) + '"'
                end = text.find(close, i + match.end())
                end = n if end == -1 else end + len(close)
                push(i, 'code')
                push(end, 'string')
                i = end
                continue
        if c in '"\'' or (c == '`' and kind == 'c'):
            if c == "'" and kind == 'c' and i > 0 and text[i - 1].isalnum():
                token = re.search(r'[\w.]*$', text[max(0, i - 64):i]).group(0)
                if token[:1].isdigit():
                    i += 1  # a digit separator (1'000, 0xFF'FF)
                    continue
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == '\\':
                    j += 1
                elif text[j] == '\n' and c != '`' and kind != 'script':
                    break
                j += 1
            end = min(j + 1, n)
            push(i, 'code')
            push(end, 'string')
            i = end
            continue
        i += 1
    push(n, 'comment' if kind == 'markdown' else 'code')
    return regions


def file_kind(f):
    base = os.path.basename(f)
    if f.endswith('.md'):
        return 'markdown'
    if base == 'CMakeLists.txt' or f.endswith(CMAKE_SUFFIXES) or f.endswith('.json'):
        return 'cmake'
    if f.endswith(C_LIKE):
        return 'c'
    return 'script'


TEST_HEAD = re.compile(r'\b(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\s*\(\s*(\w+)\s*,\s*(\w+)')


def test_name_spans(part):
    """Spans of test names that a rename leaves: a test keeps its name (both halves of
    TEST, the case half of the others; a fixture class is a class and follows its row)."""
    spans = []
    for match in TEST_HEAD.finditer(part):
        if match.group(1) == 'TEST':
            spans.append(match.span(2))
        spans.append(match.span(3))
    return spans


def apply_renames(rows, files, reserved_names, dry_run):
    active = []
    texts = text_files(files)
    for row in rows:
        old, new, flags = row[0], row[1], set(row[2:])
        if old in reserved_names:
            print(f'skip (reserved): {old}')
            continue
        active.append((old, new, flags))
    if not active:
        return
    word = re.compile(r'(?<![\w$])(' + '|'.join(re.escape(o) for o, _, _ in active) + r')(?![\w$])(?!\.qml)')
    table = {o: (n, f) for o, n, f in active}
    hits = {o: 0 for o, _, _ in active}
    for f in texts:
        kind = file_kind(f)
        path = os.path.join(ROOT, f)
        with open(path, encoding='utf-8', errors='surrogateescape') as handle:
            text = handle.read()
        if not word.search(text):
            continue
        qml = f.endswith(('.qml', '.js'))
        out = []
        line = 1
        for region, part in split_regions(text, kind):
            kept = test_name_spans(part) if kind == 'c' and region == 'code' else []

            def swap(match, region=region, line_at=line, part=part, kept=kept):
                old = match.group(1)
                new, flags = table[old]
                if any(start <= match.start() < end for start, end in kept):
                    return old
                if qml and 'cpp' in flags:
                    return old
                if 'sources' in flags and kind != 'c':
                    return old
                if region == 'comment' and 'code' in flags:
                    return old
                if region == 'string' and 'strings' not in flags and kind != 'cmake':
                    at = line_at + part.count('\n', 0, match.start())
                    print(f'{f}:{at}: "{old}" inside a string left as it is')
                    return old
                hits[old] += 1
                return new
            out.append(word.sub(swap, part))
            line += part.count('\n')
        changed = ''.join(out)
        if changed != text and not dry_run:
            with open(path, 'w', encoding='utf-8', errors='surrogateescape') as handle:
                handle.write(changed)
    for old, count in hits.items():
        if not count:
            print(f'skip (gone): {old}')


# ---------------------------------------------------------------- table

def glossary_table():
    lines = ['| old name | new name |', '|---|---|']
    for _, rows in read_sections('renames.txt'):
        for row in rows:
            if 'notable' in row[2:]:
                continue
            lines.append(f'| `{row[0]}` | `{row[1]}` |')
    renamed, moved, merged, seen = [], [], {}, set()
    for _, rows in read_sections('moves.txt'):
        for row in rows:
            old, new = row[0], row[1]
            if not old.startswith('src/'):
                continue
            if 'merge' in row[2:]:
                merged[os.path.splitext(old[len('src/'):])[0]] = os.path.splitext(new[len('src/'):])[0]
                continue
            if '*' in old or old.endswith('/'):
                landed = [f for f in tracked_files() if f.startswith(new)
                          and fnmatch.fnmatchcase(os.path.basename(f), os.path.basename(old.rstrip('/')))]
                if '*' in old and not landed:
                    continue  # every file it names is held back
                moved.append(f'| `{old[len("src/"):]}` | `{new[len("src/"):]}` |')
                continue
            # A source pair is one row: the stem without its extension.
            old_stem, new_stem = os.path.splitext(old)[0], os.path.splitext(new)[0]
            if (old_stem, new_stem) in seen:
                continue
            seen.add((old_stem, new_stem))
            if os.path.splitext(old)[1] not in ('.h', '.cpp'):
                old_stem, new_stem = old, new
            row_text = f'| `{old_stem[len("src/"):]}` | `{new_stem[len("src/"):]}` |'
            (renamed if os.path.basename(old) != os.path.basename(new) else moved).append(row_text)
    # A file renamed after a move is one row, from its first name to its last.
    final = {}
    for text in renamed + moved:
        old, new = text.split('`')[1], text.split('`')[3]
        final[old] = new
    # A file that moved and was later folded into the file it forwarded to ends there;
    # a forwarding header that never moved is no row of its own.
    for old, new in merged.items():
        if old in final.values() and old not in final:
            final[old] = new
    def last(name):
        while name in final and final[name] != name:
            name = final[name]
        return name
    firsts = set(final) - set(final.values())
    lines.append('')
    lines.append('| old file (under `src/`, without .h/.cpp) | new file |')
    lines.append('|---|---|')
    for old in sorted(firsts):
        lines.append(f'| `{old}` | `{last(old)}` |')
    return '\n'.join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--family', action='append', default=[])
    parser.add_argument('--all', action='store_true')
    parser.add_argument('--list', action='store_true')
    parser.add_argument('--table', action='store_true')
    parser.add_argument('--dry-run', action='store_true')
    args = parser.parse_args()
    moves = read_sections('moves.txt')
    renames = read_sections('renames.txt')
    names = []
    for family, _ in moves + renames:
        if family not in names:
            names.append(family)
    if args.list:
        for family in names:
            m = sum(len(r) for f, r in moves if f == family)
            n = sum(len(r) for f, r in renames if f == family)
            print(f'{family}: {m} move rows, {n} rename rows')
        return 0
    if args.table:
        print(glossary_table())
        return 0
    chosen = names if args.all else args.family
    unknown = [f for f in chosen if f not in names]
    if unknown or not chosen:
        sys.exit(f'no such family: {" ".join(unknown)}' if unknown else 'name a --family or --all')
    reserved_paths, reserved_names = read_reserved()
    for family in chosen:
        print(f'== {family}')
        move_rows = [row for f, rows in moves if f == family for row in rows]
        rename_rows = [row for f, rows in renames if f == family for row in rows]
        if move_rows:
            files = tracked_files()
            pairs = follow_tests(expand_moves(move_rows, files, reserved_paths), files)
            apply_moves(pairs, files, args.dry_run)
        if rename_rows:
            apply_renames(rename_rows, tracked_files(), reserved_names, args.dry_run)
    return 0


if __name__ == '__main__':
    sys.exit(main())
