# Sourced by run.sh and test.sh: installs the Debian packages that are missing, and only those.
# Tested on Debian 12 (bookworm); elsewhere install the equivalents by hand (see the README).
wendrik_packages=(cmake ninja-build g++ clang python3 ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-dejavu-core libsdl2-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev espeak-ng)
# What test.sh adds: the linker of the sanitizer build, a virtual X display, key sending, picture
# capture and a window manager with a task list for the window test.
wendrik_test_packages=(lld xvfb xauth xdotool imagemagick x11-utils jwm)

wendrik_apt_install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

wendrik_install_missing() {
  wendrik_apt_install "${wendrik_packages[@]}" "$@"
  # The sanitizer and fuzzer runtimes of the clang that is installed, whatever its version.
  local major
  major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  [ -n "$major" ] && wendrik_apt_install "libclang-rt-${major}-dev"
  return 0
}
