#!/bin/sh
# Writes the play-throughs' reference pictures again from a build, after a deliberate change of
# what the game shows (the story, a template, a picture): every case of tests/app/playthrough, or
# the cases named, with the device drawing, and the software references (--hal=0) of the cases
# that keep them (references_software: full, full_640, full_1024), all as a Pentium II class
# processor, as the tests run them (a case with data of its own, built into the build tree as
# tests/app/CASE_data/overlay, on that data). Look at every picture before committing.
#
# Usage: tests/app/update_playthroughs.sh [BUILD_DIR [CASE...]]   (BUILD_DIR: build/release)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/release}
[ $# -gt 0 ] && shift
cases=${*:-$(cd "$here/playthrough" && for d in */; do echo "${d%/}"; done)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WENDRIK_CPU=pentium2
for case in $cases; do
  echo "== $case"
  # A case with data of its own (built by tests/app/CMakeLists.txt into the build tree) plays on it.
  set --
  if [ -d "$build/tests/app/${case}_data/overlay" ]; then
    set -- --overlay "$build/tests/app/${case}_data/overlay"
  fi
  "$here/playthrough.py" "$build/wendrik" "$build/tools/imgcmp/imgcmp" "$build/sample" \
    "$work/$case" "$here/playthrough/$case" --update "$@"
  if [ -d "$here/playthrough/$case/references_software" ]; then
    echo "== $case (software drawing)"
    "$here/playthrough.py" "$build/wendrik" "$build/tools/imgcmp/imgcmp" "$build/sample" \
      "$work/${case}_software" "$here/playthrough/$case" --update \
      --references references_software -- --hal=0
  fi
done
