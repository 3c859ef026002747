#!/usr/bin/env python3
"""The resident tasks in the program: the mouse cursor over the game and the F5 frame-rate counter.

Runs the program headless on the given installation (the test's overlay starts a new game at
once) twice with the same mouse moves, once
with an F5 press and release, and reads both screenshots: each shows the sample's pointer picture
(its black outline and white inside, pixel for pixel) where the moves left the pointer, and only
the run with F5 has the white counter in the top-left corner.

Usage: resident_tasks_test.py WENDRIK SAMPLE_DIR POINTER_ART WORK_DIR
"""
import os
import shutil
import subprocess
import sys

from tga_pictures import read_tga

COUNTER = (10, 12, 60, 20)  # left, top, right, bottom of the counter's text
BLACK, WHITE = (0, 0, 0), (255, 255, 255)


def find_pointer(width, height, rows, art):
    """Every top-left position where the art's black and white pixels are on the screen."""
    marks = [(x, y, BLACK if c == "#" else WHITE)
             for y, line in enumerate(art) for x, c in enumerate(line) if c in "#o"]
    found = []
    for top in range(height - len(art) + 1):
        for left in range(width - max(len(line) for line in art) + 1):
            if all(rows[top + y][left + x] == colour for x, y, colour in marks):
                found.append((left, top))
    return found


def shoot(wendrik, sample, work, name, script):
    script_path = os.path.join(work, name + ".txt")
    with open(script_path, "w") as f:
        f.write(script)
    shot = os.path.join(work, name + ".tga")
    env = dict(os.environ)
    # Settings written by other runs must not reach this one.
    env.setdefault("WENDRIK_DATA_HOME", os.path.join(work, "home"))
    env.setdefault("WENDRIK_RUNTIME_DIR", os.path.join(work, "run"))
    run = subprocess.run([wendrik, "--headless", "--quiet", "--frames", "8", "--data", sample,
                          "--input", script_path, "--screenshot", shot],
                         capture_output=True, encoding="cp1252", errors="replace", timeout=120, env=env)
    if run.returncode != 0:
        raise RuntimeError(f"{name}: program ended with {run.returncode}\n{run.stderr}")
    return read_tga(shot)


def main():
    wendrik, sample, art_path, work = sys.argv[1:5]
    if not os.path.exists(os.path.join(sample, "INTERFACE", "640X480", "pointoff.spr")):
        print("the sample is not built: no cursor banks")
        return 1
    art = [line.rstrip("\n") for line in open(art_path) if line.strip()]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The move hook sees the position of the pass before: the second move shows the first.
    moves = "wait 1\nmouse move 40 30\nwait 1\nmouse move 1 1\nwait 1\n"
    plain = shoot(wendrik, sample, work, "plain", moves + "wait 3\n")
    counted = shoot(wendrik, sample, work, "counted", moves + "key tap f5\nwait 3\n")
    for name, (w, h, rows) in (("plain", plain), ("counted", counted)):
        where = find_pointer(w, h, rows, art)
        if len(where) != 1 or where[0] == (0, 0):
            print(f"{name}: the pointer is at {where}, expected one place away from (0, 0)")
            return 1
    left, top, right, bottom = COUNTER

    def white(rows):
        return sum(rows[y][x] == WHITE for y in range(top, bottom) for x in range(left, right))

    if white(counted[2]) <= white(plain[2]):
        print(f"no counter: {white(counted[2])} white pixels with F5, {white(plain[2])} without")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
