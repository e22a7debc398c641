#!/usr/bin/env bash
# Builds the game and runs it: ./play.sh [GAME_DIR] (the demo game by default).
# With a display it opens the window; without one (or with RPG_TOUR=1) it
# runs a scripted headless tour whose pictures land in build/tour/.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

source tools/packages.sh

cmake -S . -B build
if [ $# -ge 1 ]; then
  game=$(cd "$1" && pwd)
  cmake --build build -j"$(nproc)" --target rpg
else
  cmake --build build -j"$(nproc)" --target rpg demo-game
  game="$root/build/demo-game"
fi

if [ -z "${RPG_TOUR:-}" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The demo game is played in a copy whose saves stay from one play to the
  # next; build/demo-game stays as the build made it.
  if [ $# -eq 0 ]; then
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
