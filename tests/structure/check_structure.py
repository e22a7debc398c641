#!/usr/bin/env python3
"""The house's rules of structure, checked on the sources' includes.

Usage: check_structure.py [ROOT]   (ROOT: the source tree, by default this
script's own). Prints every broken rule as FILE:LINE: INCLUDE: RULE and
exits 1 if there is one, 0 if there is none.
"""

import os
import re
import sys

# --- The rules -------------------------------------------------------------
#
# A file belongs to the longest folder of LAYERS that holds it. A pattern
# ending in "/" is that folder and everything below it; any other pattern is
# a file name, where "*" stands for any name within one folder.
# ("only", [...]): what the folder's files may include (their own folder is
# not implied). ("not", [...]): what they may not; the rest is free.

GAME = ["pc/", "os/files/", "rpgpc/rpgpc_wire.h", "rpgpc/romfont8x8.inc"]
HOSTED = ["pc/", "os/", "rpgpc/"]
SHIPPED = ["tests/", "bench/", "fuzz/"]

LAYERS = [
    # The game, top to bottom: flow -> world -> gfx -> rt, each on the PC
    # and the game's files.
    ("flow/", "only", ["flow/", "world/", "gfx/", "rt/"] + GAME),
    ("world/", "only", ["world/", "gfx/", "rt/"] + GAME),
    ("gfx/", "only", ["gfx/", "rt/"] + GAME),
    ("rt/", "only", ["rt/"] + GAME),
    # The PC, on the system's services; the services on themselves.
    ("pc/", "only", ["pc/", "os/", "rpgpc/rpgpc_wire.h", "rpgpc/romfont8x8.inc"]),
    ("os/", "only", ["os/", "rpgpc/rpgpc_wire.h", "rpgpc/rpgpc_turn.h"]),
    # The hosts: the seam's own files and the input's plumbing shared by
    # them, then one folder a host, none of which includes another.
    ("hosts/", "only", ["hosts/*", "hosts/input/"] + HOSTED),
    ("hosts/input/", "only", ["hosts/input/"] + HOSTED),
    ("hosts/headless/", "only", ["hosts/headless/", "hosts/*", "hosts/input/"] + HOSTED),
    ("hosts/window/", "only", ["hosts/window/", "hosts/*", "hosts/input/"] + HOSTED),
    ("hosts/page/", "only", ["hosts/page/", "hosts/*", "hosts/input/"] + HOSTED),
    # The page runs its programs inside the game's process, each in a
    # program state of its own, found by their names folded as the game
    # folds them: the one host that reaches into rt/.
    ("hosts/page/linked_programs.cpp", "only",
     ["hosts/page/", "hosts/*", "rt/state.h", "rt/textops.h"] + HOSTED),
    # The C library of programs stands alone, and so does the icons' drawing
    # at build time.
    ("rpgpc/", "only", ["rpgpc/"]),
    ("packaging/", "only", []),
    # Above them all; what ships includes no tests.
    ("app/", "not", SHIPPED),
    ("tools/", "not", SHIPPED),
    ("demo/", "not", SHIPPED),
    # The standard programs and the description they read: on the game's
    # code and the PC the game shares with them.
    ("programs/", "only", ["programs/", "gfx/", "rt/", "hosts/attach.h"] + HOSTED),
    ("web/", "not", ["tests/", "fuzz/"]),
    ("bench/", "not", []),
    ("fuzz/", "not", []),
    ("tests/", "not", []),
]

# The system's headers (<...>) and who may include them: the system's
# services, the hosts, the entries, the tools, the C library and the tests.
# The C++ library's own headers (<cerrno>, <cstdio>) are the language's.
SYSTEM_HEADERS = [
    "unistd.h", "fcntl.h", "sys/*", "signal.h", "poll.h", "dlfcn.h",
    "dirent.h", "linux/*", "asm/*", "spawn.h", "pthread.h", "termios.h",
    "errno.h", "pwd.h", "grp.h", "sched.h", "semaphore.h", "syslog.h",
    "netdb.h", "netinet/*", "arpa/*", "link.h", "elf.h", "glob.h",
    "fnmatch.h", "ftw.h", "wordexp.h", "libgen.h", "emscripten.h",
    "emscripten/*",
]
SYSTEM_ALLOWED = ["os/", "hosts/", "app/", "web/", "tools/", "rpgpc/",
                  "tests/", "bench/", "fuzz/"]

# SDL and Xlib only in the window (and its tests and benchmark).
WINDOW_HEADERS = ["SDL*.h", "SDL2/*", "X11/*"]
WINDOW_ALLOWED = ["hosts/window/", "tests/window/", "bench/window_bench.cpp"]

# The headless host is chosen by the entries only (the page's benchmark is
# one), and used by the tests and benchmarks.
HEADLESS = "hosts/headless/headless.h"
HEADLESS_ALLOWED = ["hosts/headless/", "app/main.cpp", "web/main.cpp",
                    "web/bench.cpp", "tests/", "bench/"]

# Where a quoted include is looked for after the including file's folder:
# the root, then the C library's folder (its headers' own include path).
INCLUDE_PATH = ["", "rpgpc/"]

# And: no include loop anywhere (a.h and a.cpp counted as one unit).

# --- The check -------------------------------------------------------------

SOURCE_SUFFIXES = (".c", ".cpp", ".h", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def patternRegex(pattern):
    if pattern.endswith("/"):
        return re.compile(re.escape(pattern) + ".*")
    return re.compile("[^/]*".join(re.escape(part) for part in pattern.split("*")))


def matches(patterns, path):
    return any(patternRegex(p).fullmatch(path) for p in patterns)


def sourceFiles(root):
    files = []
    for folder, subfolders, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        # Not the builds' folders nor what they fetch or make.
        subfolders[:] = sorted(
            s for s in subfolders
            if not s.startswith((".", "build")) and s != "node_modules")
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.normpath(os.path.join(rel, name))
                files.append(path.replace(os.sep, "/"))
    return files


def includesOf(root, path):
    """(line number, '<' or '"', name) of each include outside comments."""
    found = []
    inComment = False
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            if inComment:
                end = line.find("*/")
                if end < 0:
                    continue
                line = line[end + 2:]
                inComment = False
            m = INCLUDE.match(line)
            if m:
                found.append((number, m.group(1), m.group(2)))
            stripped = re.sub(r"/\*.*?\*/", "", line.split("//")[0])
            if "/*" in stripped:
                inComment = True
    return found


def resolve(root, path, name):
    """The included file's path from the root, or None if it is not ours."""
    here = os.path.dirname(path)
    for base in [here] + INCLUDE_PATH:
        candidate = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if not candidate.startswith("../") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def layerOf(path):
    best = None
    for row in LAYERS:
        if path.startswith(row[0]) and (best is None or len(row[0]) > len(best[0])):
            best = row
    return best


def describe(row):
    folder, kind, patterns = row
    if kind == "only":
        return folder + " includes only " + ", ".join(patterns)
    return folder + " includes no " + ", ".join(patterns)


def unitOf(path):
    stem, _ = os.path.splitext(path)
    return stem


def findLoops(edges):
    """Strongly connected units of more than one, each with one loop in it."""
    index, low, stack, onStack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(start):
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        onStack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    onStack.add(child)
                    work.append((child, iter(sorted(edges.get(child, {})))))
                    advanced = True
                    break
                if child in onStack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    onStack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)

    loops = []
    for group in sorted(groups):
        members = set(group)
        start = group[0]
        # The shortest way from start back to itself within the group.
        previous = {start: None}
        frontier = [start]
        found = None
        while frontier and found is None:
            following = []
            for node in frontier:
                for child in sorted(edges.get(node, {})):
                    if child not in members:
                        continue
                    if child == start:
                        found = node
                        break
                    if child not in previous:
                        previous[child] = node
                        following.append(child)
                if found is not None:
                    break
            frontier = following
        path = [found]
        while path[-1] != start:
            path.append(previous[path[-1]])
        path.reverse()
        loops.append((group, path + [start]))
    return loops


def check(root):
    problems = []
    edges = {}  # unit -> {unit: (file, line, include)}
    for path in sourceFiles(root):
        row = layerOf(path)
        if row is None:
            problems.append(f"{path}: in no folder of the layers' table")
        for number, kind, name in includesOf(root, path):
            shown = f"#include {kind}{name}{'>' if kind == '<' else kind}"
            where = f"{path}:{number}: {shown}"
            if kind == "<":
                if matches(SYSTEM_HEADERS, name) and not matches(SYSTEM_ALLOWED, path):
                    problems.append(f"{where}: a system header, only in "
                                    + ", ".join(SYSTEM_ALLOWED))
                if matches(WINDOW_HEADERS, name) and not matches(WINDOW_ALLOWED, path):
                    problems.append(f"{where}: SDL and Xlib only in "
                                    + ", ".join(WINDOW_ALLOWED))
                continue
            target = resolve(root, path, name)
            if target is None:
                continue
            if row is not None:
                folder, rule, patterns = row
                allowed = matches(patterns, target)
                if (rule == "only") != allowed:
                    problems.append(f"{where}: {describe(row)}")
            if target == HEADLESS and not matches(HEADLESS_ALLOWED, path):
                problems.append(f"{where}: the headless host only in "
                                + ", ".join(HEADLESS_ALLOWED))
            source, included = unitOf(path), unitOf(target)
            if source != included:
                edges.setdefault(source, {}).setdefault(included, where)
    for group, loop in findLoops(edges):
        steps = [edges[a][b] for a, b in zip(loop, loop[1:])]
        problems.append("include loop among " + ", ".join(group) + ":\n    "
                        + "\n    ".join(steps))
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    problems = check(os.path.abspath(root))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
