#!/usr/bin/env python3
"""A damaged save is refused, never a crash: the program saves a game in slot 1 (the save
play-through's first save), then the save is damaged and loaded from the load screen.

Usage: damaged_save_test.py WENDRIK SAMPLE_DIR WORK_DIR

- truncated to 300 bytes: the reader refuses the archive; the load is refused with a warning that
  names the save, the front end comes back, and its load screen lists the saves again;
- its puzzle id edited to 9 (a puzzle that does not exist): the game is restored, the puzzle is
  refused by the puzzle factory's warning and ended as lost, and the game goes on;
- a puzzle section without its type added: the restore stops with the puzzle factory's fatal
  error, which the program reports before it ends with exit code 1.
The other runs end with exit code 0; none with an assertion or a sanitizer report.
"""
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import playthrough  # noqa: E402

# From the save play-through: a new game, the hero a few steps on, the in-game menu's save in
# slot 1; the script's end quits the program.
SAVE = """
wait 2
point 0 0
wait 20
click 400 160
wait 300
key tap escape
wait 100
click 321 508
wait 150
key tap escape
wait 30
click 400 300
wait 30
click 100 115
wait 10
click 570 414
wait 60
"""
# The home screen's Load, slot 1, its Load button; then the home screen's Load again.
LOAD = """
wait 2
point 0 0
wait 20
click 400 240
wait 60
click 200 145
wait 20
click 660 510
wait 300
click 400 240
wait 60
"""


def run(wendrik, sample, work, home, script):
    path = os.path.join(work, "script.txt")
    with open(path, "w") as f:
        f.write(playthrough.expand_script(script))
    env = dict(os.environ)
    env["WENDRIK_DATA_HOME"] = home
    env["WENDRIK_RUNTIME_DIR"] = os.path.join(work, "run")
    env["WENDRIK_NO_LOGOS"] = "1"
    env["WENDRIK_TZ_OFFSET"] = "0"
    return subprocess.run([wendrik, "--headless", "--quiet", "--frames", "100000", "--data",
                           sample, "--input", path], capture_output=True, encoding="cp1252",
                          errors="replace", timeout=1800, env=env)


def find_save(home):
    for folder, _, files in os.walk(home):
        for name in files:
            if name.lower() == "g01c.sav" and os.path.basename(folder).lower() == "user01":
                return os.path.join(folder, name)
    return None


def trace_of(home):
    for folder, _, files in os.walk(home):
        for name in files:
            if name.lower() == "wendrik.log":
                return open(os.path.join(folder, name), encoding="cp1252").read()
    return ""


def truncate(data):
    return data[:300]


def edit_puzzle(data):
    edited, count = re.subn(rb"(PuzzID\s+)\d+", rb"\g<1>9", data)
    return edited if count == 1 else None


def puzzle_without_type(data):
    return data + b"\r\n[Puzzle]\r\n\r\n    Other\t1\r\n"


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[3], file=sys.stderr)
        return 2
    wendrik, sample, work = argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    settings = playthrough.read_settings(os.path.join(HERE, "playthrough", "save", "settings.txt"))
    saved_home = os.path.join(work, "saved")
    playthrough.prepare_overlay(sample, saved_home, settings)
    first = run(wendrik, sample, work, saved_home, SAVE)
    save = find_save(saved_home)
    if first.returncode != 0 or save is None:
        print(f"the save run ended with {first.returncode}, save {save}\n{first.stderr[-3000:]}")
        return 1
    original = open(save, "rb").read()

    failures = []
    cases = [
        ("truncated", truncate, 0,
         ["CGame::Init() : sauvegarde \"", "G01c.SAV\" illisible, chargement refus\xe9"]),
        ("puzzle 9", edit_puzzle, 0,
         ["CPuzzleFactory::CreatePuzzle() : type de puzzle 9 inconnu",
          "INFO: CInterp::EndPuzzle()"]),
        ("puzzle without type", puzzle_without_type, 1,
         ["** FATAL ERROR: CPuzzleFactory::RestorePuzzle() : \xe9chec restauration cl\xe9 'Type'"]),
    ]
    for name, damage, exit_code, expected in cases:
        home = os.path.join(work, name.replace(" ", "_"))
        shutil.rmtree(home, ignore_errors=True)
        shutil.copytree(saved_home, home)
        damaged = damage(original)
        if damaged is None:
            failures.append(f"{name}: the save holds no single PuzzID key")
            continue
        target = os.path.join(home, os.path.relpath(save, saved_home))
        with open(target, "wb") as f:
            f.write(damaged)
        # The trace of the save run is not this run's.
        for folder, _, files in os.walk(home):
            for file in files:
                if file.lower() == "wendrik.log":
                    os.remove(os.path.join(folder, file))
        result = run(wendrik, sample, work, home, LOAD)
        trace = trace_of(home)
        print(f"{name}: exit code {result.returncode}")
        if result.returncode != exit_code:
            failures.append(f"{name}: the program ended with {result.returncode}\n"
                            f"{result.stderr[-3000:]}")
        for bad in ("assertion failed", "AddressSanitizer", "runtime error:", "LeakSanitizer"):
            if bad in result.stderr or bad in trace:
                failures.append(f"{name}: '{bad}' reported\n{result.stderr[-3000:]}")
        for line in expected:
            if line not in trace:
                failures.append(f"{name}: the trace lacks '{line}'")
        if name == "truncated":
            # Back in the front end: the load screen lists the saves again after the refusal.
            at = trace.find("chargement refus")
            if at < 0 or "INFO: CRestore::Exists(" not in trace[at:]:
                failures.append(f"{name}: the load screen did not come back after the refusal")
            if "CInterp::CInterp()" in trace:
                failures.append(f"{name}: the refused save reached the interpreter")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
