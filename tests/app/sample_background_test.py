#!/usr/bin/env python3
"""The stand-in game draws the background of the sample decor's default camera with its sprite.

Runs the program headless with a screenshot on a copy of the built sample installation without
its 3D scene (which the stand-in would draw first), gives the background of the first module's
first camera (HALL01) back with `bgbake --dump`, and compares the two pictures pixel by pixel:
they may differ only by the screen's 5-bit colour steps (the background is stored in r5g6b5, the
screen is r5g5b5), except under the mouse pointer in the top-left corner and under the foreground
sprite (the lamp of HALL01FG0), whose own pixels are probed. The shot must also not be the
stand-in's plain frame (a single colour).

Usage: sample_background_test.py WENDRIK BGBAKE SAMPLE_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys

from tga_pictures import read_tga

TOLERANCE = 8  # per channel, on 0..255: one step of a 5-bit channel
POINTER = (12, 19)  # the game shows the mouse pointer over it, at (0, 0) while the mouse rests
SPRITE = (400, 120, 14, 13)  # left, top, width, height of the lamp (data/sample/sprites/lamp.txt)
# Pixels of the lamp: its art's white, yellow, red and black.
PROBES = [((406, 122), (255, 255, 255)), ((405, 122), (0xF0, 0xD0, 0x20)),
          ((405, 126), (0xE0, 0x20, 0x20)), ((406, 120), (0, 0, 0))]


def main():
    wendrik, bgbake, sample, work = sys.argv[1:5]
    background = os.path.join(sample, "WARPS", "HALL01")
    if not os.path.exists(background + ".tgp"):
        print(f"the sample is not built: {background}.tgp missing")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    data = os.path.join(work, "data")
    shutil.copytree(sample, data, ignore=shutil.ignore_patterns("SCENES"))
    shot = os.path.join(work, "shot.tga")
    run = subprocess.run([wendrik, "--headless", "--frames", "3", "--data", data,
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
    bw, bh, bg_rows = read_tga(os.path.join(work, "HALL01.tga"))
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
            if 0 <= x - SPRITE[0] < SPRITE[2] and 0 <= y - SPRITE[1] < SPRITE[3]:
                continue
            a, b = shot_rows[y][x], bg_rows[y][x]
            if any(abs(a[i] - b[i]) > TOLERANCE for i in range(3)):
                print(f"pixel {x},{y}: screenshot {a}, background {b}")
                return 1
    for (x, y), colour in PROBES:
        a = shot_rows[y][x]
        if any(abs(a[i] - colour[i]) > TOLERANCE for i in range(3)):
            print(f"sprite pixel {x},{y}: screenshot {a}, expected {colour}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
