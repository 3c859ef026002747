#!/usr/bin/env python3
"""A new game of the sample, played headless with an input script: a click on the floor of the
hall, then Escape, which opens the in-game menu.

The installation (WENDRIK_DATA_DIR) and the overlay (WENDRIK_DATA_HOME, whose settings turn the
home screen off and the trace file on) come from the test's environment. The script's named
screenshots go beside WORK_DIR/end.tga. Checks:
  - the run ends with code 0;
  - the in-game menu shows: the trace pushes the modal task "MenuJeu", and the screenshot taken
    after Escape holds the menu's five buttons (INTERFACE\\IntMenuJeu.txt: 240 x 28 at (280, 206),
    one every 40 rows, their labels in the middle), each one framed in black with a plain colour
    beside its label, where the hall showed before;
  - the menu's quit question shows over the menu, and once it is answered no (a click on No,
    then Escape) the menu is the same picture as before the question, beyond the mouse pointer:
    nothing of the question stays drawn between its buttons;
  - with --walk, the hero has walked: the picture after the click differs from the one at the
    start beyond the mouse pointer.

Usage: game_walk_menu_test.py WENDRIK SCRIPT WORK_DIR [--walk]
"""
import os
import shutil
import subprocess
import sys

from tga_pictures import read_tga

BUTTONS = [(280, 206 + 40 * i, 240, 28) for i in range(5)]  # left, top, width, height
MARGIN = 30  # the width at the button's left end that its centred label leaves plain
POINTER = (24, 24)  # the largest of the sample's cursor pictures
MENU_POINTER = (400, 488)  # where the pointer rests in the menu's pictures


def plain(rows, left, top, width, height):
    """The colour filling the rectangle, or None when it holds several."""
    colours = {rows[y][x] for y in range(top, top + height) for x in range(left, left + width)}
    return colours.pop() if len(colours) == 1 else None


def menu_failures(start, menu):
    failures = []
    for left, top, width, height in BUTTONS:
        inside = plain(menu, left + 2, top + 2, MARGIN, height - 6)
        frame = {menu[top + height // 2][left - 1], menu[top - 1][left + width // 2]}
        if inside is None or frame != {(0, 0, 0)}:
            failures.append(f"no menu button at ({left}, {top}): inside {inside}, frame {frame}")
        elif inside == start[top + height // 2][left + 2 + MARGIN // 2]:
            failures.append(f"the menu button at ({left}, {top}) has the colour of the hall")
    return failures


def moved_pixels(start, walked, pointers):
    """Pixels that differ between the two pictures, outside the pointer boxes given."""

    def under_pointer(x, y):
        return any(0 <= x - px < POINTER[0] and 0 <= y - py < POINTER[1] for px, py in pointers)

    return sum(1 for y, (a, b) in enumerate(zip(start, walked)) for x, (p, q) in enumerate(zip(a, b))
               if p != q and not under_pointer(x, y))


def main():
    wendrik, script, work = sys.argv[1:4]
    walk = "--walk" in sys.argv[4:]
    home = os.environ.get("WENDRIK_DATA_HOME")
    if not home or not os.environ.get("WENDRIK_DATA_DIR"):
        print("WENDRIK_DATA_HOME and WENDRIK_DATA_DIR must name the test's overlay and installation")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    trace_path = os.path.join(home, "c", "System", "wendrik.log")
    if os.path.exists(trace_path):
        os.remove(trace_path)
    run = subprocess.run([wendrik, "--headless", "--quiet", "--input", script, "--screenshot",
                          os.path.join(work, "end.tga")], capture_output=True,
                         encoding="cp1252", errors="replace", timeout=600)
    if run.returncode != 0:
        print(f"the program ended with {run.returncode}\n{run.stderr[-3000:]}")
        return 1
    trace = open(trace_path, "rb").read().decode("cp1252", errors="replace")
    pictures = {}
    for name in ("start", "walked", "menu", "question", "menu_no", "menu_escape"):
        _, _, pictures[name] = read_tga(os.path.join(work, name + ".tga"))

    failures = []
    if 'PushTask "MenuJeu"' not in trace:
        failures.append("the in-game menu was not opened")
    failures += menu_failures(pictures["walked"], pictures["menu"])
    # The pointer's picture may change with what it is over (the question's buttons set the
    # plain arrow back): a box round its hot spot is left out.
    around = [(MENU_POINTER[0] - dx, MENU_POINTER[1] - dy) for dx in (0, POINTER[0])
              for dy in (0, POINTER[1])]
    if moved_pixels(pictures["menu"], pictures["question"], around) < 1000:
        failures.append("the quit question did not show over the menu")
    for name in ("menu_no", "menu_escape"):
        left = moved_pixels(pictures["menu"], pictures[name], around)
        if left:
            failures.append(f"{left} pixels of the menu differ after the question ({name})")
    if walk:
        # The pointer rests at (0, 0) at the start and on the floor (400, 488) after the click.
        moved = moved_pixels(pictures["start"], pictures["walked"], [(0, 0), (400, 488)])
        print(f"{moved} pixels changed by the walk")
        if moved < 20:
            failures.append("the hero did not move: the hall looks the same after the click")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
