# The Debian packages the build needs. Sourced by play.sh, test.sh and CI,
# it defines rpg_install_packages [EXTRA...], which installs those of the
# build's packages and of EXTRA that are missing (through sudo when not
# root); it reads nothing of its caller's command line. Run as a program,
# it installs them at once: bash tools/packages.sh [EXTRA...].
rpg_build_packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libpng-dev libsdl2-dev
                    zlib1g-dev)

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
  rpg_install_packages "$@"
fi
