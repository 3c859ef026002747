#!/usr/bin/env python3
"""The sample's figures drawn in software (--hal=0) look as the 3D device draws them: in their
colours, shaded, and hidden by the scenery that stands nearer.

Runs the program headless (the test's overlay starts a new game at once) twice on the same input,
once through the 3D device and once in software: the intro skipped, a shot of the hall (the hero,
the steward and the lantern in the open), then the hero sent behind the left crate and a second
shot, where the crate hides all of him but his head. The two drawings of each shot may differ
only along the figures' edges (the two paths put pixel centres half a pixel apart): a figure drawn
flat in one colour, or over the crate, differs on thousands of pixels. The shots must also show
the hero's red tunic in the hall, and less of him once he stands behind the crate.

The sample's floor stops short of the floor the crate hides: the hall the test plays (HALL_DB,
put into the overlay named by WENDRIK_DATA_HOME) is the sample's with a patch of floor there.
Usage: sample_figures_test.py WENDRIK WORK_DIR HALL_DB
"""
import os
import shutil
import subprocess
import sys

from tga_pictures import read_tga

SCRIPT = """wait 30
key tap escape
wait 100
screenshot hall
wait 10
mouse move 76 168
wait 1
mouse move 0 1
wait 2
mouse down left
wait 1
mouse up left
wait 600
screenshot behind
wait 5
"""
# Per channel, more than the two paths' shading differs by inside a face.
TOLERANCE = 40
# Edge pixels of the hero, the steward and the lantern, and their lowest rows, which stand a
# little below the floor and meet its depth with each path's own rounding (about 1600 pixels in
# all at 800 x 600); one figure drawn flat, or over the crate, differs on some 4700 to 7800.
MOST_DIFFERING = 2300
# The hero's tunic cell, B02A20, lit: clearly red.
def tunic(p):
    return p[0] > 90 and p[0] > 2 * p[1] and p[0] > 2 * p[2]


def draw(wendrik, work, name, options):
    """Runs the script -> {shot name: rows}."""
    folder = os.path.join(work, name)
    os.makedirs(folder)
    script = os.path.join(folder, "script.txt")
    with open(script, "w") as f:
        f.write(SCRIPT)
    run = subprocess.run([wendrik, *options, "--headless", "--frames", "760", "--input", script,
                          "--screenshot", os.path.join(folder, "last.tga")],
                         capture_output=True, encoding="cp1252", errors="replace", timeout=900)
    if run.returncode != 0:
        sys.exit(f"{name}: program ended with {run.returncode}\n{run.stderr[-3000:]}")
    return {shot: read_tga(os.path.join(folder, shot + ".tga"))[2] for shot in ("hall", "behind")}


def differing(a, b):
    return [(x, y) for y, (ra, rb) in enumerate(zip(a, b)) for x, (p, q) in enumerate(zip(ra, rb))
            if max(abs(p[i] - q[i]) for i in range(3)) > TOLERANCE]


def main():
    wendrik, work, hall = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    decor = os.path.join(os.environ["WENDRIK_DATA_HOME"], "c", "DECOR")
    os.makedirs(decor, exist_ok=True)
    shutil.copyfile(hall, os.path.join(decor, "HALL.db"))
    device = draw(wendrik, work, "device", [])
    software = draw(wendrik, work, "software", ["--hal=0"])
    failures = []
    for shot in ("hall", "behind"):
        diff = differing(device[shot], software[shot])
        if len(diff) > MOST_DIFFERING:
            xs = [x for x, _ in diff]
            ys = [y for _, y in diff]
            failures.append(f"{shot}: {len(diff)} pixels differ between the device and the software "
                            f"drawing, in x {min(xs)}-{max(xs)}, y {min(ys)}-{max(ys)}")
    for name, shots in (("device", device), ("software", software)):
        counts = {shot: sum(tunic(p) for row in rows for p in row) for shot, rows in shots.items()}
        if counts["hall"] < 200:
            failures.append(f"{name}: the hero's tunic shows on {counts['hall']} pixels in the hall")
        elif counts["behind"] * 4 > counts["hall"]:
            failures.append(f"{name}: behind the crate the tunic still shows on {counts['behind']} "
                            f"pixels ({counts['hall']} in the open)")
    if failures:
        sys.exit("\n".join(failures))
    print("the figures drawn in software match the device's")


if __name__ == "__main__":
    main()
