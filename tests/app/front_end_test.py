#!/usr/bin/env python3
"""The program's front end on the sample installation, with [Debug] Accueil = 1 in the overlay's
settings: the home menu, the credits, the quit question, a new game after the closing fade, and
the load screen over two saves written here, whose Load button asks for the chosen slot (which
the game then refuses cleanly: those saves hold no game).

Each run is headless with an input script. The pointer first goes to the corner by a large
negative move; a move of N pixels then takes N / 2 counts (the input router's mouse sensitivity).

The game database of the home menu: a save whose "BJeu" section holds an active sheet (20, with
a pending entry of its section so that the book opens on it) is written into the overlay; the
script opens the album, turns to page 2 and back, clicks the page's picture, which links to the
vignette sheet 21, and closes the book: the menu comes back.

Usage: front_end_test.py WENDRIK TGAWRITE SAMPLE_DIR WORK_DIR
"""
import os
import re
import shutil
import struct
import subprocess
import sys

from tga_pictures import read_tga

SENSITIVITY = 2.0
# Centres of the sample templates' buttons (INTERFACE\IntAccueil.txt and the others).
NEW_GAME, LOAD_MENU, CREDITS, QUIT = (400, 160), (400, 240), (400, 360), (400, 400)
CREDITS_CLOSE = (710, 570)
BOX_NO = (470, 326)  # the question box centred on 800 x 600: its second button
LOAD_BUTTON = (660, 510)
PICTURE = (520, 100, 760, 280)
# The album: the menu's button, the book's buttons, the sheet 20 picture on page 1 (grid place
# (2, 2)) and where sheet 21, a medium vignette sheet, puts its picture.
ALBUM = (400, 200)
NEXT_PAGE, PREV_PAGE, CLOSE_BOOK = (760, 572), (40, 572), (760, 28)
VIGNETTE_SIZE = (90, 120)
SHEET20_PICTURE, SHEET21_PICTURE = (181, 241), (195, 12)  # the load screen's picture widget
SAVE_GREEN = (0, 255, 0)


class Script:
    """An input script that clicks at screen positions."""

    def __init__(self):
        self.lines = ["wait 2", "mouse move -4000 -4000", "wait 1"]
        self.at = (0, 0)

    def click(self, where, after=4):
        dx, dy = where[0] - self.at[0], where[1] - self.at[1]
        self.lines += [f"mouse move {round(dx / SENSITIVITY)} {round(dy / SENSITIVITY)}", "wait 2",
                       "mouse down left", "wait 1", "mouse up left", f"wait {after}"]
        self.at = where
        return self

    def text(self, tail=0):
        return "\n".join(self.lines + ([f"wait {tail}"] if tail else [])) + "\n"


class Runner:
    def __init__(self, wendrik, sample, work):
        self.wendrik, self.sample, self.work = wendrik, sample, work
        settings = open(os.path.join(sample, "System", "WENDRIK.INI"), encoding="latin-1").read()
        # One [Debug] section of the test's own: the sample's may hold fewer keys.
        settings = re.sub(r"^\[Debug\][^\[]*", "", settings, flags=re.M)
        self.settings = settings.rstrip("\n") + "\n[Debug]\nAccueil=1\nTracesFiles=1\n"

    def home(self, name):
        return os.path.join(self.work, "home-" + name)

    def prepare(self, name):
        """A fresh overlay holding the settings that turn the front end on."""
        home = self.home(name)
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(os.path.join(home, "c", "System"))
        with open(os.path.join(home, "c", "System", "WENDRIK.INI"), "w", encoding="latin-1") as f:
            f.write(self.settings)
        return home

    def run(self, name, script, frames, prepared=False, refused=False):
        """Runs the program; (screenshot rows, trace text). A run that is `refused` may end with
        any code of its own (the game's fatal error box), but not with a sanitizer's report or a
        signal."""
        home = self.home(name) if prepared else self.prepare(name)
        script_path = os.path.join(self.work, name + ".txt")
        with open(script_path, "w") as f:
            f.write(script)
        shot = os.path.join(self.work, name + ".tga")
        env = dict(os.environ)
        env["WENDRIK_DATA_HOME"] = home
        env["WENDRIK_RUNTIME_DIR"] = os.path.join(self.work, "run-" + name)
        env["WENDRIK_NO_LOGOS"] = "1"
        run = subprocess.run([self.wendrik, "--headless", "--quiet", "--frames", str(frames),
                              "--data", self.sample, "--input", script_path, "--screenshot", shot],
                             capture_output=True, encoding="cp1252", errors="replace", timeout=600,
                             env=env)
        crashed = run.returncode < 0 or "Sanitizer" in run.stderr or "runtime error" in run.stderr
        if crashed or (run.returncode != 0 and not refused):
            raise RuntimeError(f"{name}: program ended with {run.returncode}\n{run.stderr}")
        trace_path = os.path.join(home, "c", "System", "wendrik.log")
        trace = open(trace_path, encoding="latin-1").read() if os.path.exists(trace_path) else ""
        return read_tga(shot), trace


def write_save(home, slot, utc, picture):
    """A save archive of user 1 in the overlay's save folder, and its picture (24-bit TGA)."""
    folder = os.path.join(home, "c", "SAVES", "USER01")
    os.makedirs(folder, exist_ok=True)
    lines = ["TOC_ARC_FILE", "", "[HEAD]", "", "    VERSION\t4", "    REVISION\t0",
             "    UTC\t\t" + " ".join(str(v) for v in utc), "    USER\t1", f"    SLOT\t{slot}", "",
             "[Int]", "", "    Quest\t1", "    Chapt\t1", ""]
    with open(os.path.join(folder, f"G{slot:02d}c.SAV"), "wb") as f:
        f.write("\r\n".join(lines).encode("latin-1"))
    width, height = 32, 24
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0x20)
    r, g, b = picture
    with open(os.path.join(folder, f"G{slot:02d}c.tga"), "wb") as f:
        f.write(header + bytes([b, g, r]) * (width * height))


def write_album_save(home):
    """Slot 1 of user 1 with sheet 20 active, and a pending entry of its section."""
    folder = os.path.join(home, "c", "SAVES", "USER01")
    os.makedirs(folder, exist_ok=True)

    def block(indent, keys, inner=()):
        pad = " " * indent
        out = ["", pad + "{"] + [pad + "    " + k for k in keys]
        for part in inner:
            out += part
        return out + [pad + "}"]

    blocks = lambda indent, cls, ids: [block(indent, [f'Class \t\t"{cls}"', f"ID    \t\t{i}",
                                                      "Active\t\ttrue"]) for i in ids]
    page = lambda n, texts, images: block(8, ['Class\t\t"CBDPageBaseJeu"', f"ID \t\t{n}",
                                               "Vue\t\ttrue"],
                                           blocks(12, "CBlocTexte", texts) +
                                           blocks(12, "CBlocImage", images))
    sheet = block(4, ['Class \t\t"CBDFicheBaseJeu"', "ID    \t\t20", "Active\t\ttrue",
                      "Prev\t\t0", "Next\t\t0"],
                  [page(1, [20010], [920010]), page(2, [20020], [])])
    pending = block(4, ['Class\t\t"CBlocTexteInfos"', "ID   \t\t31234", "Active\t\ttrue"])
    lines = ["TOC_ARC_FILE", "", "[HEAD]", "", "    VERSION\t4", "    REVISION\t0",
             "    UTC\t\t3 12 6 2001 8 0 0", "    USER\t1", "    SLOT\t1", "", "[Int]", "",
             "    Quest\t1", "    Chapt\t1", "", "[BJeu]"] + sheet + pending + [""]
    with open(os.path.join(folder, "G01c.SAV"), "wb") as f:
        f.write("\r\n".join(lines).encode("latin-1"))


def same_picture(rows, at, picture):
    """Whether the screen holds the picture (rows of RGB) at `at`: nine pixels in ten within a
    small distance (the banks and the display keep fewer bits than the picture)."""
    left, top = at
    close = total = 0
    for y, line in enumerate(picture):
        for x, colour in enumerate(line):
            total += 1
            shown = rows[top + y][left + x]
            close += all(abs(a - b) <= 24 for a, b in zip(shown, colour))
    return close * 10 >= total * 9


def picture_near(rows, at, picture):
    """The picture at `at` give or take two pixels (where a sprite's hot spot puts it)."""
    return any(same_picture(rows, (at[0] + dx, at[1] + dy), picture)
               for dx in range(-2, 3) for dy in range(-2, 3))


def count(rows, box, test):
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom) for x in range(left, right) if test(rows[y][x]))


def main():
    wendrik, tgawrite, sample, work = sys.argv[1:5]
    if not os.path.exists(os.path.join(sample, "INTERFACE", "IntAccueil.txt")):
        print("the sample is not built: no front-end templates")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    runner = Runner(wendrik, sample, work)
    failures = []

    # A script that ends while the credits run: their white text rises from the bottom, below
    # the home menu's last button.
    credits, trace = runner.run("credits", Script().click(CREDITS, 40).text(), 80)
    text_band = (100, 420, 700, 560)
    if count(credits[2], text_band, lambda p: min(p) >= 224) < 50:
        failures.append("the credits' text is not on the screenshot")
    if "IntCredit.txt" not in trace:
        failures.append("the credits screen was not opened")

    # Credits, closed; quit refused in the box; new game: the front end fades out for about
    # 2000 ms (120 frames at 60 a second, longer while the music fades) before the game starts.
    path = (Script().click(CREDITS, 10).click(CREDITS_CLOSE).click(QUIT).click(BOX_NO)
            .click(NEW_GAME))
    # The last click ends at pass 41: the early run stops about 90 frames after it, the late one
    # about 150.
    _, early = runner.run("leave-early", path.text(200), 44 + 90)
    _, late = runner.run("leave-late", path.text(200), 44 + 150)
    for trace, name in ((early, "leave-early"), (late, "leave-late")):
        if trace.count('PushTask "Credit"') != 1 or trace.count('PushTask "MessageBox"') != 1:
            failures.append(f"{name}: credits and question box not each opened once")
    if 'AddTask "Game"' in early:
        failures.append("the game started less than 90 frames after New game")
    if 'AddTask "Game"' not in late:
        failures.append("the game did not start within 150 frames of New game")

    # Two saves: slot 2 on a later day than slot 5 (saved later in the day). The load screen
    # selects slot 2 and shows its green picture.
    for name in ("load", "restore"):
        home = runner.prepare(name)
        write_save(home, 2, (3, 12, 6, 2001, 8, 0, 0), SAVE_GREEN)
        write_save(home, 5, (2, 11, 6, 2001, 23, 0, 0), (255, 0, 0))
    shot, trace = runner.run("load", Script().click(LOAD_MENU, 10).text(), 40, prepared=True)
    green = lambda p: p[1] >= 224 and p[0] <= 32 and p[2] <= 32
    box_area = (PICTURE[2] - PICTURE[0]) * (PICTURE[3] - PICTURE[1])
    if count(shot[2], PICTURE, green) < box_area // 2:
        failures.append("the load screen does not show the newest save's picture")
    if "IntLoad.txt" not in trace:
        failures.append("the load screen was not opened")
    # The saves written here hold no game (only their head and quest): the game refuses slot 2
    # with the interpreter's fatal error, and no game runs.
    _, trace = runner.run("restore", Script().click(LOAD_MENU, 10).click(LOAD_BUTTON).text(200),
                          170, prepared=True, refused=True)
    if "restauration de la sauvegarde 2" not in trace:
        failures.append("the shell was not asked to restore slot 2")
    if "CInterp::CInterp(): archive corrompue" not in trace:
        failures.append("the game did not refuse the save that holds no game")

    # The album. The vignette picture is the framed patch of evening sky the sample's build draws at its
    # size (data/CMakeLists.txt, album_look_BDVignette).
    vignette_path = os.path.join(work, "vignette.tga")
    subprocess.run([tgawrite, vignette_path, "--fill", "7090B0", "--frame", "3,382818",
                    "--size", "%dx%d" % VIGNETTE_SIZE], check=True)
    vignette = read_tga(vignette_path)[2]
    to_page_2 = Script().click(ALBUM, 10).click(NEXT_PAGE, 6)
    to_sheet_21 = (Script().click(ALBUM, 10).click(NEXT_PAGE, 6).click(PREV_PAGE, 6)
                   .click((SHEET20_PICTURE[0] + 45, SHEET20_PICTURE[1] + 60), 6))
    closed = (Script().click(ALBUM, 10).click(NEXT_PAGE, 6).click(PREV_PAGE, 6)
              .click((SHEET20_PICTURE[0] + 45, SHEET20_PICTURE[1] + 60), 6).click(CLOSE_BOOK, 10))
    shots = {}
    for name, script in (("album-page", to_page_2), ("album-link", to_sheet_21),
                         ("album-close", closed)):
        write_album_save(runner.prepare(name))
        shots[name] = runner.run(name, script.text(2), 70, prepared=True)
    page2, trace = shots["album-page"]
    if "CIntBaseJeu::Restore : fiche [20] Active [1]" not in trace:
        failures.append("the album did not restore sheet 20 from the save")
    if picture_near(page2[2], SHEET20_PICTURE, vignette):
        failures.append("the album did not turn to page 2 (page 1's picture is shown)")
    link = shots["album-link"][0][2]
    if not picture_near(link, SHEET21_PICTURE, vignette):
        failures.append("following page 1's picture did not show the vignette sheet 21")
    trace = shots["album-close"][1]
    after = trace[trace.find('PopTask "Album"'):] if 'PopTask "Album"' in trace else ""
    if trace.count('PushTask "Album"') != 1 or 'PushTask "Accueil" id=' not in after:
        failures.append("closing the album did not bring the home menu back")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
