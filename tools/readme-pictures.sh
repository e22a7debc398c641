#!/usr/bin/env bash
# Makes the README's pictures in docs/pictures/: the dumps of the headless
# run of docs/pictures/pictures.script on the demo game (one NAME.png for
# each "dump NAME"), and the whole world from rpgtool. Builds what it needs.
#   tools/readme-pictures.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
out="$root/docs/pictures"

cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target rpg rpgtool demo-game

run=$(mktemp -d /tmp/readme-pictures.XXXXXX)
trap 'rm -rf "$run"' EXIT
cp -a "$build/demo-game" "$run/game"
mkdir "$run/dumps"
(cd "$run/dumps" && "$root/$build/rpg" --headless --game-dir "$run/game" \
  --script "$out/pictures.script")
cp "$run"/dumps/*.png "$out/"

"$build/rpgtool" world "$build/demo-game" "$out/world.png"

ls "$out"/*.png
