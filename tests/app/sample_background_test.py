#!/usr/bin/env python3
"""A new game of the sample draws the hall: the background of the first module's first camera
(HALL01, where quest 1 puts the hero) with its foreground sprite.

Runs the program headless (the test's overlay turns the home screen off) on the built sample
installation with a screenshot, gives the background HALL01 back with `bgbake --dump`, and
compares the two pictures pixel by pixel: they may differ only by the screen's 5-bit colour steps
(the background is stored in r5g6b5, the screen is r5g5b5), except under the mouse pointer in the
top-left corner, under the foreground sprite (the lamp of HALL01FG0), whose own pixels are probed,
and around the three entities quest 1 puts in the hall at start: the hero, who must be drawn (most
of his box differs from the background), the lantern on the floor and the steward on the right
wall. The shot must also not be a plain frame (a single colour).

Usage: sample_background_test.py WENDRIK BGBAKE SAMPLE_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys

from tga_pictures import read_tga

TOLERANCE = 8  # per channel, on 0..255: one step of a 5-bit channel
POINTER = (12, 19)  # the game shows the mouse pointer over it, at (0, 0) while the mouse rests
SPRITE = (500, 150, 14, 13)  # left, top, width, height of the lamp (data/sample/sprites/lamp.txt)
# Where the hero (entity 0, on position box 1) and the lantern (entity 110, on box 4) stand in
# the view of HALL01 at start, with a margin for the stand animation: left, top, width, height.
# On the sample's 800 x 600 screen.
HERO = (362, 287, 88, 200)
LANTERN = (237, 512, 75, 88)
STEWARD = (575, 350, 118, 245)  # entity 120, on box 120 on the right, with his shadow
ENTITIES = (HERO, LANTERN, STEWARD)
HERO_PIXELS = 3000  # the hero's figure covers some 4,700 pixels of his box


def inside(box, x, y):
    return 0 <= x - box[0] < box[2] and 0 <= y - box[1] < box[3]


# Pixels of the lamp: its art's white, yellow, red and black.
PROBES = [((506, 152), (255, 255, 255)), ((505, 152), (0xF0, 0xD0, 0x20)),
          ((505, 156), (0xE0, 0x20, 0x20)), ((506, 150), (0, 0, 0))]


def hall_failure(shot, background):
    """None when the screenshot (rows of RGB) is the hall: the background and its lamp sprite;
    else what differs."""
    sw, sh, shot_rows = read_tga(shot)
    bw, bh, bg_rows = read_tga(background)
    if (sw, sh) != (bw, bh):
        return f"screenshot {sw}x{sh}, background {bw}x{bh}"
    hero = 0
    colours = {c for row in shot_rows for c in row[::16]}
    if len(colours) < 4:
        return f"the screenshot is a plain frame: {sorted(colours)[:4]}"
    for y in range(sh):
        for x in range(sw):
            if x < POINTER[0] and y < POINTER[1]:
                continue
            if inside(SPRITE, x, y):
                continue
            a, b = shot_rows[y][x], bg_rows[y][x]
            differs = any(abs(a[i] - b[i]) > TOLERANCE for i in range(3))
            if inside(HERO, x, y):
                hero += differs
            elif differs and not inside(LANTERN, x, y) and not inside(STEWARD, x, y):
                return f"pixel {x},{y}: screenshot {a}, background {b}"
    if hero < HERO_PIXELS:
        return f"the hero is not drawn: {hero} pixels of his box differ from the background"
    for (x, y), colour in PROBES:
        a = shot_rows[y][x]
        if any(abs(a[i] - colour[i]) > TOLERANCE for i in range(3)):
            return f"sprite pixel {x},{y}: screenshot {a}, expected {colour}"
    return None


def dump_hall(bgbake, sample, work):
    """The hall's background given back as WORK/HALL01.tga -> (its path, or None, error text)."""
    background = os.path.join(sample, "WARPS", "HALL01")
    if not os.path.exists(background + ".tgp"):
        return None, f"the sample is not built: {background}.tgp missing"
    dump = subprocess.run([bgbake, "--dump", background, work], capture_output=True, text=True,
                          timeout=120)
    if dump.returncode != 0:
        return None, f"bgbake --dump ended with {dump.returncode}\n{dump.stderr}"
    return os.path.join(work, "HALL01.tga"), None


def main():
    wendrik, bgbake, sample, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    background, error = dump_hall(bgbake, sample, work)
    if error:
        print(error)
        return 1
    shot = os.path.join(work, "shot.tga")
    run = subprocess.run([wendrik, "--headless", "--frames", "3", "--data", sample,
                          "--screenshot", shot], capture_output=True, encoding="cp1252",
                         errors="replace", timeout=300)
    if run.returncode != 0:
        print(f"program ended with {run.returncode}\n{run.stderr}")
        return 1
    error = hall_failure(shot, background)
    if error:
        print(error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
