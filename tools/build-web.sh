#!/usr/bin/env bash
# Builds a game as a web page with emscripten (see usage below).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'EOF'
usage: tools/build-web.sh [--programs DIR] [--without-programs] [GAME_DIR [OUT_DIR]]

Builds a game as a web page: a folder of static files that any web server
(no server code) serves and any current browser plays. Needs emscripten
(Debian: apt-get install emscripten); nothing is downloaded.

  GAME_DIR            a game directory: its data files go into the page; the
                      demo game, built natively first, when none is named
  OUT_DIR             where the page goes (build-web/site by default)
  --programs DIR      the C or C++ sources of the game's programs, each
                      NAME.c, NAME.cpp, NAME.cc or folder NAME the program
                      NAME, compiled into the page (GAME_DIR/src when it
                      exists; "demo": none of the game's own). The
                      standard programs (fight, villages, stats, cinema)
                      are linked in under every name these do not take
  --without-programs  make the page even though the game has program files
                      that no source stands for (a Python program, a shell
                      script, a program of another name): where the game
                      starts one, the page says it cannot and goes on as
                      for a missing program. Without it they are listed
                      and the build stops (status 2).
  -h, --help          this help

RPG_WEB_BUILD names the build folder (build-web), RPG_BUILD the native one
for the demo game (build). The page of a game whose programs are all the
standard ones needs no emscripten: rpgtool page GAME_DIR OUT_DIR writes it
from an installed prebuilt page. The guide: docs/web.md (installed in
/usr/share/doc/rpg/web.md).
EOF
}

programs=""
without_programs=0
positional=()
while (($#)); do
  case "$1" in
    --programs) programs=${2:?--programs needs a folder}; shift 2 ;;
    --without-programs) without_programs=1; shift ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "build-web.sh: unknown option \"$1\"" >&2; exit 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
((${#positional[@]} <= 2)) || { echo "build-web.sh: at most GAME_DIR and OUT_DIR" >&2; exit 2; }
game=${positional[0]:-}
out=${positional[1]:-}
build=${RPG_WEB_BUILD:-$root/build-web}
mkdir -p "$build"
build=$(cd "$build" && pwd)
out=${out:-$build/site}
mkdir -p "$out"
out=$(cd "$out" && pwd)

command -v em-config >/dev/null || {
  echo "build-web.sh: emscripten is missing (Debian: apt-get install emscripten)" >&2; exit 2; }
# Debian's emscripten finds its JavaScript modules there when the node on
# the path is not Debian's own.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

if [ -z "$game" ]; then
  native=${RPG_BUILD:-$root/build}
  cmake -S "$root" -B "$native" >/dev/null
  cmake --build "$native" --target demo-game -j8 >/dev/null
  game=$native/demo-game
  name=demo-game
  programs=${programs:-demo}
fi
[ -d "$game" ] || { echo "build-web.sh: no game directory \"$game\"" >&2; exit 2; }
game=$(cd "$game" && pwd)
name=${name:-$(basename "$game")}
if [ -z "$programs" ] && [ -d "$game/src" ]; then programs=$game/src; fi
if [ -n "$programs" ] && [ "$programs" != demo ]; then
  [ -d "$programs" ] || { echo "build-web.sh: no folder of programs \"$programs\"" >&2; exit 2; }
  programs=$(cd "$programs" && pwd)
fi

# The data the page carries: the game's regular files, less programs
# (executables), hidden files and the programs' sources.
stage=$build/stage/game
rm -rf "$build/stage"
mkdir -p "$stage"
(cd "$game" && find . -path ./src -prune -o ! -path . -name '.*' -prune -o -type f ! -perm /111 -print0 |
  sort -z | while IFS= read -r -d '' f; do
    mkdir -p "$stage/$(dirname "$f")"
    cp -p "$f" "$stage/$f"
  done)

# The build's site in the build folder, one a site (its files are made only
# when older than what they come from); the site itself has its largest
# files compressed (gzip -n: the same bytes for the same files), which the
# page inflates, so that any server sends little.
raw=$build/site-files/$(printf '%s' "$out" | md5sum | cut -c1-16)
cmake -S "$root/web" -B "$build" -DRPG_WEB_GAME="$stage" -DRPG_WEB_SITE="$raw" \
  -DRPG_WEB_GAME_NAME="$name" -DRPG_WEB_PROGRAMS="$programs" \
  -DCMAKE_TOOLCHAIN_FILE="$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake" >/dev/null
# The game's program files that none of the page's programs stands for
# (by name, as the page finds them): listed, and the build stops unless
# told to go on without them. A program file (not a script) of a standard
# program's name is taken for that program, as rpgtool page takes it.
unlinked=()
standing=()
while IFS= read -r -d '' f; do
  f=${f#./}
  if grep -qixF -- "$f" "$build/own-programs.txt"; then continue; fi
  if [ "$(head -c 2 "$game/$f")" = '#!' ]; then
    unlinked+=("$f: a script ($(head -n 1 "$game/$f" | cut -c1-60))")
  elif grep -qixF -- "$f" "$raw/programs.txt"; then
    standing+=("$f")
  else
    unlinked+=("$f: no source of it among the page's programs")
  fi
done < <(cd "$game" && find . -mindepth 1 -maxdepth 1 ! -name '.*' -type f -perm /111 -print0 | sort -z)
if ((${#standing[@]})); then
  echo "build-web.sh: the page's standard programs stand for the game's ${standing[*]}" >&2
fi
if ((${#unlinked[@]})); then
  echo "build-web.sh: the page cannot run these programs of \"$name\":" >&2
  printf '  %s\n' "${unlinked[@]}" >&2
  if ((!without_programs)); then
    echo "build-web.sh: --without-programs makes the page all the same (where the game starts one, it says so and goes on)" >&2
    exit 2
  fi
fi
cmake --build "$build" -j8
for f in index.html page.css programs.txt; do cp -p "$raw/$f" "$out/$f"; done
# zopfli writes the same gzip format 5 to 15% smaller (no name, no time:
# the same bytes each build); plain gzip where it is not installed.
squeeze() { if command -v zopfli >/dev/null; then zopfli --gzip -c "$1"; else gzip -9 -n -c "$1"; fi; }
# Each file on a processor of its own: the largest alone takes seconds.
squeezing=()
for f in page.js rpg.wasm rpg.js game.data game-data.js; do
  (squeeze "$raw/$f" > "$out/$f.gz.part" && mv "$out/$f.gz.part" "$out/$f.gz") &
  squeezing+=($!)
done
for pid in "${squeezing[@]}"; do wait "$pid"; done
for f in page.js rpg.wasm rpg.js game.data game-data.js; do rm -f "$out/$f"; done
bytes=$(du -cb "$out"/* | tail -1 | cut -f1)
echo "build-web.sh: the site of \"$name\" is in $out ($bytes bytes); serve it, e.g.:"
echo "  python3 -m http.server --bind 127.0.0.1 --directory $out 8000"
