#!/usr/bin/env bash
# Builds everything and runs the tests. Installs what a fresh Debian 12 lacks.
set -euo pipefail
cd "$(dirname "$0")"

# Xvfb and xdotool: the window's test plays the game on a virtual display.
source tools/packages.sh xvfb xdotool

jobs=$(nproc)
cmake -S . -B build
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j8
