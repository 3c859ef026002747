#!/usr/bin/env bash
# Installs what is missing, builds the release program and the sample game, and runs it.
# Extra arguments go to the program (see ./run.sh --help).
set -euo pipefail
cd "$(dirname "$0")"
source cmake/deps.sh
wendrik_install_missing
cmake --preset release
cmake --build --preset release
exec build/release/wendrik "$@"
