#!/usr/bin/env python3
"""Without a 3D scene the stand-in game draws the sample game's first background.

Runs the program headless on the built sample installation with a screenshot, gives the background
back with `bgbake --dump`, and compares the two pictures pixel by pixel: they may differ only by
the screen's 5-bit colour steps (the background is stored in r5g6b5, the screen is r5g5b5), except
under the mouse pointer in the top-left corner. The shot must also not be the stand-in's plain
frame (a single colour). The run uses a copy of the installation without its SCENES folder: with
it the stand-in draws the 3D scene instead.

Usage: sample_background_test.py WENDRIK BGBAKE SAMPLE_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys

from tga_pictures import read_tga

TOLERANCE = 8  # per channel, on 0..255: one step of a 5-bit channel
POINTER = (12, 19)  # the game shows the mouse pointer over it, at (0, 0) while the mouse rests


def main():
    wendrik, bgbake, sample, work = sys.argv[1:5]
    background = os.path.join(sample, "WARPS", "HALL")
    if not os.path.exists(background + ".tgp"):
        print(f"the sample is not built: {background}.tgp missing")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    without_scene = os.path.join(work, "sample")
    shutil.copytree(sample, without_scene, ignore=shutil.ignore_patterns("SCENES"))
    sample = without_scene
    shot = os.path.join(work, "shot.tga")
    run = subprocess.run([wendrik, "--headless", "--frames", "3", "--data", sample,
                          "--screenshot", shot], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print(f"program ended with {run.returncode}\n{run.stderr}")
        return 1
    dump = subprocess.run([bgbake, "--dump", background, work], capture_output=True, text=True,
                          timeout=120)
    if dump.returncode != 0:
        print(f"bgbake --dump ended with {dump.returncode}\n{dump.stderr}")
        return 1
    sw, sh, shot_rows = read_tga(shot)
    bw, bh, bg_rows = read_tga(os.path.join(work, "HALL.tga"))
    if (sw, sh) != (bw, bh):
        print(f"screenshot {sw}x{sh}, background {bw}x{bh}")
        return 1
    colours = {c for row in shot_rows for c in row[::16]}
    if len(colours) < 4:
        print(f"the screenshot is a plain frame: {sorted(colours)[:4]}")
        return 1
    for y in range(sh):
        for x in range(sw):
            if x < POINTER[0] and y < POINTER[1]:
                continue
            a, b = shot_rows[y][x], bg_rows[y][x]
            if any(abs(a[i] - b[i]) > TOLERANCE for i in range(3)):
                print(f"pixel {x},{y}: screenshot {a}, background {b}")
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
