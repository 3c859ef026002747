#!/usr/bin/env python3
"""The program played in a real window on a virtual X display (Xvfb, no window manager), driven
with xdotool as a player's hand would drive it.

Usage: sdl_play_test.py PROGRAM WORKDIR CASE
  pointer     the game's cursor sits under the host pointer after a move, in the window at its
              own size and once it is scaled up; then a click with no hold on New game starts a
              new game
  idle        600 frames on the static home menu take at least 10 s (the presents are paced to
              the display's refresh) and use under 15 % of a core (the process's CPU time over
              the same frames; checked on an optimised build, reported on a sanitizer build)
  fullscreen  --fullscreen on a 1280 x 720 screen fills its height with the picture, its
              proportions kept, centred between black bars
  first_picture
              a new game (the game first, with quest 1's film): of every picture the window
              presents (WENDRIK_PRESENT_LOG) from the start to well into the hall, none is all
              white right after one that is not near white: no white flash between the film and
              the hall

The program plays the sample game (WENDRIK_DATA_DIR, WENDRIK_DATA_HOME as the program tests
set them). Skips (code 77, with a note) when the tools are missing; test.sh installs them.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import time

SELF = os.path.abspath(__file__)
TITLE = "^Demo_Wendrik$"
WIDTH, HEIGHT = 800, 600
# The home menu's blue and the button "New game" (from the sample's IntAccueil template).
NEW_GAME = (400, 160)


class Failure(Exception):
    pass


def run(*command, check=True):
    result = subprocess.run(command, capture_output=True)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(command)}: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout.decode(errors="replace")


class Program:
    """The program in its window; the log of its output is in WORKDIR/run.log."""

    def __init__(self, program, arguments):
        self.log = open("run.log", "wb")
        self.process = subprocess.Popen([program] + arguments, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.rusage = None
        self.window = None

    def alive(self):
        return self.process.poll() is None

    def find_window(self, seconds=300):
        deadline = time.time() + seconds
        while time.time() < deadline:
            found = run("xdotool", "search", "--name", TITLE, check=False).split()
            if found:
                self.window = found[0]
                return self.window
            if not self.alive():
                raise Failure("the program ended before showing a window")
            time.sleep(0.1)
        raise Failure("no window named Demo_Wendrik")

    def geometry(self):
        info = run("xwininfo", "-id", self.window)
        value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                value("Height"))

    def cpu_seconds(self):
        """User and system time so far, from /proc."""
        fields = open(f"/proc/{self.process.pid}/stat").read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def wait(self, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            pid, status, rusage = os.wait4(self.process.pid, os.WNOHANG)
            if pid:
                self.rusage = rusage
                self.process.returncode = os.waitstatus_to_exitcode(status)
                return self.process.returncode
            time.sleep(0.05)
        raise Failure(f"the program did not end within {seconds} s")

    def stop(self):
        if self.alive():
            self.process.kill()
            self.process.wait()


def trace_has(pattern):
    home = os.environ.get("WENDRIK_DATA_HOME", "")
    for path in glob.glob(os.path.join(home, "[cC]", "*", "*")):
        if os.path.basename(path).lower() == "wendrik.log":
            with open(path, "rb") as f:
                if re.search(pattern.encode("latin-1"), f.read()):
                    return True
    return False


def wait_for(what, test, program, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if test():
            return
        if not program.alive():
            raise Failure(f"the program ended before {what}")
        time.sleep(0.1)
    raise Failure(f"no {what} within {seconds} s")


def capture(program, name):
    """The screen where the window is, as rows of (r, g, b)."""
    x, y, w, h = program.geometry()
    run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", name)
    return read_rgb(name, w, h)


def read_rgb(name, w, h):
    data = subprocess.run(["convert", name, "-depth", "8", "rgb:-"], capture_output=True,
                          check=True).stdout
    if len(data) != w * h * 3:
        raise Failure(f"{name}: {len(data)} bytes, not {w} x {h} pixels")
    return [[tuple(data[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)]
            for r in range(h)]


def cursor_corner(pixels, x, y, reach=40):
    """The top-left corner of what differs from the plain background around (x, y): the tip of
    the game's arrow cursor, whose hot spot is its tip. None unless the game's cursor (the menu's
    yellow arrow, not the host's black and white one) is there."""
    background = pixels[y - reach][x - reach]
    found = [(c, r) for r in range(y - reach, y + reach) for c in range(x - reach, x + reach)
             if max(abs(a - b) for a, b in zip(pixels[r][c], background)) > 40]
    yellow = [p for p in found if pixels[p[1]][p[0]][0] > 180 and pixels[p[1]][p[0]][1] > 140
              and pixels[p[1]][p[0]][2] < 100]
    if not yellow:
        return None
    return min(c for c, _ in found), min(r for _, r in found)


def expect_cursor_at(program, x, y, name):
    time.sleep(1.5)
    corner = cursor_corner(capture(program, name), x, y)
    if corner is None or abs(corner[0] - x) > 2 or abs(corner[1] - y) > 2:
        raise Failure(f"the game's cursor is at {corner}, not under the pointer at ({x}, {y}) "
                      f"(see {name})")
    print(f"cursor under the pointer at ({x}, {y})")


def case_pointer(program_path):
    program = Program(program_path, [])
    try:
        program.find_window()
        wait_for("home menu", lambda: trace_has(r'PushTask "Accueil" id=\d+ pri=105'), program,
                 120)
        time.sleep(3)  # the menu fades in
        program.find_window()  # the window made first may have been replaced by a GL one
        # Over the plain blue, at the window's own size (one game pixel per host pixel).
        for x, y in ((150, 450), (640, 520)):
            run("xdotool", "mousemove", "--window", program.window, str(x), str(y))
            expect_cursor_at(program, x, y, f"cursor_{x}_{y}.png")
        # Scaled up by 1.5: the cursor still sits under the pointer.
        run("xdotool", "windowsize", program.window, "1200", "900")
        time.sleep(1)
        _, _, w, h = program.geometry()
        if (w, h) != (1200, 900):
            raise Failure(f"the window is {w} x {h} after resizing it to 1200 x 900")
        run("xdotool", "mousemove", "--window", program.window, "300", "690")
        expect_cursor_at(program, 300, 690, "cursor_scaled.png")
        # A click with no hold (press and release at once) on New game.
        run("xdotool", "mousemove", "--window", program.window, str(NEW_GAME[0] * 3 // 2),
            str(NEW_GAME[1] * 3 // 2))
        time.sleep(1)
        run("xdotool", "click", "1")
        wait_for("new game", lambda: trace_has(r"INFO: cr.ation base de donn.es entit.s"),
                 program, 120)
        print("a click with no hold started a new game")
    finally:
        program.stop()


def case_idle(program_path):
    # The script marks pass 300 (on the home menu) with a picture and ends the run at pass 900.
    with open("idle.txt", "w") as f:
        f.write("pass 300\nscreenshot mark\npass 900\n")
    start = time.time()
    program = Program(program_path, ["--input", "idle.txt", "--screenshot", "end.tga"])
    try:
        program.find_window()
        wait_for("pass 300", lambda: os.path.exists("mark.tga"), program, 300)
        mark, cpu_mark = time.time(), program.cpu_seconds()
        code = program.wait(300)
        end = time.time()
    finally:
        program.stop()
    if code != 0:
        raise Failure(f"the program ended with code {code}")
    cpu = program.rusage.ru_utime + program.rusage.ru_stime - cpu_mark
    seconds = end - mark
    frames = 600
    share = cpu / seconds
    print(f"{frames} frames on the home menu in {seconds:.1f} s ({frames / seconds:.1f} a "
          f"second), {cpu:.2f} s of CPU: {1000 * cpu / frames:.2f} ms a frame, "
          f"{100 * share:.1f} % of a core; whole run {900 / (end - start):.1f} frames a second")
    # Paced to the refresh: never faster than 60 frames a second (with a little slack for the
    # moment the mark is seen).
    if frames / seconds > 62:
        raise Failure(f"{frames / seconds:.1f} frames a second: the presents are not paced")
    # The share is a figure of the build players run: a sanitizer build's frames cost many times
    # theirs, so there it is only reported.
    if b"__asan_init" in open(program_path, "rb").read():
        print("NOTE: a sanitizer build: the share of a core is not checked")
    elif share >= 0.15:
        raise Failure(f"{100 * share:.1f} % of a core on a static menu")


def case_fullscreen(program_path):
    with open("full.txt", "w") as f:
        f.write("pass 200\nscreenshot menu\npass 260\n")
    program = Program(program_path, ["--fullscreen", "--input", "full.txt"])
    try:
        program.find_window()
        wait_for("pass 200", lambda: os.path.exists("menu.tga"), program, 300)
        time.sleep(0.5)
        run("import", "-window", "root", "screen.png")
        code = program.wait(300)
    finally:
        program.stop()
    if code != 0:
        raise Failure(f"the program ended with code {code}")
    screen = read_rgb("screen.png", 1280, 720)
    # The picture: 960 x 720 at x = 160; black bars beside it.
    run("convert", "menu.tga", "-resize", "960x720!", "expected.png")
    expected = read_rgb("expected.png", 960, 720)
    for r in range(0, 720, 8):
        for c in list(range(0, 150, 7)) + list(range(1130, 1280, 7)):
            if screen[r][c] != (0, 0, 0):
                raise Failure(f"the bar at ({c}, {r}) is {screen[r][c]}, not black")
    differing = sum(1 for r in range(8, 712, 4) for c in range(168, 1112, 4)
                    if max(abs(a - b) for a, b in zip(screen[r][c], expected[r][c - 160])) > 48)
    probes = len(range(8, 712, 4)) * len(range(168, 1112, 4))
    print(f"full screen: picture at 160..1119 x 0..719, {differing} of {probes} probes differ")
    # Scaling filters differ at edges of text and frames: a few per cent may.
    if differing > probes // 20:
        raise Failure(f"{differing} of {probes} probes differ from the scaled frame")


def read_presents(path):
    """The present log: (number, share of near-white pixels in %, mean level) a line."""
    presents = []
    if os.path.exists(path):
        for line in open(path):
            m = re.match(r"present (\d+) mean (\d+) (\d+) (\d+) white ([\d.]+)%$", line.strip())
            if not m:
                raise Failure(f"{path}: unexpected line {line.strip()!r}")
            levels = [int(v) for v in m.group(2, 3, 4)]
            presents.append((int(m.group(1)), float(m.group(5)), sum(levels) / 3))
    return presents


def case_first_picture(program_path):
    # All white: every pixel near white but for a stray one. Near white: the film's 800 x 432
    # picture all white between its black bars is 72 % of the screen; a dark picture is far less.
    all_white, near_white = 99.9, 50.0
    os.environ["WENDRIK_PRESENT_LOG"] = os.path.abspath("presents.txt")
    program = Program(program_path, [])
    try:
        program.find_window()
        wait_for("hall", lambda: trace_has(r"INFO: CWarp\[ HALL01 \]::LoadPacked"), program, 300)
        # Well into the hall: the last all-white present lies 60 presents back (one second).
        def hall_shown():
            presents = read_presents("presents.txt")
            whites = [k for k, p in enumerate(presents) if p[1] >= all_white]
            return whites and len(presents) - whites[-1] > 60
        wait_for("hall's pictures in the present log", hall_shown, program, 60)
    finally:
        program.stop()
    presents = read_presents("presents.txt")
    whites = [k for k, p in enumerate(presents) if p[1] >= all_white]
    print(f"{len(presents)} presents, {len(whites)} all white")
    for k in whites:
        if k > 0 and presents[k - 1][1] < near_white:
            before, white = presents[k - 1], presents[k]
            raise Failure(f"a white flash: present {white[0]} is all white, right after present "
                          f"{before[0]} with {before[1]:.1f} % near white (mean level "
                          f"{before[2]:.0f}); see presents.txt")
    # The world picture after the white is the hall's, not white any more.
    if presents[-1][1] >= near_white:
        raise Failure(f"the last present, {presents[-1][0]}, is still near white")
    first, last = whites[0], whites[-1]
    print(f"presents {presents[first][0]}..{presents[last][0]} all white after present "
          f"{presents[first - 1][0]} ({presents[first - 1][1]:.1f} % near white); the hall from "
          f"present {presents[last + 1][0]}")


CASES = {"pointer": case_pointer, "idle": case_idle, "fullscreen": case_fullscreen,
         "first_picture": case_first_picture}
SCREENS = {"pointer": "1600x1200x24", "idle": "1024x768x24", "fullscreen": "1280x720x24",
           "first_picture": "1024x768x24"}


def main(argv):
    if len(argv) == 5 and argv[1] == "--inner":
        program, case = argv[2], argv[4]
        try:
            CASES[case](program)
        except Failure as failure:
            print(f"FAIL: {failure}")
            if os.path.exists("run.log"):
                sys.stdout.write(open("run.log", errors="replace").read()[-4000:])
            return 1
        return 0
    if len(argv) != 4 or argv[3] not in CASES:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    program, work, case = os.path.abspath(argv[1]), argv[2], argv[3]
    for tool in ("xvfb-run", "xauth", "xdotool", "xwininfo", "import", "convert"):
        if not shutil.which(tool):
            print(f"NOTE: window test skipped: '{tool}' is missing (test.sh installs xvfb, "
                  "xdotool, imagemagick, x11-utils)")
            return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chdir(work)
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    for name in ("WENDRIK_HEADLESS", "WENDRIK_FRAMES", "WENDRIK_INPUT", "WENDRIK_FULLSCREEN"):
        env.pop(name, None)
    return subprocess.call(["xvfb-run", "-a", "-s", f"-screen 0 {SCREENS[case]}", sys.executable,
                            SELF, "--inner", program, work, case], env=env)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
