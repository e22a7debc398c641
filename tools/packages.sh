# Sourced by play.sh, test.sh and CI: installs the Debian packages the build
# needs that are missing, plus any named as arguments.
rpg_packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libpng-dev libsdl2-dev
              zlib1g-dev "$@")
rpg_missing=()
for p in "${rpg_packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || rpg_missing+=("$p"); done
if ((${#rpg_missing[@]})); then
  rpg_sudo=""; [ "$(id -u)" -eq 0 ] || rpg_sudo="sudo"
  $rpg_sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $rpg_sudo apt-get install -y "${rpg_missing[@]}"
fi
