#!/usr/bin/env bash
# Installs what is missing, builds the test preset (AddressSanitizer and UBSan) and runs ctest.
set -euo pipefail
cd "$(dirname "$0")"
source cmake/deps.sh
wendrik_install_missing "${wendrik_test_packages[@]}"
cmake --preset test
cmake --build --preset test
ctest --preset test -j "$(nproc)" "$@"
