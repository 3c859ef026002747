#!/usr/bin/env python3
"""The program draws the scene probe's frame: the box hidden where the wall is nearer, its blob
shadow on the floor, the subtitle's translucent box darkening its area.

The probe installation (data/probe) starts its game at once: a room whose background holds a wall
over the left half of the view, 700 units ahead; a textured box 1000 units ahead across the wall's
edge, casting a blob shadow; a narrator's line whose subtitle stands over a translucent box
(level 128). Four headless runs of three frames, with settings and files put in the overlay:

  B  no shadows, no subtitles        A  the same over the depth of the room without the wall
  S  shadows, no subtitles           F  shadows and subtitles: the frame itself

`bgbake --dump` gives back the background's picture and both depths. The box's pixels are those
where A differs from the background; where the wall's depth lies in front (the two depths differ)
(the two depths differ by more than the one step packing may change) B must show the background,
elsewhere B must show what A shows. S differs from B only by darker
pixels, some of them below the box. F differs from S only inside one rectangle in the lower part
of the screen, whose border (free of text) is darkened to about half.

Usage: scene_probe_test.py WENDRIK BGBAKE PROBE_DIR ALONE_NAME WORK_DIR [PROGRAM OPTION...]
(ALONE_NAME: the background ALONE.tgp/.zbf3 without the wall, as a path without extension.)
"""
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from tga_pictures import read_tga  # noqa: E402

TOLERANCE = 8  # per channel, on 0..255: one step of a 5-bit channel
BACKGROUND = "PROBE01"


def raw16(path):
    """A 16-bit TGA's samples as rows of whole numbers (the depth dump of bgbake)."""
    data = open(path, "rb").read()
    id_len = data[0]
    width, height, bits, desc = struct.unpack_from("<HHBB", data, 12)
    if bits != 16:
        raise ValueError(f"{path}: {bits} bits")
    offset = 18 + id_len
    rows = [list(struct.unpack_from(f"<{width}H", data, offset + 2 * width * y))
            for y in range(height)]
    if not desc & 0x20:
        rows.reverse()
    return rows


def near(a, b):
    return all(abs(a[i] - b[i]) <= TOLERANCE for i in range(3))


def luma(c):
    return c[0] * 2 + c[1] * 4 + c[2]


def run(wendrik, data, work, name, settings, files, options):
    """One headless run of three frames with SETTINGS ([Display] lines) and FILES (installation
    path -> host file) put in its own overlay; the screenshot's rows."""
    home = os.path.join(work, "home-" + name)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, "c", "System"))
    ini = open(os.path.join(data, "System", "WENDRIK.INI"), encoding="latin-1").read()
    ini = ini.replace("[Display]\n", "[Display]\n" + "".join(f"{s}\n" for s in settings))
    with open(os.path.join(home, "c", "System", "WENDRIK.INI"), "w", encoding="latin-1") as f:
        f.write(ini)
    for target, source in files.items():
        path = os.path.join(home, "c", *target.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(source, path)
    shot = os.path.join(work, name + ".tga")
    env = dict(os.environ, WENDRIK_DATA_HOME=home,
               WENDRIK_RUNTIME_DIR=os.path.join(work, "run-" + name), WENDRIK_NO_LOGOS="1")
    done = subprocess.run([wendrik, "--headless", "--frames", "3", "--data", data,
                           "--screenshot", shot] + options, env=env, capture_output=True,
                          text=True, errors="replace", timeout=300)
    if done.returncode != 0:
        raise RuntimeError(f"run {name} ended with {done.returncode}\n{done.stderr}")
    return read_tga(shot)[2]


def main():
    wendrik, bgbake, data, alone, work = sys.argv[1:6]
    options = sys.argv[6:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name in (os.path.join(data, "WARPS", BACKGROUND), alone):
        dump = subprocess.run([bgbake, "--dump", name, work], capture_output=True, text=True,
                              timeout=120)
        if dump.returncode != 0:
            print(f"bgbake --dump {name} ended with {dump.returncode}\n{dump.stderr}")
            return 1
    width, height, background = read_tga(os.path.join(work, BACKGROUND + ".tga"))
    wall_depth = raw16(os.path.join(work, BACKGROUND + ".depth.tga"))
    open_depth = raw16(os.path.join(work, os.path.basename(alone) + ".depth.tga"))

    quiet = ["Shadow=0", "Sous Titres=0"]
    without_wall = {f"WARPS/{BACKGROUND}.tgp": alone + ".tgp",
                    f"WARPS/{BACKGROUND}.zbf3": alone + ".zbf3"}
    try:
        b = run(wendrik, data, work, "base", quiet, {}, options)
        a = run(wendrik, data, work, "alone", quiet, without_wall, options)
        s = run(wendrik, data, work, "shadow", ["Shadow=1", "Sous Titres=0"], {}, options)
        f = run(wendrik, data, work, "frame", ["Shadow=1", "Sous Titres=1"], {}, options)
    except RuntimeError as error:
        print(error)
        return 1
    if len(f) != height or len(f[0]) != width:
        print(f"screenshot {len(f[0])}x{len(f)}, background {width}x{height}")
        return 1

    # The box: hidden exactly where the wall lies in front, shown everywhere else.
    hidden = shown = 0
    box_bottom = -1
    for y in range(height):
        for x in range(width):
            if near(a[y][x], background[y][x]):
                if not near(b[y][x], background[y][x]):
                    print(f"pixel {x},{y} off the box: {b[y][x]}, background {background[y][x]}")
                    return 1
                continue
            box_bottom = max(box_bottom, y)
            # The packed depths may differ by one step where nothing differs.
            if wall_depth[y][x] > open_depth[y][x] + 1:
                if not near(b[y][x], background[y][x]):
                    print(f"box pixel {x},{y} behind the wall shows {b[y][x]}, "
                          f"background {background[y][x]}")
                    return 1
                hidden += 1
            else:
                if b[y][x] != a[y][x]:
                    print(f"box pixel {x},{y} in front shows {b[y][x]}, the box {a[y][x]}")
                    return 1
                shown += 1
    print(f"box: {hidden} pixels hidden by the wall, {shown} shown")
    if hidden < 200 or shown < 200:
        print("the box should stand across the wall's edge")
        return 1

    # The blob shadow only darkens, and reaches the floor in front of the box.
    darker = below = 0
    for y in range(height):
        for x in range(width):
            if s[y][x] == b[y][x]:
                continue
            if luma(s[y][x]) >= luma(b[y][x]):
                print(f"pixel {x},{y} with the shadow: {s[y][x]}, without {b[y][x]}")
                return 1
            darker += 1
            below += y > box_bottom
    print(f"shadow: {darker} pixels darker, {below} below the box")
    if darker < 100 or below < 10:
        print("the blob shadow should darken the floor beneath the box")
        return 1

    # The subtitle's box: every change within one rectangle of the lower half; its border
    # (outside the text) darkened to about half.
    changed = [(x, y) for y in range(height) for x in range(width) if f[y][x] != s[y][x]]
    if not changed:
        print("the subtitle changed nothing")
        return 1
    left = min(x for x, _ in changed)
    right = max(x for x, _ in changed)
    top = min(y for _, y in changed)
    bottom = max(y for _, y in changed)
    print(f"subtitle box: ({left}, {top}) to ({right}, {bottom})")
    if top < height // 2 or right - left < 100 or bottom - top < 10:
        print("the subtitle's box should be a wide rectangle in the lower half")
        return 1
    ratios = []
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if min(x - left, right - x, y - top, bottom - y) >= 3:
                continue
            before, after = luma(s[y][x]), luma(f[y][x])
            if after >= before and before > 0:
                print(f"border pixel {x},{y} of the subtitle's box: {f[y][x]}, before {s[y][x]}")
                return 1
            if before >= 70:
                ratios.append(after / before)
    mean = sum(ratios) / len(ratios) if ratios else 0
    print(f"subtitle box border: {len(ratios)} pixels at {mean:.2f} of their light")
    if not ratios or not 0.3 <= mean <= 0.7:
        print("the box of level 128 should darken its area to about half")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
