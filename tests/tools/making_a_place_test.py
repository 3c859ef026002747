"""Follows docs/making-a-place.md: runs every shell block of the page, in order, in an empty
folder, then checks what the page promises: worldcheck accepts the place, the program shows
the new room (its background, with the chest and the hero drawn over it) in the picture the page
names, the pointer shows where the page's script moves it, and the click there walks the hero.
Then the page's figure that comes later: the second chest, brought on by a handler, is in the
cellar after a round trip to the vault, in the game the next run loads and after a round trip
there too, and in the cellar that a later quest takes up again, played through or loaded from a
save made while another place was current.

Usage: making_a_place_test.py PAGE BUILD_DIR WORK_DIR
BUILD_DIR has the layout of a build (tools/<tool>/<tool>, wendrik), as the page's B."""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from tga_pictures import read_tga  # noqa: E402


def shell_blocks(page):
    """The page's ```sh blocks, in order."""
    return re.findall(r"^```sh\n(.*?)^```$", page, re.S | re.M)



def read_trace(overlay):
    """The trace the program wrote in an overlay folder (Windows-1252 text)."""
    with open(os.path.join(overlay, "c", "System", "wendrik.log"), "rb") as f:
        return f.read().decode("cp1252", "replace")


def unwanted_in(trace, what):
    """Whether the trace says that a file was missing or the game stopped (and prints it)."""
    for unwanted in ("Template non trouv", "FATAL", ".tga introuvable"):
        if unwanted in trace:
            print(f"{what} has {unwanted!r}:\n{trace[-3000:]}")
            return True
    return False

def main():
    page_path, build, work = sys.argv[1:4]
    page = open(page_path, encoding="utf-8").read()
    blocks = shell_blocks(page)
    if len(blocks) < 5:
        print(f"{page_path}: expected the walkthrough's shell blocks, found {len(blocks)}")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ)
    env.update({
        "B": os.path.abspath(build),
        "WENDRIK_DATA_HOME": os.path.join(work, "home"),
        "WENDRIK_RUNTIME_DIR": os.path.join(work, "run"),
        # The picture is checked loosely, but drawn the same on every host.
        "WENDRIK_CPU": "pentium3",
        "ASAN_OPTIONS": "detect_leaks=0",
    })
    env.pop("WENDRIK_DATA_DIR", None)
    env.pop("WENDRIK_NO_LOGOS", None)
    # One shell, as a reader's terminal: what a block sets (PATH) holds for the next ones. Each
    # block announces itself on both streams, so a failure and a warning are told by block.
    script = "".join(f"echo '@@ block {n}'; echo '@@ block {n}' >&2\n{block}"
                     for n, block in enumerate(blocks, 1))
    run = subprocess.run(["bash", "-e", "-c", script], cwd=work, env=env, capture_output=True,
                         timeout=1200)
    out = run.stdout.decode("cp1252", "replace").split("@@ block ")[1:]
    err = run.stderr.decode("cp1252", "replace").split("@@ block ")[1:]
    if run.returncode != 0:
        number = len(err)
        print(f"block {number} of {page_path} ended with code {run.returncode}:\n"
              f"{blocks[number - 1]}\n--- stdout\n{out[-1][-3000:]}\n--- stderr\n{err[-1][-3000:]}")
        return 1
    if len(out) != len(blocks):
        print(f"{len(out)} of the {len(blocks)} blocks ran")
        return 1
    outputs = [o.split("\n", 1)[1] for o in out]
    for number, (block, text) in enumerate(zip(blocks, err), 1):
        # The tools warn on one line of standard error; the page's commands must not need to.
        if "warning" in text.lower() and "wendrik" not in block:
            print(f"block {number} warned:\n{text}")
            return 1

    worlds = [o for o in outputs if "\nplace " in "\n" + o]
    world = worlds[0] if worlds else None
    if world is None or 'place 1 "Cellar"' not in world or '#1 "CAVE" current' not in world:
        print(f"worldcheck did not describe the cellar:\n{world}")
        return 1
    for text in worlds:
        if "warnings:\n" not in text or text.split("warnings:\n", 1)[1].strip():
            print(f"worldcheck warned:\n{text}")
            return 1
    if not any('#2 "VAULT"' in text and "#10 module 1 -> entry #2" in text
               and "#11 module 2 -> entry #3" in text for text in worlds):
        print("no worldcheck described the vault and the exits between the rooms")
        return 1

    trace = read_trace(os.path.join(work, "home"))
    for wanted in ("INFO: chargement lieu #1", "CEntite[ Wen ]::Load"):
        if wanted not in trace:
            print(f"the trace lacks {wanted!r}:\n{trace[-3000:]}")
            return 1
    if unwanted_in(trace, "the trace"):
        return 1

    # The picture the page names: the baked background, and the chest drawn over it.
    width, height, shot = read_tga(os.path.join(work, "cellar.tga"))
    bw, bh, background = read_tga(os.path.join(work, "game", "WARPS", "CAVE01.tga"))
    if (width, height) != (bw, bh):
        print(f"the screen is {width}x{height}, the background {bw}x{bh}")
        return 1
    same = differing = 0
    for y in range(height):
        for x in range(width):
            a, b = shot[y][x], background[y][x]
            gap = max(abs(a[i] - b[i]) for i in range(3))
            if gap <= 16:
                same += 1
            elif gap >= 48:
                differing += 1
    total = width * height
    colours = len({p for row in shot for p in row})
    if same < total // 2 or colours < 8:
        print(f"the screen does not show the room: {same} of {total} pixels as the background, "
              f"{colours} colours")
        return 1
    if differing < 400:
        print(f"nothing is drawn over the room: {differing} pixels differ from the background")
        return 1
    print(f"the cellar is shown: {same} pixels as its background, {differing} drawn over it")

    # The pointer: the page's script moves it to (480, 362) before the picture "pointer"; the
    # game draws its sprite there (the window's own cursor is hidden over the picture).
    for name in ("pointer", "walked"):
        if not os.path.exists(os.path.join(work, name + ".tga")):
            print(f"the page's script took no picture {name!r}: it plays no click")
            return 1
    _, _, pointed = read_tga(os.path.join(work, "pointer.tga"))
    _, _, walked = read_tga(os.path.join(work, "walked.tga"))
    spot = (480, 362)
    box = 24  # the sample's cursor pictures are at most 24 x 24 round their hot spot

    def near(x, y):
        return abs(x - spot[0]) < box and abs(y - spot[1]) < box

    drawn = sum(1 for y in range(height) for x in range(width)
                if near(x, y) and pointed[y][x] != shot[y][x])
    if drawn < 20:
        print(f"no pointer at {spot}: {drawn} pixels there differ from the picture before it came")
        return 1
    # The click walks the hero: beyond the pointer, the picture changes where he stood and where
    # he went.
    moved = sum(1 for y in range(height) for x in range(width)
                if not near(x, y) and walked[y][x] != pointed[y][x])
    if moved < 200:
        print(f"the click did not walk the hero: {moved} pixels changed beyond the pointer")
        return 1
    print(f"the pointer is drawn ({drawn} pixels), the click walks the hero ({moved} pixels)")
    return check_second_chest(work, background)


def check_second_chest(work, background):
    """The page's second chest (entity 101, on the cellar's box P003): absent from the cellar
    before it comes and from place 2, present in every later picture of the cellar."""
    # Its front face in the cellar's picture, clear of the first chest and of the hero.
    left, top, right, bottom = 60, 235, 170, 310
    area = (right - left) * (bottom - top)
    pictures = {"alone": False, "found": True, "again": True, "loaded": True, "reentered": True,
                "quest2": False, "quest3": True, "quest3_loaded": True}
    for name, wanted in pictures.items():
        path = os.path.join(work, name + ".tga")
        if not os.path.exists(path):
            print(f"the page's scripts took no picture {name!r}")
            return 1
        _, _, shot = read_tga(path)
        drawn = sum(1 for y in range(top, bottom) for x in range(left, right)
                    if max(abs(shot[y][x][i] - background[y][x][i]) for i in range(3)) >= 48)
        if wanted and drawn < area // 2:
            print(f"picture {name!r}: the second chest is missing ({drawn} of {area} pixels "
                  f"differ from the background where it stands)")
            return 1
        if not wanted and drawn > area // 20:
            print(f"picture {name!r}: something stands where the second chest comes ({drawn} of "
                  f"{area} pixels differ from the background)")
            return 1
    # The last run loaded the save of quest 2 (place 2 current), then quest 3 loaded place 1.
    trace = read_trace(os.path.join(work, "overlay"))
    position = 0
    for wanted in ("INFO: chargement lieu #2", "INFO: CAEngine::Restore ()",
                   "INFO: chargement lieu #1"):
        position = trace.find(wanted, position)
        if position < 0:
            print(f"the last run's trace lacks {wanted!r} in its place:\n{trace[-3000:]}")
            return 1
    if unwanted_in(trace, "the last run's trace"):
        return 1
    print("the second chest is there after each round trip, each load and in quest 3")
    return 0


if __name__ == "__main__":
    sys.exit(main())
