#!/usr/bin/env python3
"""Runs what the guides show, as their reader would, on an installed rpg.

    examples.py guide DOC PREFIX BUILD_DIR
        Every fenced block of DOC marked by the comment line before it:
          <!-- example -->            a sh block, run by sh -eu
          <!-- example file=PATH -->  any block, written to PATH first
                                      (executable when it starts with #!)
        in order, in a fresh folder that holds `build` (the build's folder).
        A sh, c or python block without a mark is an error: a guide shows
        no example that is not run.
    examples.py new PREFIX BUILD_DIR
        rpgtool new --programs=c,python, then the three commands of its
        programs' README, its two plays headless, and the game's traces,
        answers and dumps looked at.
    examples.py new-data PREFIX BUILD_DIR
        rpgtool new, then its README's pack and check (no error) and its
        headless play, on the standard programs the game has none of.

PREFIX is where `cmake --install` put rpg, rpgtool and rpgpc, in the
build's folders below it: RPG_INSTALL_GAMESDIR (rpg), RPG_INSTALL_BINDIR
(rpgtool), RPG_INSTALL_LIBDIR (rpgpc) and RPG_PYTHON_DIR (its Python
module), each relative to PREFIX (bin, bin, lib and lib/python3/dist-packages
when unset). Its programs come first on the PATH, pkg-config and Python find
rpgpc there. With
RPG_SANITIZER_PRELOAD set (a sanitized build), cc builds with the
sanitizers and python3 runs with their run-time preloaded. With
RPG_EXAMPLES_KEEP set, the folder of the examples stays, and is named."""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

MARK = re.compile(r"^<!--\s*example(?:\s+file=(\S+))?\s*-->\s*$")
FENCE = re.compile(r"^```(\S*)\s*$")
RUN_LANGUAGES = ("sh", "c", "python")


def blocks(text):
    """(mark, language, body, line) of every fenced block; mark is None,
    "run", or the file to write."""
    lines = text.split("\n")
    found = []
    i = 0
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if not fence:
            i += 1
            continue
        start = i
        language = fence.group(1)
        j = i + 1
        while j < len(lines) and not lines[j].startswith("```"):
            j += 1
        body = "\n".join(lines[i + 1:j]) + "\n"
        mark = None
        if start > 0:
            m = MARK.match(lines[start - 1])
            if m:
                mark = m.group(1) or "run"
        found.append((mark, language, body, start + 1))
        i = j + 1
    return found


def shim(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def environment(prefix, work):
    """The reader's environment: rpg and rpgtool on the PATH, rpgpc found."""
    env = dict(os.environ)
    shims = os.path.join(work, ".shims")
    os.makedirs(shims)
    preload = env.pop("RPG_SANITIZER_PRELOAD", "")
    if preload:
        cc = shutil.which("cc")
        python = shutil.which("python3")
        shim(shims, "cc", '#!/bin/sh\nexec %s -fsanitize=address,undefined "$@"\n' % cc)
        shim(shims, "python3", '#!/bin/sh\nLD_PRELOAD=%s ASAN_OPTIONS=detect_leaks=0 exec %s "$@"\n'
             % (preload, python))
    def below(name, default):
        return os.path.join(prefix, env.pop(name, "") or default)
    bins = [below("RPG_INSTALL_GAMESDIR", "bin"), below("RPG_INSTALL_BINDIR", "bin")]
    env["PATH"] = os.pathsep.join([shims] + bins + [env.get("PATH", "")])
    env["PKG_CONFIG_PATH"] = os.path.join(below("RPG_INSTALL_LIBDIR", "lib"), "pkgconfig")
    env["PYTHONPATH"] = below("RPG_PYTHON_DIR", os.path.join("lib", "python3", "dist-packages"))
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    for name in ("RPGPC", "RPGPC_LIBRARY", "COMSPEC", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    return env


def run(command, work, env, where):
    print("$ " + command.rstrip().replace("\n", "\n$ "), flush=True)
    r = subprocess.run(["sh", "-eu", "-c", command], cwd=work, env=env)
    if r.returncode != 0:
        sys.exit("%s: the example ended with status %d" % (where, r.returncode))


def done(work):
    if os.environ.get("RPG_EXAMPLES_KEEP"):
        print("the examples ran in " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)


def guide(doc, prefix, build):
    text = open(doc).read()
    work = tempfile.mkdtemp(prefix="rpg-examples.")
    try:
        os.symlink(build, os.path.join(work, "build"))
        env = environment(prefix, work)
        ran = 0
        for mark, language, body, line in blocks(text):
            where = "%s:%d" % (doc, line)
            if mark is None:
                if language in RUN_LANGUAGES:
                    sys.exit("%s: a %s block without <!-- example --> before it" % (where, language))
            elif mark == "run":
                if language != "sh":
                    sys.exit("%s: only sh blocks run; name a file for a %s block" % (where, language))
                run(body, work, env, where)
                ran += 1
            else:
                path = os.path.join(work, mark)
                os.makedirs(os.path.dirname(path) or work, exist_ok=True)
                with open(path, "w") as f:
                    f.write(body)
                if body.startswith("#!"):
                    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
                print("# wrote %s" % mark, flush=True)
                ran += 1
        if ran == 0:
            sys.exit("%s: no examples" % doc)
        print("%s: %d examples" % (doc, ran))
    finally:
        done(work)


def screen_dump(path):
    data = open(path, "rb").read()
    assert len(data) == 64000 + 768, "%s: %d bytes" % (path, len(data))
    return data[:64000], data[64000:]


def image_data(path):
    data = open(path, "rb").read()
    n = data[5] | data[6] << 8
    return data[7:7 + n]


def readme_commands(path, count):
    """The commands of the README's one sh block (count of them), and the
    headless plays it gives in backquotes."""
    readme = open(path).read()
    commands = [b for b in blocks(readme) if b[1] == "sh"]
    assert len(commands) == 1, "%s has %d sh blocks" % (path, len(commands))
    lines = [line for line in commands[0][2].split("\n") if line.strip()]
    assert len(lines) == count, "%s's block has %d commands" % (path, len(lines))
    assert lines[-1].startswith("rpg --game-dir "), lines[-1]
    headless = re.findall(r"`(rpg --headless [^`]*)`", readme)
    assert headless, "%s gives no headless play" % path
    return lines, headless


def events(path):
    return [line.split(" ", 1)[1] for line in open(path).read().splitlines()]


def new(prefix, build):
    work = tempfile.mkdtemp(prefix="rpg-new.")
    try:
        env = environment(prefix, work)
        run("rpgtool new --programs=c,python my-game", work, env, "new")
        game = os.path.join(work, "my-game")
        where = "my-game/programs/README.md"
        lines, plays = readme_commands(os.path.join(game, "programs", "README.md"), 3)
        assert len(plays) == 2, plays
        # The window's play as the README says to play without a display.
        for line in lines[:-1] + plays:
            run(line, game, env, where)

        fight = events(os.path.join(game, "fight.txt"))
        for event in ('attach "fight"', "detach status 0", "exit 0"):
            assert event in fight, "%s is not in the battle's trace:\n%s" % (event, fight)
        stats = events(os.path.join(game, "stats.txt"))
        for event in ('attach "stats"', "detach status 0", "exit 0"):
            assert event in stats, "%s is not in the status screen's trace:\n%s" % (event, stats)
        answer = open(os.path.join(game, "game", "temp.loc"), "rb").read()
        assert answer == b"quit\r\n", answer
        # The battle shows its backdrop above its text, in the game's palette.
        pixels, dac = screen_dump(os.path.join(game, "battle.screen"))
        backdrop = image_data(os.path.join(game, "game", "battles", "grass1.pic"))
        assert pixels[:170 * 320] == backdrop[:170 * 320], "the battle's backdrop is not shown"
        palette = image_data(os.path.join(game, "game", "palettes", "rpg.pal"))
        assert dac == bytes(min(palette[4 * i + c], 63) for i in range(256) for c in range(3))
        # The status screen: its background and its text.
        pixels, _ = screen_dump(os.path.join(game, "status.screen"))
        assert pixels[0] == 170 and pixels.count(31) > 100, "the status screen is not drawn"
        print("my-game: built, packed and played through its own fight and stats")
    finally:
        done(work)


def new_data(prefix, build):
    work = tempfile.mkdtemp(prefix="rpg-new.")
    try:
        env = environment(prefix, work)
        run("rpgtool new my-game", work, env, "new")
        game = os.path.join(work, "my-game")
        assert not os.path.exists(os.path.join(game, "programs")), "programs/ without --programs"
        lines, plays = readme_commands(os.path.join(game, "README.md"), 3)
        assert lines[:2] == ["rpgtool pack src game", "rpgtool check game"], lines
        assert len(plays) == 1, plays
        run(lines[0], game, env, "my-game/README.md")
        check = subprocess.run(["sh", "-c", lines[1]], cwd=game, env=env, capture_output=True, text=True)
        print(check.stdout, end="")
        assert check.returncode == 0, "rpgtool check: status %d\n%s%s" % (check.returncode, check.stdout,
                                                                          check.stderr)
        assert ": error:" not in check.stdout, check.stdout
        run(plays[0], game, env, "my-game/README.md")
        game_files = os.listdir(os.path.join(game, "game"))
        for name in ("fight", "villages", "stats", "cinema"):
            assert name not in game_files, "the game holds a program %s" % name
        trace = events(os.path.join(game, "trace.txt"))
        for event in ('program "cinema" standard', 'program "villages" standard', "exit 0"):
            assert event in trace, "%s is not in the trace:\n%s" % (event, "\n".join(trace))
        print("my-game: packed, checked and played on the standard programs")
    finally:
        done(work)


def main(argv):
    if len(argv) == 5 and argv[1] == "guide":
        guide(os.path.abspath(argv[2]), os.path.abspath(argv[3]), os.path.abspath(argv[4]))
    elif len(argv) == 4 and argv[1] == "new":
        new(os.path.abspath(argv[2]), os.path.abspath(argv[3]))
    elif len(argv) == 4 and argv[1] == "new-data":
        new_data(os.path.abspath(argv[2]), os.path.abspath(argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
