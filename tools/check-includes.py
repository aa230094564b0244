#!/usr/bin/env python3
"""Checks that the code's includes point one way: no engine file includes window code, no two
files include each other through any chain, and the folders' includes form no cycle either.
Prints each breach and exits 1 when there is one."""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def our_files():
    for top in ('engine', 'editor'):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith(('.h', '.cpp')):
                    yield os.path.relpath(os.path.join(folder, name), root)


def resolve(source, name):
    for base in (os.path.dirname(source), ''):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


files = sorted(our_files())
edges = {f: set() for f in files}
for f in files:
    with open(os.path.join(root, f), encoding='utf-8') as text:
        for name in include.findall(text.read()):
            target = resolve(f, name)
            if target in edges:
                edges[f].add(target)

breaches = []
for f, targets in edges.items():
    for t in targets:
        if f.startswith('engine/') and t.startswith('editor/'):
            breaches.append(f'{f} includes window code: {t}')


def cycles(graph):
    found, state = [], {}

    def visit(node, path):
        state[node] = 'open'
        for nxt in sorted(graph[node]):
            if state.get(nxt) == 'open':
                found.append(path[path.index(nxt):] + [nxt] if nxt in path else [node, nxt])
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[node] = 'done'

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    return found


for cycle in cycles(edges):
    breaches.append('files include each other: ' + ' -> '.join(cycle))

folders = {}
for f, targets in edges.items():
    folders.setdefault(os.path.dirname(f), set())
    for t in targets:
        if os.path.dirname(t) != os.path.dirname(f):
            folders[os.path.dirname(f)].add(os.path.dirname(t))
            folders.setdefault(os.path.dirname(t), set())

for cycle in cycles(folders):
    breaches.append('folders include each other: ' + ' -> '.join(cycle))

for b in breaches:
    print(b)
print(f'{len(files)} files, {sum(len(t) for t in edges.values())} includes, {len(breaches)} breaches')
sys.exit(1 if breaches else 0)
