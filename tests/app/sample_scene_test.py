#!/usr/bin/env python3
"""The stand-in game draws the sample game's 3D scene: in software without a 3D device
(--hal=0), through the mesh drawers of the 3D device otherwise.

Runs the program headless on the built sample installation for 30 frames with a screenshot, and
checks the shot is the scene: many colours (textured, shaded faces), none of them pure white (a
request no rasterizer routine serves is drawn as white lines).

Usage: sample_scene_test.py WENDRIK SAMPLE_DIR WORK_DIR [software|device]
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


def main():
    wendrik, sample, work = sys.argv[1:4]
    mode = sys.argv[4] if len(sys.argv) > 4 else "software"
    options = ["--hal=0"] if mode == "software" else []
    scene = os.path.join(sample, "SCENES", "SAMPLE3D.DB")
    if not os.path.exists(scene):
        print(f"the sample is not built: {scene} missing")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shot = os.path.join(work, "shot.tga")
    run = subprocess.run([wendrik, *options, "--headless", "--frames", "30", "--data", sample,
                          "--screenshot", shot], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        print(f"program ended with {run.returncode}\n{run.stderr}")
        return 1
    width, height, top_down, pixels = read_shot(shot)
    colours = set(pixels)
    if len(colours) < 64:
        print(f"the screenshot is not the scene: {len(colours)} colours")
        return 1
    # The game shows the mouse pointer (white inside) at (0, 0) while the mouse rests.
    def under_pointer(i):
        x, row = i % width, i // width
        y = row if top_down else height - 1 - row
        return x < POINTER[0] and y < POINTER[1]

    white = sum(1 for i, p in enumerate(pixels) if p == 0x7FFF and not under_pointer(i))
    if white:
        print(f"{white} white pixels: a face was drawn as lines")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
