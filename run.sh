#!/usr/bin/env bash
# Installs what is missing, builds the release program and the sample game, and runs it.
# Extra arguments go to the program (see ./run.sh --help); relative paths in them mean what they
# mean in the folder run.sh was called from. Building writes to standard error only, so standard
# output is the program's.
set -euo pipefail
caller=$(pwd)
repo=$(cd "$(dirname "$0")" && pwd)
cd "$repo"
source cmake/deps.sh
wendrik_install_missing >&2
cmake --preset release >&2
cmake --build --preset release >&2
cd "$caller"
# The installation seen as drive C: the sample game built with the program, unless --data or
# WENDRIK_DATA_DIR names another.
export WENDRIK_DATA_DIR="${WENDRIK_DATA_DIR:-$repo/build/release/sample}"
exec "$repo/build/release/wendrik" "$@"
