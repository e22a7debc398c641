#!/usr/bin/env bash
# Builds the Debian packages from debian/ and checks them as a distribution
# would. Run from anywhere; needs what `tools/packages.sh --deb` installs.
#
# The packages are built by dpkg-buildpackage -us -uc -b in a copy of the
# source tree, build-deb/rpg (so that nothing of it is left in the tree),
# and land in build-deb/; DEB_BUILD_OPTIONS is passed on (CI gives nocheck:
# it runs the tests itself). A second build from a copy in another folder,
# build-deb/again/elsewhere/rpg, built at the same time, gives the same
# bytes (the same SOURCE_DATE_EPOCH, from debian/changelog). Then: lintian --pedantic (no error, no
# warning), hardening-check on every program and library, the desktop
# entry, the AppStream metainfo, both manual pages, and the window's module
# (SDL among rpg's dependencies, none of SDL or Xlib linked into rpg).
#
# With RPG_CI=1 (CI sets it; root), the packages are also installed with
# apt, the demo is played from /usr as two users made for the test, each
# with a fresh home, whose saves must be their own, the Python module and
# the library's pkg-config file are used as an author would, dpkg --verify
# finds no installed file changed, and the packages are removed and purged,
# leaving none of their files and no users. Without it that part is skipped
# and said so: it changes the machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$root/build-deb
packages=(rpg rpg-data rpgtool librpgpc1 librpgpc-dev python3-rpgpc)

# The packages built in a copy of the tree at FOLDER/rpg, landing in FOLDER.
build_in() {
  local folder=$1
  echo "-- dpkg-buildpackage -us -uc -b in $folder/rpg"
  mkdir -p "$folder/rpg"
  # The tracked files as they are in the tree (a tarball: all but the builds).
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files -z | tar --null -T - -cf - | tar -C "$folder/rpg" -xf -
  else
    tar --exclude=./build --exclude='./build-*' --exclude='./obj-*' -cf - . | tar -C "$folder/rpg" -xf -
  fi
  (cd "$folder/rpg" && dpkg-buildpackage -us -uc -b >"$folder/build.log" 2>&1) || {
    tail -n 60 "$folder/build.log" >&2
    echo "dpkg-buildpackage failed: $folder/build.log" >&2
    exit 1
  }
}
rm -rf "$out"
# The two builds side by side (each with half the processors it was given).
jobs=$(sed -n 's/.*parallel=\([0-9]*\).*/\1/p' <<<"${DEB_BUILD_OPTIONS:-}")
if [ -n "$jobs" ]; then
  export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS/parallel=$jobs/parallel=$(((jobs + 1) / 2))}"
fi
build_in "$out" &
first=$!
build_in "$out/again/elsewhere" &
second=$!
status=0
wait "$first" || status=1
wait "$second" || status=1
((status == 0)) || exit 1
for deb in "$out"/*.deb; do
  if ! cmp -s "$deb" "$out/again/elsewhere/$(basename "$deb")"; then
    echo "not reproducible: $(basename "$deb") differs when built in another folder" >&2
    exit 1
  fi
done
echo "the packages are the same bytes when built in another folder"
changes=$(ls "$out"/rpg_*.changes)
debs=()
for p in "${packages[@]}"; do
  deb=$(ls "$out/${p}_"*.deb)
  debs+=("$deb")
  echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
done

echo "-- lintian --pedantic"
lintian --pedantic -I -E --fail-on error,warning "$changes"

unpacked=$(mktemp -d /tmp/rpg-deb.XXXXXX)
trap 'rm -rf "$unpacked"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$unpacked"; done

# Debian 12's C start files (crt1.o, crti.o) carry no control-flow marking,
# so the linker marks no program built there (Debian's own neither): the
# code has the protection (-fcf-protection), the marking is not asked for.
echo "-- hardening-check"
elfs=()
while IFS= read -r -d '' f; do
  if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = "177ELF" ]; then elfs+=("$f"); fi
done < <(find "$unpacked" -type f ! -name '*.a' -print0)
hardening-check --quiet --nocfprotection "${elfs[@]}"
echo "${#elfs[@]} programs and libraries hardened"
test "$(readelf -d "$unpacked"/usr/games/rpg | grep -c 'libstdc++')" -eq 1

echo "-- the window's module, the desktop entry, the metainfo, the manual pages"
ls "$unpacked"/usr/lib/*/rpg/rpg-window.so
dpkg-deb -f "$out"/rpg_*.deb Depends | grep -q libsdl2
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

# The guides beside the game, and the prebuilt page with rpgtool, which
# makes the demo's page from it (the demo's folder holds no program).
echo "-- the guides and the prebuilt page"
for guide in authoring programs headless web building; do
  test -s "$unpacked/usr/share/doc/rpg/$guide.md"
done
for f in index.html programs.txt page.js.gz rpg.js.gz rpg.wasm.gz; do
  test -s "$unpacked/usr/share/rpg/page/$f"
done
made_page() {  # SITE: the page rpgtool page made of the demo's data
  test -s "$1/game.zip" && grep -q '<meta name="rpg-zip" content="game.zip">' "$1/index.html" &&
    test -s "$1/rpg.wasm.gz" && ! test -e "$1/game.data.gz"
}
"$unpacked"/usr/bin/rpgtool page --page="$unpacked/usr/share/rpg/page" "$unpacked/usr/share/rpg/games/demo" \
  "$unpacked/site" >/dev/null
made_page "$unpacked/site"
rm -rf "$unpacked/site"

# The standard programs in rpg's libexec folder, of the rpg package; the
# demo a data-only game, which rpgtool check finds whole.
echo "-- the standard programs and the data-only demo"
# (the listing read whole first: grep -q ends at its first match, which
# would kill dpkg-deb by SIGPIPE and fail the pipeline)
listing=$(dpkg-deb -c "$out"/rpg_*.deb)
for p in fight villages stats cinema; do
  test -x "$unpacked/usr/libexec/rpg/programs/$p"
  grep -q " ./usr/libexec/rpg/programs/$p\$" <<<"$listing"
done
if find "$unpacked"/usr/share/rpg -type f -perm /111 | grep .; then
  echo "programs among the games' data" >&2
  exit 1
fi
"$unpacked"/usr/bin/rpgtool check "$unpacked"/usr/share/rpg/games/demo

if [ "${RPG_CI:-}" != 1 ]; then
  echo "-- skipped: installing the packages and adding users (set RPG_CI=1, as CI does, as root)"
  "$unpacked"/usr/games/rpg --version
  echo "packages built and judged (not installed): ${debs[*]}"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "RPG_CI=1: installing the packages needs root" >&2
  exit 1
fi

players=()
cleanup() {
  for p in "${players[@]}"; do userdel -r "$p" >/dev/null 2>&1 || true; done
  DEBIAN_FRONTEND=noninteractive apt-get purge -y "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$unpacked"
}
trap cleanup EXIT

echo "-- apt-get install"
DEBIAN_FRONTEND=noninteractive apt-get install -y "${debs[@]}" >"$out/install.log" ||
  { cat "$out/install.log" >&2; exit 1; }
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

# The tour from /usr (a new game, a battle, an inn, a save to slot 2, then
# slot 2 loaded) in the installed demo, whose saves must be the player's.
echo "-- the demo tour as two players"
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
  grep -q 'program "fight" standard' "$home/tour.trace.txt"
  echo "$p: the tour played; saves in $saves"
  # The installed page builder, as an author without emscripten runs it.
  runuser -u "$p" -- env -i HOME="$home" PATH=/usr/bin:/bin rpgtool page /usr/share/rpg/games/demo "$home/site" >/dev/null
  made_page "$home/site"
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

echo "-- an author's program and the Python module, installed"
runuser -u rpgplayer1 -- env -i HOME="$home1" PATH=/usr/bin:/bin sh -euc '
  cd "$HOME"
  cc -Wall -Werror -o picture "$1" $(pkg-config --cflags --libs rpgpc)
  ./picture
  cc -Wall -Werror -o picture-static "$1" $(pkg-config --cflags rpgpc) \
    "$(pkg-config --variable=libdir rpgpc)/librpgpc.a"
  python3 -c "import rpgpc, sys; sys.exit(rpgpc.version() < (1, 1))"
' sh "$root/rpgpc/examples/picture.c"

echo "-- dpkg --verify"
changed=$(dpkg --verify "${packages[@]}" || true)
if [ -n "$changed" ]; then
  echo "installed files changed: $changed" >&2
  exit 1
fi

echo "-- apt-get purge"
files=$(dpkg -L "${packages[@]}" | while read -r f; do [ -f "$f" ] && echo "$f"; done)
DEBIAN_FRONTEND=noninteractive apt-get purge -y "${packages[@]}" >/dev/null
for f in $files; do
  if [ -e "$f" ]; then
    echo "left after the purge: $f" >&2
    exit 1
  fi
done
for d in /usr/share/rpg /usr/libexec/rpg /usr/lib/*/rpg /usr/lib/python3/dist-packages/rpgpc; do
  if [ -e "$d" ]; then
    echo "left after the purge: $d" >&2
    exit 1
  fi
done
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qv '^not-installed$'; then
    echo "$p is still known to dpkg" >&2
    exit 1
  fi
done
for p in "${players[@]}"; do userdel -r "$p" >/dev/null 2>&1; done
players=()
if getent passwd rpgplayer1 rpgplayer2 >/dev/null; then
  echo "a player made for the test is left" >&2
  exit 1
fi
echo "packages checked: ${debs[*]}"
