#!/usr/bin/env bash
# The page's figures as a phone-class visit sees them, in Debian's
# chromium, headless: builds the demo game's site (tools/build-web.sh),
# serves it with python3 -m http.server (which compresses nothing) and
# visits it RUNS times (3) on a 390 x 844 screen at 3x density with touch.
# One JSON line a measurement:
#   load              bytes on the wire before the title, ms to the game's
#                     start and to its first picture
#   load on Fast 3G   the same at 1.6 Mbit/s and 150 ms
#   still title       at 1x and 6x CPU: the timers and animation frames the
#                     page wakes for a second, the PC's frames a second,
#                     the main thread's share
#   walking 20 s      at 1x and 6x CPU: the arrow held in real time on the
#                     benchmark's world (?walk=1): the PC's frames, the
#                     pictures presented, the canvas's drawings, the
#                     pictures replaced before the canvas took them, the
#                     display's refreshes and those more than two apart,
#                     the main thread's share
#   walking           at 1x and 6x CPU: the walking benchmark (?bench):
#                     a frame's cost, the canvas's drawings
#
#   tools/web-figures.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
"$root/tools/build-web.sh" | tail -n 2
site=$root/build-web/site
deps=$root/build/web-test
if [ ! -d "$deps/node_modules/puppeteer-core" ]; then
  mkdir -p "$deps"
  cp "$root/web/test/package.json" "$root/web/test/package-lock.json" "$deps/"
  (cd "$deps" && npm ci --no-audit --no-fund --loglevel=error)
fi
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" >/dev/null 2>&1 &
server=$!
trap 'kill "$server"' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && break
  sleep 0.1
done
NODE_PATH=$deps/node_modules node "$root/web/test/page_test.cjs" --url "http://127.0.0.1:$port" --figures "$runs" \
  --chromium "$(command -v chromium)"
