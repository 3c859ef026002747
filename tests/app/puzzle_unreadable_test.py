#!/usr/bin/env python3
"""A puzzle that cannot start ends the game with the error box, never silently: the way of the
quest2 play-through to the rune duel, played on a copy of the sample installation that lacks a
file the duel needs.

Usage: puzzle_unreadable_test.py WENDRIK SAMPLE_DIR WORK_DIR

For each file (the duel's picture, its scene), the run must end with exit code 1 when the climb
asks for the duel, and standard error (the run is --quiet) must hold one line: the error box,
naming that file. The trace says the same.
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import playthrough  # noqa: E402

CASES = [
    ("picture", "SCREENS/800x600/Runes.tga", "SCREENS\\800x600\\Runes.tga"),
    ("scene", "Objets/Meshes/Runes.db", "Objets\\Meshes\\Runes.db"),
]


def way_to_the_duel():
    """quest2's script up to the climb that asks for the duel (its click included)."""
    lines = []
    for line in open(os.path.join(HERE, "playthrough", "quest2", "script.txt")):
        if line.split("#", 1)[0].split() == ["screenshot", "rune_duel"]:
            break
        lines.append(line)
    return playthrough.expand_script("".join(lines))


def copy_without(sample, target, missing):
    """The installation with one file less (linked, not copied, where the disk allows it)."""
    shutil.rmtree(target, ignore_errors=True)

    def link(source, destination):
        try:
            os.link(source, destination)
        except OSError:
            shutil.copy2(source, destination)

    shutil.copytree(sample, target, copy_function=link)
    os.remove(os.path.join(target, missing))


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[4], file=sys.stderr)
        return 2
    wendrik, sample, work = argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    script = os.path.join(work, "script.txt")
    with open(script, "w") as f:
        f.write(way_to_the_duel())
    failures = []
    for name, missing, named in CASES:
        installation = os.path.join(work, name, "installation")
        home = os.path.join(work, name, "home")
        copy_without(sample, installation, missing)
        playthrough.prepare_overlay(installation, home, {})
        env = dict(os.environ)
        env["WENDRIK_DATA_HOME"] = home
        env["WENDRIK_RUNTIME_DIR"] = os.path.join(work, name, "run")
        env["WENDRIK_NO_LOGOS"] = "1"
        env["WENDRIK_TZ_OFFSET"] = "0"
        run = subprocess.run([wendrik, "--headless", "--quiet", "--frames", "100000", "--data",
                              installation, "--input", script], capture_output=True,
                             encoding="cp1252", errors="replace", timeout=1800, env=env)
        lines = run.stderr.splitlines()
        box = f"[box] Error: Le puzzle Runes n'a pas pu d\xe9marrer : {named} absent ou illisible."
        print(f"{name}: exit code {run.returncode}, standard error {lines}")
        if run.returncode != 1:
            failures.append(f"{name}: the program ended with {run.returncode}")
        if lines != [box]:
            failures.append(f"{name}: standard error is not the one line {box!r}")
        trace = open(os.path.join(home, "c", "System", "wendrik.log"), "rb").read()
        fatal = f"** FATAL ERROR: CGame::RunScript() : puzzle 'Runes' : '{named}' illisible"
        if fatal.encode("cp1252") not in trace:
            failures.append(f"{name}: the trace lacks {fatal!r}")
        shutil.rmtree(installation, ignore_errors=True)
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
