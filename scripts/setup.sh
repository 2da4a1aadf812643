#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by run.sh and test.sh; uses sudo when not run as root.
set -euo pipefail

TILL_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsodium-dev libsqlite3-dev sqlite3 clang libclang-rt-14-dev
  python3 python3-dbfread python3-dbf python3-xlrd pgdbf libdbd-xbase-perl
  libcups2-dev poppler-utils fonts-dejavu-core libreoffice-calc-nogui xdg-utils
  qt6-translations-l10n xvfb openbox xdotool x11-utils qt6-image-formats-plugins
  libcurl4-openssl-dev python3-pyftpdlib python3-openssl zbar-tools
)

till_missing_packages() {
  local missing=()
  for p in "${TILL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]:-}"
}

till_install_packages() {
  local missing
  missing=$(till_missing_packages)
  [ -z "$missing" ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: $missing"
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}

till_configure_and_build() {
  local top="$1"; shift
  cmake -S "$top" -B "$top/build" -G Ninja "$@"
  cmake --build "$top/build" -j "$(nproc)"
}
