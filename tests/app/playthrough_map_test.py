#!/usr/bin/env python3
"""playthrough.py's point maps: a script's frame statements and a case's map.txt scale, move,
drop or replace the statements of each frame; a map that names a frame the script lacks, a bad
map line and a frame statement without a name are errors; same statements are taken out of
the script the program plays, their pairs kept; saved statements go to the run after their
restart and set the chapter's variable in the slot's save (one such variable, or an error).
Then the checked-in cases that play another case's script (full_640, full_1024, save_640) must
still read and map it.

Usage: playthrough_map_test.py
"""
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import playthrough  # noqa: E402  (the tool beside this test)

SCRIPT = """frame front
click 400 160
wait 5
screenshot home
frame world
click 638 463 right
point 100 50
frame bar
click 146 574
frame album
wait 3
click 759 27
"""


def pointer_targets(expanded):
    """The (statement, x, y) each click or point of an expanded script went to, in order."""
    return [(m.group(1), int(m.group(2)), int(m.group(3)))
            for m in re.finditer(r"# (click|point) (\d+) (\d+):", expanded)]


def map_file(text):
    handle = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False)
    handle.write(text)
    handle.close()
    return handle.name


def main():
    failures = []

    def check(name, got, want):
        if got != want:
            failures.append(f"{name}: got {got!r}, want {want!r}")

    plain = playthrough.expand_script(SCRIPT)
    check("no map keeps every point", pointer_targets(plain),
          [("click", 400, 160), ("click", 638, 463), ("point", 100, 50), ("click", 146, 574),
           ("click", 759, 27)])
    check("frame statements are the tool's own", "frame" in plain, False)

    path = map_file("script x.txt\ntrace t.txt\nworld scale 0.8\nbar move -50 -120\n"
                    "front drop\nalbum replace click 320 200 right\n")
    script, trace, frames = playthrough.read_map(path)
    os.unlink(path)
    check("script and trace beside the map", (os.path.basename(script), os.path.basename(trace)),
          ("x.txt", "t.txt"))
    mapped = playthrough.expand_script(SCRIPT, frames)
    check("scaled, moved, replaced", pointer_targets(mapped),
          [("click", 510, 370), ("point", 80, 40), ("click", 96, 454), ("click", 320, 200)])
    check("a right click stays a right click", "mouse down right" in mapped, True)
    check("a dropped frame keeps its waits only",
          ("screenshot home" in mapped, mapped.count("wait 5")), (False, 1))
    check("the replacing click is a right one", mapped.rstrip().splitlines()[-4:],
          ["mouse down right", "wait 1", "mouse up right", "wait 1"])

    # same: taken out of the script the program plays, its pairs kept in order; a frame dropped
    # by the map drops it with its screenshots.
    same_script = SCRIPT + "screenshot closed\nsame home closed\nframe front\nsame closed home\n"
    played, pairs = playthrough.take_same(playthrough.expand_script(same_script))
    check("same statements are the tool's own", ("same" in played, pairs),
          (False, [("home", "closed"), ("closed", "home")]))
    check("a dropped frame drops its same statements",
          playthrough.take_same(playthrough.expand_script(same_script, {"front": ("drop",)}))[1],
          [("home", "closed")])
    try:
        playthrough.take_same("same home\n")
        failures.append("a same statement with one name: accepted")
    except ValueError:
        pass

    for name, map_text, script_text in [
            ("a frame the script lacks", "script x\nbridge move 1 1\n", SCRIPT),
            ("a bad map line", "script x\nworld scale\n", SCRIPT),
            ("a map without its script", "world scale 2\n", SCRIPT),
            ("a frame without its name", "script x\n", "frame\nclick 1 1\n")]:
        path = map_file(map_text)
        try:
            _, _, frames = playthrough.read_map(path)
            playthrough.expand_script(script_text, frames)
            failures.append(f"{name}: accepted")
        except ValueError:
            pass
        finally:
            os.unlink(path)

    # saved: the edits of each run, made before it; only right after a restart.
    edits = []
    runs = playthrough.split_runs("wait 1\nrestart\nsaved 1 pics 2\nsaved 0 belier 1\nwait 2\n"
                                  "restart\nwait 3\n", edits)
    check("saved goes to the run after its restart", (len(runs), edits),
          (3, [[], [(1, "pics", 2), (0, "belier", 1)], []]))
    check("saved is the tool's own", "saved" in "".join(runs), False)
    for name, text in [("saved in the first run", "saved 1 pics 2\n"),
                       ("saved after the run's first statement", "restart\nwait 1\nsaved 1 a 2\n"),
                       ("saved without its value", "restart\nsaved 1 pics\n")]:
        try:
            playthrough.split_runs(text, [])
            failures.append(f"{name}: accepted")
        except ValueError:
            pass
    with tempfile.TemporaryDirectory() as home:
        folder = os.path.join(home, "c", "SAVES", "USER01")
        os.makedirs(folder)
        save = os.path.join(folder, "G01c.SAV")
        with open(save, "wb") as f:
            f.write(b"{\r\n    Class\t\t\"Vars\"\r\n    pics\t\t0\r\n    picsb\t\t0\r\n}\r\n")
        playthrough.edit_save(home, 1, "pics", 2)
        check("the variable set, its neighbour kept", open(save, "rb").read(),
              b"{\r\n    Class\t\t\"Vars\"\r\n    pics\t\t2\r\n    picsb\t\t0\r\n}\r\n")
        for name, slot, variable in [("a variable the save lacks", 1, "belier"),
                                     ("a slot without a save", 2, "pics")]:
            try:
                playthrough.edit_save(home, slot, variable, 1)
                failures.append(f"{name}: accepted")
            except ValueError:
                pass

    for case in ("full_640", "full_1024", "save_640"):
        try:
            script, _, frames = playthrough.read_map(os.path.join(HERE, "playthrough", case,
                                                                  "map.txt"))
            playthrough.expand_script(open(script).read(), frames)
        except (OSError, ValueError) as e:
            failures.append(f"{case}: {e}")

    for failure in failures:
        print("FAIL " + failure)
    print(f"{'no' if not failures else len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
