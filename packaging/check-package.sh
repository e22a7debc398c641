#!/usr/bin/env bash
# Builds the Debian package and checks it as a distribution would: lintian
# (no errors), the desktop entry, the AppStream metainfo and both manual
# pages; then installs it with dpkg -i, checks that dpkg --verify finds no
# installed file changed, and removes it again with dpkg -r, leaving none of
# its files. Run from the source folder, as root (CI); without root the
# package is unpacked with dpkg -x into a folder and checked from there.
# Needs: dpkg-dev fakeroot file lintian appstream desktop-file-utils man-db.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

build=build-deb
cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release \
  -DRPG_TESTS=OFF -DRPG_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"
rm -f "$build"/rpg_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/rpg_*.deb)
echo "-- package $deb"
dpkg-deb --info "$deb" | sed -n '/Depends/p'

echo "-- lintian"
lintian --fail-on error "$deb"

echo "-- the desktop entry, the metainfo, the manual pages"
unpacked=$(mktemp -d /tmp/rpg-deb.XXXXXX)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
# The window's module carries SDL and Xlib; rpg itself needs neither.
echo "-- the window's module"
ls "$unpacked"/usr/lib/*/rpg/rpg-window.so
dpkg-deb -f "$deb" Depends | grep -q libsdl2
if readelf -d "$unpacked"/usr/games/rpg | grep -qi 'sdl\|libx11'; then
  echo "rpg is linked with SDL or Xlib" >&2
  exit 1
fi
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
for page in "$unpacked"/usr/share/man/man6/rpg.6.gz "$unpacked"/usr/share/man/man1/rpgtool.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings" >&2
    exit 1
  fi
  man -l "$page" | grep -q "^NAME"
done

if [ "$(id -u)" -ne 0 ]; then
  echo "-- not root: the package is checked unpacked in $unpacked, not installed"
  "$unpacked"/usr/games/rpg --version
  exit 0
fi

echo "-- dpkg -i"
dpkg -i "$deb"
trap 'dpkg --purge rpg >/dev/null 2>&1 || true; rm -rf "$unpacked"' EXIT
/usr/games/rpg --version
# The installed rpg finds its module: without a display, the window says so.
said=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy /usr/games/rpg 2>&1 >/dev/null) && {
  echo "the window opened without a display" >&2
  exit 1
}
case "$said" in
  *"needs a display"*) ;;
  *) echo "the installed window: $said" >&2; exit 1 ;;
esac

# Two players made for the test, each with a fresh home: the tour from
# /usr (a new game, a battle, an inn, a save to slot 2, then slot 2
# loaded) in the installed demo, whose saves must be the player's own.
echo "-- the demo tour as two players"
players=()
cleanup_players() {
  for p in "${players[@]}"; do userdel -r "$p" >/dev/null 2>&1 || true; done
}
trap 'cleanup_players; dpkg --purge rpg >/dev/null 2>&1 || true; rm -rf "$unpacked"' EXIT
for p in rpgplayer1 rpgplayer2; do
  userdel -r "$p" >/dev/null 2>&1 || true
  useradd --create-home --shell /bin/sh "$p"
  players+=("$p")
  home=$(getent passwd "$p" | cut -d: -f6)
  install -o "$p" -m 0644 demo/tour.script demo/tour-load.script "$home/"
  for run in tour tour-load; do
    (cd "$home" && runuser -u "$p" -- env -i HOME="$home" PATH=/usr/games:/usr/bin:/bin \
      rpg --headless --script "$run.script" --trace "$run.trace.txt" >/dev/null)
  done
  saves="$home/.local/share/rpg/saves/demo/saves"
  test -f "$saves/2.sav" && test -f "$saves/p1.nfo"
  if cmp -s "$saves/2.sav" /usr/share/rpg/games/demo/saves/2.sav; then
    echo "$p: slot 2 was not saved" >&2
    exit 1
  fi
  test "$(stat -c %U "$saves/2.sav")" = "$p"
  grep -q 'attach "fight"' "$home/tour.trace.txt" && grep -q 'attach "stats"' "$home/tour.trace.txt"
  echo "$p: the tour played; saves in $saves"
done
# Each player's saves are their own.
home1=$(getent passwd rpgplayer1 | cut -d: -f6)
home2=$(getent passwd rpgplayer2 | cut -d: -f6)
runuser -u rpgplayer1 -- sh -c "printf 'mine\r\n' > '$home1/.local/share/rpg/saves/demo/saves/3.sav'"
if cmp -s "$home1/.local/share/rpg/saves/demo/saves/3.sav" \
  "$home2/.local/share/rpg/saves/demo/saves/3.sav"; then
  echo "the two players share their saves" >&2
  exit 1
fi

echo "-- dpkg --verify"
changed=$(dpkg --verify rpg || true)
if [ -n "$changed" ]; then
  echo "installed files changed: $changed" >&2
  exit 1
fi

echo "-- dpkg -r"
files=$(dpkg -L rpg | while read -r f; do [ -f "$f" ] && echo "$f"; done)
dpkg -r rpg
for f in $files; do
  if [ -e "$f" ]; then
    echo "left after dpkg -r: $f" >&2
    exit 1
  fi
done
[ ! -e /usr/share/rpg ] && [ ! -e /usr/libexec/rpg ]
# Nothing of it stays in dpkg's database either.
dpkg --purge rpg >/dev/null
cleanup_players
echo "package checked: $deb"
