#!/usr/bin/env bash
# The page's walking benchmark in Debian's chromium, headless: builds the
# demo game's site (tools/build-web.sh) and loads it RUNS times (3) with
# ?bench=2000, printing each run's figures: the frames of the scrolling
# steps (the view drawn and into the page's picture), the canvas's
# drawings, the load time, and the site's size.
#
#   tools/web-bench.sh [RUNS]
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
NODE_PATH=$deps/node_modules node "$root/web/test/page_test.cjs" --site "$site" --bench "$runs" \
  --chromium "$(command -v chromium)"
