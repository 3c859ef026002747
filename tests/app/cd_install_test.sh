#!/bin/sh
# A disc install started headless: without its disc the insert-disc prompt is shown on standard
# error and, with nobody to answer it, cancelled (code 1); with a disc labelled "wendrik" (any
# case) in the CD-ROM drive the run starts and ends with 0. The installation is the sample game's
# (links to its files) with its settings turned into a disc install.
# Usage: cd_install_test.sh <wendrik program> <work folder> <sample installation>
set -u
program=$1
work=$2
sample=$3
rm -rf "$work" && mkdir -p "$work/inst/System" "$work/disc" || exit 1
for entry in "$sample"/*; do
  [ "$(basename "$entry")" = System ] || ln -s "$entry" "$work/inst/" || exit 1
done
sed 's/^Type=.*/Type=CD/' "$sample/System/WENDRIK.INI" > "$work/inst/System/WENDRIK.INI" || exit 1
grep -q '^Type=CD' "$work/inst/System/WENDRIK.INI" || { echo "no install type in the sample"; exit 1; }

out=$(timeout 60 "$program" --headless --frames 3 --data "$work/inst" 2>&1)
code=$?
if [ $code -ne 1 ]; then echo "without the disc: code $code"; echo "$out"; exit 1; fi
if ! printf '%s' "$out" | grep -q 'Please insert'; then echo "no prompt"; echo "$out"; exit 1; fi
if ! printf '%s' "$out" | grep -q 'in your CD player'; then echo "no prompt"; echo "$out"; exit 1; fi

out=$(WENDRIK_DRIVES="D: cdrom wendrik = $work/disc" timeout 60 "$program" --headless --frames 3 \
  --data "$work/inst" 2>&1)
code=$?
if [ $code -ne 0 ]; then echo "with the disc: code $code"; echo "$out"; exit 1; fi
if printf '%s' "$out" | grep -q 'Please insert'; then echo "prompted with the disc in"; exit 1; fi
printf '%s' "$out" | grep -q 'run ended after 3 frames' || { echo "$out"; exit 1; }
