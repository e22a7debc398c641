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
echo "package checked: $deb"
