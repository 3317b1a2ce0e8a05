#!/usr/bin/env python3
"""Checks the shape of the code: each room includes only the rooms below it
(ROOM_MAY_USE, the table README's "How the code is laid out" explains), no
two files include each other, directly
or round a longer loop (a header and its body count as one file, so
a.cpp including b.h while b.cpp includes a.h is a loop), and no platform test (`#if _WIN32`, `__linux__`, …)
outside the rooms that hold platform bodies.

    check_layout.py SOURCE_DIR
"""
import pathlib
import re
import sys

ROOMS = ("common", "platform", "zip", "analysis", "app", "workspace", "packaging", "verify", "ui", "sfx", "cli")
PLATFORM_FREE = ("analysis", "packaging", "workspace", "ui", "cli", "verify")
# What each room may include besides itself. platform/window is the windows'
# own platform bodies (Qt), kept apart so the core stays free of Qt.
ROOM_MAY_USE = {
    "platform": set(),
    "platform/window": {"platform", "common"},
    "common": {"platform"},
    "zip": {"common"},
    "analysis": {"common", "platform"},
    "app": {"analysis", "common", "platform"},
    "packaging": {"common", "platform", "zip"},
    "verify": {"analysis", "common", "platform", "zip"},
    "workspace": {"analysis", "app", "common", "packaging", "platform", "zip"},
    "ui": {"analysis", "app", "common", "packaging", "platform", "platform/window", "workspace", "zip"},
    "cli": {"analysis", "app", "common", "packaging", "platform", "verify", "zip"},
    "sfx": {"common", "zip"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
PLATFORM_TEST = re.compile(r'^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__MINGW\w*|_MSC_VER|__APPLE__)\b', re.M)


def sources(root):
    for room in ROOMS:
        for path in sorted((root / room).rglob("*")):
            if path.suffix in (".h", ".cpp", ".inc") and "tests" not in path.relative_to(root).parts:
                yield path


def unit(name):
    return name.rsplit(".", 1)[0]


def include_graph(root, files):
    known = {f.relative_to(root).as_posix() for f in files}
    graph = {}
    for f in files:
        name = unit(f.relative_to(root).as_posix())
        targets = graph.setdefault(name, set())
        for included in INCLUDE.findall(f.read_text(errors="replace")):
            for candidate in (included, (f.parent / included).relative_to(root).as_posix()):
                if candidate in known:
                    if unit(candidate) != name:
                        targets.add(unit(candidate))
                    break
    return graph


def loops(graph):
    """Every strongly connected group of more than one file (Tarjan)."""
    index, low, stack, on_stack, groups, counter = {}, {}, [], set(), [], [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in graph[node]:
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def room_of(name):
    return "platform/window" if name.startswith("platform/window/") else name.split("/")[0]


def upward_includes(root, files):
    for f in files:
        name = f.relative_to(root).as_posix()
        room = room_of(name)
        for included in INCLUDE.findall(f.read_text(errors="replace")):
            target = room_of(included)
            if target in ROOM_MAY_USE and target != room and target not in ROOM_MAY_USE[room]:
                yield f"{name}: {room}/ may not include {included}"


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    files = list(sources(root))
    problems = []
    for group in loops(include_graph(root, files)):
        problems.append("files that include each other: " + " -> ".join(group))
    problems.extend(upward_includes(root, files))
    for f in files:
        rel = f.relative_to(root)
        if rel.parts[0] in PLATFORM_FREE:
            for m in PLATFORM_TEST.finditer(f.read_text(errors="replace")):
                line = f.read_text(errors="replace").count("\n", 0, m.start()) + 1
                problems.append(f"{rel.as_posix()}:{line}: a platform test outside platform/: {m.group(0).strip()}")
    for p in problems:
        print(p)
    print(f"{len(files)} files read, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
