# The Debian packages the build needs. Sourced by play.sh, test.sh and CI,
# it defines rpg_install_packages [EXTRA...], which installs those of the
# build's packages and of EXTRA that are missing (through sudo when not
# root), and rpg_deb_packages, what building the Debian packages from
# debian/ (dpkg-buildpackage, with their tests) and judging them
# (packaging/check-package.sh) needs beside; it reads nothing of its
# caller's command line. Run as a program, it installs them at once:
#   bash tools/packages.sh [EXTRA...]         the build's packages
#   bash tools/packages.sh --deb [EXTRA...]   and those of the Debian packages
rpg_build_packages=(cmake ninja-build g++ make pkg-config libgtest-dev libbenchmark-dev libpng-dev libsdl2-dev
                    zlib1g-dev libexpat1-dev libtoml11-dev)
rpg_deb_packages=(build-essential debhelper dh-python dpkg-dev fakeroot file python3 libx11-dev
                  xvfb xauth xdotool lintian devscripts appstream desktop-file-utils man-db emscripten zopfli)

# A new build folder is Ninja's (CMake takes the variable only for a folder
# without a cache): it compiles a test program while the programs that the
# tests run are still being linked, where make waits for them.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}

rpg_install_packages() {
  local p missing=() sudo=""
  for p in "${rpg_build_packages[@]}" "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  if [ "${1:-}" = "--deb" ]; then
    shift
    set -- "${rpg_deb_packages[@]}" "$@"
  fi
  rpg_install_packages "$@"
fi
