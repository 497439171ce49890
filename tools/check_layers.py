#!/usr/bin/env python3
"""Checks that includes point down the layer order of tools/layers.txt and that no folder cycle exists.

Test code may include what its folder's code may include, plus the shared test support; benchmarks
sit above everything (fuzz targets have the top line of the order). Prints one line per upward include and per cycle; exits 1 on any.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if len(sys.argv) == 3 and sys.argv[1] == '--root':  # another tree (the check's own test)
    ROOT = os.path.abspath(sys.argv[2])
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_ENDINGS = ('.h', '.hpp', '.cpp', '.cc')
TOP_LEVEL = ('bench',)  # may include anything


def read_layers():
    """Folder -> rank, and test folder -> the folder whose layer it takes."""
    ranks, tests, count = {}, {}, 0
    with open(os.path.join(ROOT, 'tools', 'layers.txt'), encoding='utf-8') as f:
        for line in f:
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if words[0] == 'test':
                tests[words[1]] = words[2]
                continue
            for folder in words:
                ranks[folder] = count
            count += 1
    return ranks, tests


def test_owner(path, ranks, tests):
    """The folder whose layer a test file takes."""
    parts = path.split('/')[:-1]
    while len(parts) > 1:
        folder = '/'.join(parts)
        if folder in tests:
            return tests[folder]
        parts.pop()
    return owner(path[len('tests/'):], ranks)


def owner(path, ranks):
    """The deepest listed folder holding `path` (a repository-relative path), or None."""
    parts = path.split('/')[:-1]
    while parts:
        folder = '/'.join(parts)
        if folder in ranks:
            return folder
        parts.pop()
    return None


def source_files(roots):
    for top in roots:
        base = os.path.join(ROOT, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = [d for d in dirnames if d not in ('build', 'out', '.git')]
            for name in filenames:
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(dirpath, name), ROOT).replace(os.sep, '/')


def find_cycles(edges):
    """Folder cycles in a graph {folder: set(folders)} (each cycle once, as a list)."""
    cycles, seen = [], set()
    index, low, stack, on_stack, counter = {}, {}, [], set(), [0]

    def strong(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in edges.get(v, ()):
            if w not in index:
                strong(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1 and frozenset(group) not in seen:
                seen.add(frozenset(group))
                cycles.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            strong(v)
    return cycles


def main():
    ranks, tests = read_layers()
    roots = sorted({folder.split('/')[0] for folder in ranks} | {'tests'} | set(TOP_LEVEL))
    problems, edges = [], {}
    for path in source_files([r for r in roots if os.path.isdir(os.path.join(ROOT, r))]):
        top = path.split('/')[0]
        if top in TOP_LEVEL:
            continue
        is_test = top == 'tests'
        source = test_owner(path, ranks, tests) if is_test else owner(path, ranks)
        with open(os.path.join(ROOT, path), encoding='utf-8', errors='replace') as f:
            text = f.read()
        for number, target in ((text.count('\n', 0, m.start()) + 1, m.group(1)) for m in INCLUDE.finditer(text)):
            if target.startswith('tests/'):
                if not is_test:
                    problems.append(f'{path}:{number}: includes test code "{target}"')
                continue
            dest = owner(target, ranks)
            if dest is None or source is None:
                continue
            if dest != source and not is_test:
                edges.setdefault(source, set()).add(dest)
            if dest != source and ranks[dest] >= ranks[source]:
                what = 'a peer' if ranks[dest] == ranks[source] else 'a higher layer'
                problems.append(f'{path}:{number}: includes "{target}" of {what} ({dest} over {source})')
    for cycle in find_cycles(edges):
        problems.append('folder cycle: ' + ' -> '.join(cycle + cycle[:1]))
    for line in problems:
        print(line)
    if problems:
        print(f'check_layers: {len(problems)} problem(s); the order is tools/layers.txt', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
