#!/usr/bin/env bash
# Installs what is missing, then runs the two test stages:
#   sanitize  the test preset (clang, AddressSanitizer and UBSan): the unit tests, the fuzz seed
#             runs, each benchmark once and a few short program runs (ctest --preset test);
#   release   the release preset, built as ./run.sh builds it (g++ -O3, NDEBUG, build/release):
#             every program test against build/release/wendrik and build/release/sample
#             (ctest --preset release, label "release").
# Usage: ./test.sh [--stage sanitize|release] [CTEST_ARGUMENTS...]
# The ctest arguments (-R NAME, -L LABEL, ...) go to both stages; a stage none of whose tests
# they select passes. Both stages run even when the first fails; the exit code is 1 if either did.
set -uo pipefail
cd "$(dirname "$0")"
stages=(sanitize release)
if [ "${1:-}" = "--stage" ]; then
  case "${2:-}" in
    sanitize|release) stages=("$2") ;;
    *) echo "test.sh: --stage expects sanitize or release" >&2; exit 2 ;;
  esac
  shift 2
fi
source cmake/deps.sh
wendrik_install_missing "${wendrik_test_packages[@]}" || exit 1

no_tests=()
[ $# -gt 0 ] && no_tests=(--no-tests=ignore)
jobs=$(nproc)
failed=()
for stage in "${stages[@]}"; do
  preset=$stage
  [ "$stage" = sanitize ] && preset=test
  echo "== Stage $stage: building the $preset preset" >&2
  # Warnings are errors here, so none comes back; ./run.sh leaves a fresh build as it is.
  if cmake --preset "$preset" -DWENDRIK_WERROR=ON && cmake --build --preset "$preset" &&
      ctest --preset "$preset" -j "$jobs" "${no_tests[@]}" "$@"; then
    echo "== Stage $stage passed" >&2
  else
    echo "== Stage $stage FAILED" >&2
    failed+=("$stage")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "== Failed stages: ${failed[*]}" >&2
  exit 1
fi
