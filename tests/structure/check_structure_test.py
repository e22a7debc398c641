#!/usr/bin/env python3
"""The structure's check on a small tree of its own: silent on the clean
tree, and failing with the file, the line and the include of each fault
planted in it."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_structure.py")

# A house in miniature that keeps every rule. The comments' includes are
# not includes.
CLEAN = {
    "flow/top.h": '#include "world/map.h"\n',
    "flow/top.cpp": '#include "flow/top.h"\n#include "gfx/draw.h"\n#include "rt/state.h"\n'
                    '#include "pc/machine.h"\n#include "os/files/fileio.h"\n',
    "world/map.h": '#include "gfx/draw.h"\n',
    "world/map.cpp": '#include "world/map.h"\n#include "world/cells.h"\n',
    "world/cells.h": '#include "rt/state.h"\n',
    "gfx/draw.h": '#include "rt/state.h"\n',
    "gfx/draw.cpp": '#include "gfx/draw.h"\n#include <cerrno>\n',
    "rt/state.h": '#include <cstdio>\n',
    "rt/state.cpp": '#include "rt/state.h"\n// #include <unistd.h>\n'
                    '/* an old way:\n#include "hosts/launch.h"\n*/\n',
    "rt/errors.h": "",
    "rt/errors.cpp": '#include "rt/errors.h"\n#include "rt/state.h"\n#include "pc/machine.h"\n',
    "pc/machine.h": '#include "rpgpc/rpgpc_wire.h"\n',
    "pc/machine.cpp": '#include "pc/machine.h"\n#include "os/fd.h"\n#include "os/files/fileio.h"\n',
    "os/fd.h": "",
    "os/fd.cpp": '#include "os/fd.h"\n#include <unistd.h>\n#include <sys/stat.h>\n',
    "os/files/fileio.h": '#include "os/fd.h"\n',
    "os/files/fileio.cpp": '#include "os/files/fileio.h"\n#include <fcntl.h>\n',
    "hosts/launch.h": '#include "pc/machine.h"\n',
    "hosts/launch.cpp": '#include "hosts/launch.h"\n#include "os/fd.h"\n#include <sys/wait.h>\n',
    "hosts/input/script.h": '#include "pc/machine.h"\n',
    "hosts/headless/headless.h": '#include "hosts/launch.h"\n#include "hosts/input/script.h"\n',
    "hosts/window/window.cpp": '#include <SDL.h>\n#include <X11/Xlib.h>\n#include "hosts/launch.h"\n',
    "hosts/page/page.h": '#include "hosts/launch.h"\n',
    "hosts/page/page.cpp": '#include "hosts/page/page.h"\n#include <emscripten.h>\n',
    "hosts/page/linked_programs.cpp": '#include "hosts/page/page.h"\n#include "rt/state.h"\n',
    "rpgpc/rpgpc_wire.h": "",
    "rpgpc/rpgpc.h": "",
    "rpgpc/rpgpc.c": '#include "rpgpc.h"\n#include "rpgpc_wire.h"\n#include <unistd.h>\n',
    "app/options.h": "",
    "app/main.cpp": '#include "app/options.h"\n#include "flow/top.h"\n'
                    '#include "hosts/headless/headless.h"\n#include <unistd.h>\n',
    "tests/rt/state_test.cpp": '#include "rt/state.h"\n#include "hosts/headless/headless.h"\n'
                               '#include <sys/wait.h>\n',
    "tests/window/window_test.cpp": '#include <SDL.h>\n',
    "bench/walk.cpp": '#include "tests/rt/state_test.h"\n#include "hosts/headless/headless.h"\n',
    "tests/rt/state_test.h": "",
    # What a build makes is no source of ours.
    "build/generated.cpp": '#include <SDL.h>\n#include "app/options.h"\n',
}

# Each fault: the file it is planted in, the line appended to it, and what
# the check must say beside the planted line's place.
FAULTS = [
    ("an include loop in one folder", "rt/state.cpp", '#include "rt/errors.h"',
     ["include loop among rt/errors, rt/state", 'rt/errors.cpp:2: #include "rt/state.h"']),
    ("a loop of headers", "world/cells.h", '#include "world/map.h"',
     ["include loop among world/cells, world/map", 'world/map.cpp:2: #include "world/cells.h"']),
    ("a system header in rt/", "rt/state.cpp", "#include <unistd.h>", ["a system header"]),
    ("a system header in the PC", "pc/machine.cpp", "#include <sys/mman.h>", ["a system header"]),
    ("the page's system in the game", "gfx/draw.cpp", "#include <emscripten.h>", ["a system header"]),
    ("rt/ on a host", "rt/state.cpp", '#include "hosts/launch.h"', ["rt/ includes only"]),
    ("rt/ on a host, by a relative path", "rt/state.cpp", '#include "../hosts/launch.h"',
     ["rt/ includes only"]),
    ("rt/ on the system's services", "rt/state.cpp", '#include "os/fd.h"', ["rt/ includes only"]),
    ("rt/ on the C library of programs", "rt/state.cpp", '#include "rpgpc/rpgpc.h"',
     ["rt/ includes only"]),
    ("rt/ on gfx/", "rt/errors.cpp", '#include "gfx/draw.h"', ["rt/ includes only"]),
    ("world/ on flow/", "world/map.cpp", '#include "flow/top.h"', ["world/ includes only"]),
    ("the game on the entry", "flow/top.cpp", '#include "app/options.h"', ["flow/ includes only"]),
    ("the PC on a host", "pc/machine.cpp", '#include "hosts/launch.h"', ["pc/ includes only"]),
    ("the services on the PC", "os/fd.cpp", '#include "pc/machine.h"', ["os/ includes only"]),
    ("a host on another", "hosts/window/window.cpp", '#include "hosts/page/page.h"',
     ["hosts/window/ includes only"]),
    ("a host on the game", "hosts/page/page.cpp", '#include "rt/state.h"', ["hosts/page/ includes only"]),
    ("the page's programs on more of the game", "hosts/page/linked_programs.cpp",
     '#include "gfx/draw.h"', ["hosts/page/linked_programs.cpp includes only"]),
    ("the headless host in another", "hosts/page/page.h", '#include "hosts/headless/headless.h"',
     ["the headless host only in"]),
    ("the entry on the tests", "app/main.cpp", '#include "tests/rt/state_test.h"', ["app/ includes no"]),
    ("the C library on the game", "rpgpc/rpgpc.c", '#include "pc/machine.h"', ["rpgpc/ includes only"]),
    ("SDL in gfx/", "gfx/draw.cpp", "#include <SDL.h>", ["SDL and Xlib only in"]),
    ("Xlib in the page", "hosts/page/page.cpp", "#include <X11/Xlib.h>", ["SDL and Xlib only in"]),
    ("a folder the table does not place", "extra/thing.cpp", '#include "rt/state.h"',
     ["in no folder of the layers' table"]),
]


def writeTree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def runCheck(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class CheckStructure(unittest.TestCase):
    def testCleanTreePasses(self):
        with tempfile.TemporaryDirectory() as root:
            writeTree(root, CLEAN)
            result = runCheck(root)
            self.assertEqual(result.stdout, "")
            self.assertEqual(result.returncode, 0)

    def testEachPlantedFaultIsNamed(self):
        for name, path, line, expected in FAULTS:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                files = dict(CLEAN)
                text = files.get(path, "") + line + "\n"
                files[path] = text
                writeTree(root, files)
                result = runCheck(root)
                self.assertEqual(result.returncode, 1, result.stdout)
                number = text.count("\n")
                place = f"{path}:{number}: {line}" if not name.startswith("a folder") else path
                self.assertIn(place, result.stdout)
                for words in expected:
                    self.assertIn(words, result.stdout)

    def testNoFaultHidesAnother(self):
        # All planted at once: every rule still names each of its faults
        # (the loops then run into one another and are named together).
        with tempfile.TemporaryDirectory() as root:
            files = dict(CLEAN)
            places = []
            for name, path, line, _ in FAULTS:
                files[path] = files.get(path, "") + line + "\n"
                if "loop" not in name and not name.startswith("a folder"):
                    places.append(f"{path}:{files[path].count(chr(10))}: {line}")
            writeTree(root, files)
            result = runCheck(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn("include loop among", result.stdout)
            for place in places:
                self.assertIn(place, result.stdout)

if __name__ == "__main__":
    unittest.main(verbosity=2)
