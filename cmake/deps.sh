# Sourced by run.sh and test.sh: installs the Debian packages that are missing, and only those.
wendrik_packages=(cmake ninja-build g++ clang python3 libclang-rt-14-dev ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-dejavu-core libsdl2-dev)
# What test.sh adds: a virtual X display, key sending and picture capture for the window test.
wendrik_test_packages=(xvfb xauth xdotool imagemagick x11-utils)
wendrik_install_missing() {
  local missing=()
  for p in "${wendrik_packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
