#!/usr/bin/env bash
# Installs what is missing, then runs the three test stages:
#   sanitize  the test preset (clang, AddressSanitizer and UBSan): the unit tests, the fuzz seed
#             runs, each benchmark once and a few short program runs (ctest --preset test);
#   threads   the threads preset (clang, ThreadSanitizer, build/threads): the platform layer
#             alone and the tests of the drawing threads, so that a data race between them fails
#             (ctest --preset threads);
#   release   the release preset, built as ./run.sh builds it (g++ -O3, NDEBUG, build/release):
#             every program test against build/release/wendrik and build/release/sample
#             (ctest --preset release, label "release").
# Usage: ./test.sh [--stage sanitize|threads|release] [CTEST_ARGUMENTS...]
# The ctest arguments (-R NAME, -L LABEL, ...) go to every stage; a stage none of whose tests
# they select passes. Every stage runs even when one before fails; the exit code is 1 if any did.
set -uo pipefail
cd "$(dirname "$0")"
stages=(sanitize threads release)
if [ "${1:-}" = "--stage" ]; then
  case "${2:-}" in
    sanitize|threads|release) stages=("$2") ;;
    *) echo "test.sh: --stage expects sanitize, threads or release" >&2; exit 2 ;;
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
