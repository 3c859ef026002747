#!/bin/sh
# A disc install started headless: without its disc the insert-disc prompt is shown on standard
# error and, with nobody to answer it, cancelled (code 1); with a disc labelled "wendrik" (any
# case) in the CD-ROM drive the run starts and ends with 0.
# Usage: cd_install_test.sh <wendrik program> <work folder>
set -u
program=$1
work=$2
rm -rf "$work" && mkdir -p "$work/inst/System" "$work/disc" || exit 1
printf '[Install]\r\nType=CD\r\n' > "$work/inst/System/WENDRIK.INI"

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
