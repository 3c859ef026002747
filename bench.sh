#!/usr/bin/env bash
# Builds the optimised bench preset and runs every benchmark program with its same-run
# baselines. Arguments are passed to each program (e.g. --benchmark_filter=Frame).
# WENDRIK_BENCH_ONLY=device3d runs one program.
set -euo pipefail
cd "$(dirname "$0")"
cmake --preset bench >/dev/null
cmake --build --preset bench
status=0
for program in build/bench/bench/*/bench_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  if [ -n "${WENDRIK_BENCH_ONLY:-}" ] && [ "$name" != "bench_${WENDRIK_BENCH_ONLY}" ]; then
    continue
  fi
  echo "== $name"
  "$program" "$@" || status=1
done
exit $status
