#!/usr/bin/env python3
"""The stand-in game draws the sample game's 3D scene: in software without a 3D device
(--hal=0), through the mesh drawers of the 3D device otherwise.

Runs the program headless on the built sample installation for 30 frames with a screenshot, and
checks the shot is the scene: many colours (textured, shaded faces), none of them pure white (a
request no rasterizer routine serves is drawn as white lines).

In "classes" mode the software scene is drawn once per processor preset (WENDRIK_CPU
pentium-mmx, pentium2, pentium3, k6-3d: the MMX, Pentium II/III and K6-3D rasterizer classes, the
portable, x87, SSE and 3DNow! vertex pipelines); each shot must be the scene, and the MMX and Pentium II shots of the
same frame may differ only in a few pixels (zero-width triangles, rounding at edges).

Usage: sample_scene_test.py WENDRIK SAMPLE_DIR WORK_DIR [software|device|classes]
"""
import os
import shutil
import struct
import subprocess
import sys


POINTER = (12, 19)  # width and height of the sample's pointer picture


def read_shot(path):
    """The 16-bit uncompressed TGA the program writes -> list of 15-bit words."""
    data = open(path, "rb").read()
    if len(data) < 18 or data[2] != 2 or data[16] != 16:
        raise ValueError(f"{path}: not a 16-bit true-colour TGA")
    width, height = struct.unpack_from("<HH", data, 12)
    offset = 18 + data[0]
    count = width * height
    if len(data) < offset + 2 * count:
        raise ValueError(f"{path}: pixels missing")
    pixels = [(data[offset + 2 * i] | data[offset + 2 * i + 1] << 8) & 0x7FFF for i in range(count)]
    top_down = data[17] & 0x20
    return width, height, top_down, pixels


def draw_scene(wendrik, sample, work, options, cpu=None):
    """Runs the program for 30 frames -> (error text or None, screenshot pixels)."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shot = os.path.join(work, "shot.tga")
    env = dict(os.environ)
    if cpu:
        env["WENDRIK_CPU"] = cpu
    run = subprocess.run([wendrik, *options, "--headless", "--frames", "30", "--data", sample,
                          "--screenshot", shot], capture_output=True, text=True, timeout=300,
                         env=env)
    if run.returncode != 0:
        return f"program ended with {run.returncode}\n{run.stderr}", None
    width, height, top_down, pixels = read_shot(shot)
    colours = set(pixels)
    if len(colours) < 64:
        return f"the screenshot is not the scene: {len(colours)} colours", None
    # The game shows the mouse pointer (white inside) at (0, 0) while the mouse rests.
    def under_pointer(i):
        x, row = i % width, i // width
        y = row if top_down else height - 1 - row
        return x < POINTER[0] and y < POINTER[1]

    white = sum(1 for i, p in enumerate(pixels) if p == 0x7FFF and not under_pointer(i))
    if white:
        return f"{white} white pixels: a face was drawn as lines", None
    return None, pixels


def main():
    wendrik, sample, work = sys.argv[1:4]
    mode = sys.argv[4] if len(sys.argv) > 4 else "software"
    scene = os.path.join(sample, "SCENES", "SAMPLE3D.DB")
    if not os.path.exists(scene):
        print(f"the sample is not built: {scene} missing")
        return 1
    if mode != "classes":
        options = ["--hal=0"] if mode == "software" else []
        error, _ = draw_scene(wendrik, sample, work, options)
        if error:
            print(error)
            return 1
        return 0
    shots = {}
    for cpu in ("pentium-mmx", "pentium2", "pentium3", "k6-3d"):
        error, pixels = draw_scene(wendrik, sample, os.path.join(work, cpu), ["--hal=0"], cpu)
        if error:
            print(f"{cpu}: {error}")
            return 1
        shots[cpu] = pixels
    mmx, p2 = shots["pentium-mmx"], shots["pentium2"]
    differing = sum(1 for a, b in zip(mmx, p2) if a != b)
    if len(mmx) != len(p2) or differing > len(mmx) // 1000:
        print(f"the MMX and Pentium II shots differ in {differing} of {len(mmx)} pixels")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
