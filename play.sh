#!/usr/bin/env bash
# Builds the game and plays it. See usage below.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: ./play.sh [GAME_DIR]
       ./play.sh --help
Builds rpg, rpgtool, the demo game and the rpgpc library (what
"cmake --install build" installs) into build/, installing the Debian
packages the build needs when they are missing, and plays GAME_DIR (the
demo game when none is named). With a display it opens the window (the
demo game in build/play-game, a copy whose saves stay from one play to the
next); without one, or with RPG_TOUR=1, it plays the scripted headless tour
on a fresh copy in build/tour/ and lists the pictures it took.
TEXT
}

case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  -*) echo "play.sh: unknown option \"$1\"" >&2; usage >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then
  usage >&2
  exit 2
fi
game=""
if [ $# -eq 1 ]; then
  # Named from where play.sh was started, before it goes to its own folder.
  if [ ! -d "$1" ]; then
    echo "play.sh: \"$1\" is not a folder" >&2
    exit 2
  fi
  game=$(cd "$1" && pwd)
fi

cd "$(dirname "$0")"
root=$(pwd)
source tools/packages.sh
rpg_install_packages

cmake -S . -B build
cmake --build build -j"$(nproc)" --target game
[ -n "$game" ] || game="$root/build/demo-game"

if [ -z "${RPG_TOUR:-}" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The demo game is played in a copy whose saves stay from one play to the
  # next; build/demo-game stays as the build made it.
  if [ "$game" = "$root/build/demo-game" ]; then
    mkdir -p build/play-game
    for f in build/demo-game/*; do
      if [ "$(basename "$f")" = saves ] && [ -d build/play-game/saves ]; then continue; fi
      rm -rf "build/play-game/$(basename "$f")"
      cp -a "$f" build/play-game/
    done
    game="$root/build/play-game"
  fi
  exec build/rpg --game-dir "$game"
fi

# The tour plays a copy of the game twice: a new game saved to slot 2, then
# that slot loaded.
rm -rf build/tour
mkdir -p build/tour
cp -a "$game" build/tour/game
status=0
for run in tour tour-load; do
  (cd build/tour && "$root/build/rpg" --headless --game-dir "$root/build/tour/game" \
    --script "$root/demo/$run.script" --trace "$root/build/tour/$run.trace.txt") || status=$?
  [ "$status" -eq 0 ] || break
done
echo
echo "The tour ended with status $status. Its pictures:"
ls "$root"/build/tour/*.png 2>/dev/null || echo "  (none)"
echo "Traces: $root/build/tour/tour.trace.txt, $root/build/tour/tour-load.trace.txt"
exit "$status"
