#!/usr/bin/env bash
# The game's page in a browser: builds the demo game's site, runs the same
# scripts natively for the figures to compare with, and drives Debian's
# chromium through web/test/page_test.cjs. Skipped (status 77) where
# emscripten, chromium or node is missing.
#
#   page_test.sh BUILD_DIR RPG_BINARY
set -euo pipefail
build=$1
rpg=$2
root=$(cd "$(dirname "$0")/../.." && pwd)

for tool in em-config chromium node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (Debian: apt-get install emscripten chromium nodejs npm)"
    exit 77
  fi
done

# The site of the demo game the build packed, with its programs linked in.
site=$build/web-site
RPG_WEB_BUILD=$build/web-build "$root/tools/build-web.sh" --programs demo "$build/demo-game" "$site" |
  tail -n 1

# The driver, from the committed lock (CI installs it before the tests).
deps=$build/web-test
if [ ! -d "$deps/node_modules/puppeteer-core" ] ||
   ! cmp -s "$root/web/test/package-lock.json" "$deps/package-lock.json"; then
  mkdir -p "$deps"
  cp "$root/web/test/package.json" "$root/web/test/package-lock.json" "$deps/"
  (cd "$deps" && npm ci --no-audit --no-fund --loglevel=error)
fi

work=$(mktemp -d /tmp/rpg-page-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/native/tour" "$work/native/slots"
cp "$root/demo/tour.script" "$work/scripts/tour.script"
# After the tour: Begin, and the slot screen shows slot 2's save.
printf 'polls 1\ntype Enter\npolls 1\ndump slots\n' > "$work/scripts/slots.script"
cp -r "$build/demo-game" "$work/native/game"
for name in tour slots; do
  (cd "$work/native/$name" && "$rpg" --headless --game-dir ../game --script "$work/scripts/$name.script" \
    --trace "../$name.trace" >/dev/null 2>"../$name.err") || { cat "$work/native/$name.err"; exit 1; }
done

NODE_PATH=$deps/node_modules node "$root/web/test/page_test.cjs" --site "$site" \
  --native "$work/native" --scripts "$work/scripts" --chromium "$(command -v chromium)"
