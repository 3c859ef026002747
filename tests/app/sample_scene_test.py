#!/usr/bin/env python3
"""A new game of the sample draws the hall on every drawing path: in software without a 3D
device (--hal=0), through the 3D device otherwise, and in software through each processor
class's routines.

Runs the program headless (the test's overlay turns the home screen off) on the built sample
installation for 30 frames with a screenshot; the shot must be the hall (the background of
HALL01 as `bgbake --dump` gives it back, with its lamp sprite: sample_background_test.py's check)
with no pure white left outside the pointer, the lamp and the entities (a request no rasterizer routine serves is drawn as
white lines), with the blob shadows of the hero and of the steward darkening the floor round
their feet, and with the hero's legs drawn down to his feet (the faces toward the viewer, nearer
than the floor behind them).

In "classes" mode the software path runs once per processor preset (WENDRIK_CPU pentium-mmx,
pentium2, pentium3, k6-3d: the MMX, Pentium II/III and K6-3D rasterizer classes, the portable,
x87, SSE and 3DNow! vertex pipelines); each shot must be the hall, and the MMX and Pentium II
shots of the same frame may differ only in a few pixels (zero-width triangles, rounding at edges).

Usage: sample_scene_test.py WENDRIK BGBAKE SAMPLE_DIR WORK_DIR [software|device|classes]
"""
import os
import shutil
import subprocess
import sys

from sample_background_test import ENTITIES, POINTER, SPRITE, dump_hall, hall_failure, inside
from tga_pictures import read_tga

# The floor round each figure's feet at start (left, top, width, height) on the sample's 800 x 600
# screen, where its blob shadow lies: the background's floor there is dark, the legs are brighter
# than it, the shadow darker.
FEET = {"the hero": (350, 437, 100, 50), "the steward": (587, 537, 88, 50)}
SHADOW_PIXELS = 470  # a shadow darkens some 940 to 2,800 of them


def shadow_failure(rows, background):
    """None when the floor round each figure's feet is darker than the background there."""
    _, _, bg_rows = read_tga(background)
    for who, (left, top, width, height) in FEET.items():
        darker = sum(1 for y in range(top, top + height) for x in range(left, left + width)
                     if sum(rows[y][x]) + 30 < sum(bg_rows[y][x]))
        if darker < SHADOW_PIXELS:
            return f"no shadow under {who}: {darker} pixels round the feet darker than the floor"
    return None


# The hero's legs (blue) reach the middle rows of his FEET box, where his soles stand on the floor:
# drawn from their far faces they stopped some 7 rows higher, hidden by the nearer floor.
def legs_failure(rows):
    """None when the hero's legs reach down to his feet."""
    left, top, width, height = FEET["the hero"]
    column = left + width // 2
    feet = top + height // 2 - 1
    legs = [y for y in range(top - 20, top + height)
            if rows[y][column][2] > rows[y][column][0] + 40]
    if not legs or max(legs) < feet:
        return f"the hero's legs end at row {max(legs) if legs else None}, above his feet ({feet})"
    return None


def draw_game(wendrik, sample, work, background, options, cpu=None):
    """Runs the program for 30 frames -> (error text or None, screenshot rows)."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shot = os.path.join(work, "shot.tga")
    env = dict(os.environ)
    if cpu:
        env["WENDRIK_CPU"] = cpu
    run = subprocess.run([wendrik, *options, "--headless", "--frames", "30", "--data", sample,
                          "--screenshot", shot], capture_output=True, encoding="cp1252",
                         errors="replace", timeout=600, env=env)
    if run.returncode != 0:
        return f"program ended with {run.returncode}\n{run.stderr[-3000:]}", None
    error = hall_failure(shot, background)
    if error:
        return error, None
    _, _, rows = read_tga(shot)
    # The pointer, the lamp and the entities (drawn white today) have white pixels of their own.
    def own_white(x, y):
        return (x < POINTER[0] and y < POINTER[1]) or inside(SPRITE, x, y) or any(
            inside(box, x, y) for box in ENTITIES)

    white = sum(1 for y, row in enumerate(rows) for x, p in enumerate(row)
                if p == (255, 255, 255) and not own_white(x, y))
    if white:
        return f"{white} white pixels: a face was drawn as lines", None
    error = shadow_failure(rows, background) or legs_failure(rows)
    if error:
        return error, None
    return None, rows


def main():
    wendrik, bgbake, sample, work = sys.argv[1:5]
    mode = sys.argv[5] if len(sys.argv) > 5 else "software"
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    background, error = dump_hall(bgbake, sample, work)
    if error:
        print(error)
        return 1
    if mode != "classes":
        options = ["--hal=0"] if mode == "software" else []
        error, _ = draw_game(wendrik, sample, os.path.join(work, mode), background, options)
        if error:
            print(error)
            return 1
        return 0
    shots = {}
    for cpu in ("pentium-mmx", "pentium2", "pentium3", "k6-3d"):
        error, rows = draw_game(wendrik, sample, os.path.join(work, cpu), background, ["--hal=0"],
                                cpu)
        if error:
            print(f"{cpu}: {error}")
            return 1
        shots[cpu] = [p for row in rows for p in row]
    mmx, p2 = shots["pentium-mmx"], shots["pentium2"]
    differing = sum(1 for a, b in zip(mmx, p2) if a != b)
    if len(mmx) != len(p2) or differing > len(mmx) // 1000:
        print(f"the MMX and Pentium II shots differ in {differing} of {len(mmx)} pixels")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
