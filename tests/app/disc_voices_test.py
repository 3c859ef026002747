#!/usr/bin/env python3
"""A disc installation of the sample with the voice copy on ([Options] FastVoices=1) runs to the
home menu: the copy shows its cover with the progress bar growing over its bottom rows, copies
the disc's voices to the installation (the overlay), asks for the first disc at its end (answered
OK by a click), and the front end's home menu follows.

The installation is the built sample, seen through an overlay whose settings make it a disc
installation; the disc, labelled WENDRIK, holds only the voices folder with a few voice files of
its own (the copy reads them as files, whatever they hold).

Usage: disc_voices_test.py WENDRIK SAMPLE_DIR WORK_DIR
"""
import os
import re
import shutil
import subprocess
import sys

from tga_pictures import read_tga

SENSITIVITY = 2.0  # counts of a mouse move per pixel: the input router halves them
BOX_OK = (330, 326)  # the disc question (Intc8msb.txt) centred on 800 x 600: its first button
BAR_ROWS = range(580, 589)  # the progress bar's rows at 800 x 600
PANEL = (0x10, 0x18, 0x30)  # the cover's panel colour (data/CMakeLists.txt)
VOICES = ["v%02d.apc" % i for i in range(40)]


def near(pixel, colour):
    return all(abs(a - b) <= 8 for a, b in zip(pixel, colour))


def main():
    wendrik, sample, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "c", "System"))
    voices = os.path.join(work, "disc", "LOCALE", "english", "Voices")
    os.makedirs(voices)
    for i, name in enumerate(VOICES):
        with open(os.path.join(voices, name), "wb") as f:
            f.write(bytes([i]) * (100 + i))

    settings = open(os.path.join(sample, "System", "WENDRIK.INI"), encoding="latin-1").read()
    settings = re.sub(r"^Type=.*$", "Type=CD", settings, flags=re.M)
    settings = re.sub(r"^\[Options\]$", "[Options]\nFastVoices=1", settings, flags=re.M)
    settings = re.sub(r"^\[Debug\][^\[]*", "", settings, flags=re.M)
    settings = settings.rstrip("\n") + "\n[Debug]\nAccueil=1\nTracesFiles=1\n"
    if "Type=CD" not in settings or "FastVoices=1" not in settings:
        print("the sample's settings have no [Install] Type or no [Options] section")
        return 1
    with open(os.path.join(home, "c", "System", "WENDRIK.INI"), "w", encoding="latin-1") as f:
        f.write(settings)

    # Three passes over forty files take some 130 frames: the cover is shot during the first pass
    # (the bar, 796 pixels for the 2885 voices the game expects, is then a few pixels long), the
    # question answered once the copy is over.
    dx, dy = round(BOX_OK[0] / SENSITIVITY), round(BOX_OK[1] / SENSITIVITY)
    script = "\n".join(["wait 2", "mouse move -4000 -4000", "wait 30", "screenshot copying",
                        "wait 200", f"mouse move {dx} {dy}", "wait 2", "mouse down left",
                        "wait 1", "mouse up left", "wait 40"]) + "\n"
    script_path = os.path.join(work, "script.txt")
    with open(script_path, "w") as f:
        f.write(script)
    shot = os.path.join(work, "home.tga")
    env = dict(os.environ)
    env.update({"WENDRIK_DATA_HOME": home, "WENDRIK_RUNTIME_DIR": os.path.join(work, "run"),
                "WENDRIK_NO_LOGOS": "1",
                "WENDRIK_DRIVES": "D: cdrom WENDRIK = " + os.path.join(work, "disc")})
    run = subprocess.run([wendrik, "--headless", "--quiet", "--frames", "2000", "--data", sample,
                          "--input", script_path, "--screenshot", shot],
                         capture_output=True, encoding="cp1252", errors="replace", timeout=600,
                         env=env)
    failures = []
    if run.returncode != 0:
        failures.append(f"the program ended with {run.returncode}\n{run.stderr}")

    # The voices are in the installation's voices folder, byte for byte.
    copied = {}
    for folder, _, files in os.walk(os.path.join(home, "c")):
        if folder.lower().endswith(os.path.join("locale", "english", "voices")):
            copied.update({name: os.path.join(folder, name) for name in files})
    for i, name in enumerate(VOICES):
        if name not in copied:
            failures.append(f"{name} was not copied to the installation")
        elif open(copied[name], "rb").read() != bytes([i]) * (100 + i):
            failures.append(f"{name} was copied wrong")

    trace_path = os.path.join(home, "c", "System", "wendrik.log")
    trace = open(trace_path, encoding="latin-1").read() if os.path.exists(trace_path) else ""
    if not re.search(r'INFO: PushTask "Accueil"', trace):
        failures.append("the home menu was not reached")

    # The cover behind the copy, the progress bar growing over its bottom rows from the left.
    copying = os.path.join(work, "copying.tga")
    if not os.path.exists(copying):
        failures.append("no picture of the copy")
    else:
        width, height, rows = read_tga(copying)
        pixel = lambda x, y: rows[y][x]
        if (width, height) != (800, 600):
            failures.append(f"the copy's picture is {width}x{height}")
        else:
            if not near(pixel(20, 20), PANEL) or not near(pixel(780, 300), PANEL):
                failures.append(f"no cover behind the copy: {pixel(20, 20)}, {pixel(780, 300)}")
            bar, end = pixel(2, BAR_ROWS[4]), pixel(790, BAR_ROWS[4])
            if not (bar[0] > 2 * bar[1] and bar[0] > 2 * bar[2]):
                failures.append(f"no dark red progress bar at its left end: {bar}")
            if not near(end, PANEL):
                failures.append(f"the progress bar reaches the right end during the first pass: {end}")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
