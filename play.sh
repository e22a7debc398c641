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
  exec build/rpg --game-dir "$game"
fi

rm -rf build/tour
mkdir -p build/tour
status=0
(cd build/tour && "$root/build/rpg" --headless --game-dir "$game" \
  --script "$root/demo/tour.script" --trace "$root/build/tour/trace.txt") || status=$?
echo
echo "The tour ended with status $status. Its pictures:"
ls "$root"/build/tour/*.png 2>/dev/null || echo "  (none)"
echo "Trace: $root/build/tour/trace.txt"
exit "$status"
