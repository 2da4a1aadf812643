#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program in the current folder,
# passing on this script's arguments.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=setup.sh
source "$top/scripts/setup.sh"
till_install_packages
till_configure_and_build "$top"
exec "$top/build/bin/till_app" "$@"
