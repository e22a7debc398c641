#!/usr/bin/env bash
# Builds everything and runs the tests: ./test.sh [CTEST_ARGS...] (for
# instance -R Mirror to run only some). Installs what a fresh Debian 12 lacks.
set -euo pipefail
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,3s/^# \{0,1\}//p' "$0"
  exit 0
fi
cd "$(dirname "$0")"

# Xvfb and xdotool: the window's test plays the game on a virtual display;
# python3 runs the tests of the Python module and its programs.
source tools/packages.sh
rpg_install_packages xvfb xdotool python3

jobs=$(nproc)
cmake -S . -B build
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j8 "$@"
