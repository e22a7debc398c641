#!/usr/bin/env bash
# The game's page in a browser: builds the demo game's site, runs the same
# scripts natively for the figures to compare with, and drives Debian's
# chromium through web/test/page_test.cjs. A second site has the rpgpc
# example, a C program unchanged, as its battle program. The demo game's
# data as zips (made here) plays in the first site from the address, its
# Open button and a drop. Skipped (status 77) where emscripten, chromium or
# node is missing.
#
#   page_test.sh BUILD_DIR RPG_BINARY RPGPC_PICTURE
set -euo pipefail
build=$1
rpg=$2
picture=$3
root=$(cd "$(dirname "$0")/../.." && pwd)

for tool in em-config chromium node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (Debian: apt-get install emscripten chromium nodejs npm)"
    exit 77
  fi
done

# The driver, from the committed lock, in BUILD_DIR/web-test: CI installs it
# before the tests; the test installs it itself only when CI asks (RPG_CI=1).
deps=$build/web-test
if [ ! -d "$deps/node_modules/puppeteer-core" ] ||
   ! cmp -s "$root/web/test/package-lock.json" "$deps/package-lock.json"; then
  if [ "${RPG_CI:-}" != 1 ]; then
    echo "skipped: the page's driver is not installed in $deps (as CI does: mkdir -p $deps &&" \
      "cp web/test/package.json web/test/package-lock.json $deps && (cd $deps && npm ci))"
    exit 77
  fi
  mkdir -p "$deps"
  cp "$root/web/test/package.json" "$root/web/test/package-lock.json" "$deps/"
  (cd "$deps" && npm ci --no-audit --no-fund --loglevel=error)
fi

work=$(mktemp -d /tmp/rpg-page-test.XXXXXX)
# (the sites' builds, still running when the test fails, ended first)
trap 'kill $(jobs -p) 2>/dev/null || true; wait || true; rm -rf "$work"' EXIT

# The sites are built in two build folders side by side (each site's own
# output kept apart until it has ended), while the zips and the native runs
# below are made.
site=$build/web-site
site_broken=$build/web-site-broken
site_c=$build/web-site-c
site_made=$build/web-site-made

# The site of the demo game the build packed, with its programs linked in
# (after the same without its title picture, from the same build folder),
# and the page of the demo game's data named "Made", written by rpgtool page
# from that site as from an installed prebuilt page.
demo_sites() {
  cp -r "$build/demo-game" "$work/broken"
  rm "$work/broken/graphics/kv.pic"
  RPG_WEB_BUILD=$build/web-build "$root/tools/build-web.sh" --programs demo "$work/broken" "$site_broken" |
    tail -n 1
  RPG_WEB_BUILD=$build/web-build "$root/tools/build-web.sh" "$build/demo-game" "$site" |
    tail -n 1
  mkdir -p "$work/made"
  (cd "$build/demo-game" && find . -type f ! -perm /111 -exec cp --parents {} "$work/made/" \;)
  sed -i 's/^name = .*/name = "Made"/' "$work/made/game.toml"
  rm -rf "$site_made"
  "$build/rpgtool" page --page="$site" "$work/made" "$site_made" | tail -n 1
}

# One whose only program of its own is the C example as "fight" (its
# programs named from where it runs, as an author would), on the demo game
# carrying the standard programs as programs of its own, which the page's
# standard ones stand for, and a shell program that nothing in the page can
# run: the build lists it and stops, unless told to go on without it.
c_site() {
  mkdir -p "$work/programs"
  cp "$root/rpgpc/examples/picture.c" "$work/programs/fight.c"
  cp -r "$build/demo-game" "$work/carrying"
  cp "$build/programs/"{cinema,fight,stats,villages} "$work/carrying/"
  printf '#!/bin/sh\necho "a shop of its own"\n' > "$work/carrying/shop"
  chmod +x "$work/carrying/shop"
  # It names itself with what a page must show as text, not as markup.
  sed -i 's/^name = .*/name = '"'"'The <b>C<\/b> \& "example"'"'"'/' "$work/carrying/game.toml"
  if (cd "$work" && RPG_WEB_BUILD=$build/web-build-c "$root/tools/build-web.sh" --programs programs \
    "$work/carrying" "$site_c" >/dev/null 2>"$work/unlinked.err"); then
    echo "build-web.sh made a page without the game's shell program shop" >&2
    return 1
  fi
  grep -q '^  shop: a script (#!/bin/sh)' "$work/unlinked.err" || { cat "$work/unlinked.err"; return 1; }
  grep -q "standard programs stand for the game's cinema stats villages$" "$work/unlinked.err" ||
    { cat "$work/unlinked.err"; return 1; }
  if grep -q '^  \(cinema\|stats\|villages\|fight\):' "$work/unlinked.err"; then
    cat "$work/unlinked.err"
    return 1
  fi
  (cd "$work" && RPG_WEB_BUILD=$build/web-build-c "$root/tools/build-web.sh" --programs programs \
    --without-programs "$work/carrying" "$site_c" 2>/dev/null | tail -n 1)
}

demo_sites >"$work/demo_sites.out" 2>&1 &
demo_sites_pid=$!
c_site >"$work/c_site.out" 2>&1 &
c_site_pid=$!
# Each site's build ended, its output shown; the first failure ends the test.
sites_built() {
  local name pid status=0
  for name in demo_sites c_site; do
    pid=${name}_pid
    wait "${!pid}" || status=$?
    cat "$work/$name.out"
    ((status == 0)) || { echo "page_test.sh: $name failed" >&2; exit 1; }
  done
}

# The demo game's data (its programs are the page's) as a game's zip: in a
# folder named by game.toml, without one as another game, with a shell
# program the page cannot run, and with a name out of the game's folder.
mkdir -p "$work/zips"
python3 - "$build/demo-game" "$work/zips" <<'EOF'
import os, re, sys, zipfile
game, out = sys.argv[1:3]
def named(name):
    with open(os.path.join(game, 'game.toml')) as f:
        return re.sub(r'^name = .*$', 'name = "%s"' % name, f.read(), count=1, flags=re.M)
def make(name, top, extra):
    replaced = {arcname for arcname, text, mode in extra}
    with zipfile.ZipFile(os.path.join(out, name), 'w', zipfile.ZIP_DEFLATED) as z:
        for folder, dirs, files in sorted(os.walk(game)):
            for f in sorted(files):
                p = os.path.join(folder, f)
                if not os.stat(p).st_mode & 0o111 and os.path.relpath(p, game) not in replaced:
                    z.write(p, top + os.path.relpath(p, game))
        for arcname, text, mode in extra:
            info = zipfile.ZipInfo(top + arcname)
            info.create_system = 3
            info.external_attr = mode << 16
            z.writestr(info, text, zipfile.ZIP_DEFLATED)
make('island.zip', 'island/', [('game.toml', named('Island'), 0o100644)])
make('other.zip', '', [('game.toml', named('Other'), 0o100644)])
make('cinema-sh.zip', '', [('cinema', '#!/bin/sh\nexit 0\n', 0o100755)])
make('escape.zip', '', [('../escape.txt', 'out\n', 0o100644)])
EOF

mkdir -p "$work/scripts" "$work/native/"{tour,slots,import,battle}
cp "$root/demo/tour.script" "$work/scripts/tour.script"
# After the tour: Begin, and the slot screen shows slot 2's save.
printf 'polls 1\ntype Enter\npolls 1\ndump slots\n' > "$work/scripts/slots.script"
# The same after an import of the saves with slot 2's also in slot 3.
cp "$work/scripts/slots.script" "$work/scripts/import.script"
# A new game with the intro, north into a battle, Esc: the example's "Quit"
# ends the map.
printf 'type Enter\ntype Enter\ntype y\npasses 1\nhold Up\npasses 1\npolls 1\ndump battle\ntype Esc\npolls 1\ndump title\n' \
  > "$work/scripts/battle.script"
# A new game with the intro, onto the map.
printf 'type Enter\ntype Enter\ntype y\npasses 1\n' > "$work/scripts/intro.script"
# Natively the games are data-only too, as on the page: each rpg lies beside
# a folder of standard programs, the build's (the demo's own where its folder
# still carries them), with the C example as "fight" for the battle's run.
programs_of() {
  for dir in "$@"; do
    [ ! -d "$dir" ] || find "$dir" -maxdepth 1 -type f -perm -u+x
  done
}
mkdir -p "$work/rpg/programs" "$work/rpg-c/programs"
cp "$rpg" "$work/rpg/rpg"
cp "$rpg" "$work/rpg-c/rpg"
programs_of "$build/programs" "$build/demo-game" | while read -r p; do
  cp -n "$p" "$work/rpg/programs/"
done
for p in cinema stats villages; do cp "$build/programs/$p" "$work/rpg-c/programs/"; done
cp "$picture" "$work/rpg-c/programs/fight"
cp -r "$build/demo-game" "$work/native/game"
programs_of "$work/native/game" | xargs -r rm
run() {  # NAME GAME RPG
  (cd "$work/native/$1" && "$work/$3/rpg" --headless --game-dir "../$2" \
    --script "$work/scripts/$1.script" --trace "../$1.trace" >/dev/null 2>"../$1.err") ||
    { cat "$work/native/$1.err"; exit 1; }
}
run tour game rpg
run slots game rpg
cp -r "$work/native/game" "$work/native/game-import"
cp "$work/native/game/saves/2.sav" "$work/native/game-import/saves/3.sav"
run import game-import rpg
run battle game rpg-c

sites_built
NODE_PATH=$deps/node_modules node "$root/web/test/page_test.cjs" --site "$site" --site-c "$site_c" \
  --site-broken "$site_broken" --zips "$work/zips" --site-made "$site_made" \
  --native "$work/native" --scripts "$work/scripts" --chromium "$(command -v chromium)"
