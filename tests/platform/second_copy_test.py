#!/usr/bin/env python3
"""A second copy of the program ends at once with code 0 and says why in one line on standard
error, naming the folder of the running copy's lock; it does not blame a --screenshot it was
asked for (it showed nothing, and owes no picture).

Usage: second_copy_test.py PROGRAM WORKDIR
The copies play the installation of WENDRIK_DATA_DIR with the overlay of WENDRIK_DATA_HOME (as
the program tests set them). Cases: the lock folder given by WENDRIK_RUNTIME_DIR, and the
default one ($XDG_RUNTIME_DIR, here a folder of the test's own).
"""
import os
import shutil
import subprocess
import sys
import time


class Failure(Exception):
    pass


def second_copy(program, work, env, runtime):
    """Starts a first copy, and once it runs a second one with --screenshot."""
    first_err = open(os.path.join(work, "first.err"), "wb")
    first = subprocess.Popen([program, "--headless", "--frames", "1000000000"], cwd=work, env=env,
                             stdout=subprocess.DEVNULL, stderr=first_err)
    try:
        # The display is opened after the copy has taken its lock; it lists the display driver.
        deadline = time.time() + 120
        while b"Driver Direct Draw" not in open(os.path.join(work, "first.err"), "rb").read():
            if first.poll() is not None:
                raise Failure(f"the first copy ended with code {first.returncode}")
            if time.time() > deadline:
                raise Failure("the first copy did not start within 120 s")
            time.sleep(0.1)
        result = subprocess.run([program, "--headless", "--frames", "5", "--screenshot",
                                 "second.tga"], cwd=work, env=env, capture_output=True,
                                timeout=120)
    finally:
        first.kill()
        first.wait()
        first_err.close()
    err = result.stderr.decode("cp1252", errors="replace")
    lines = [line for line in err.splitlines() if line.startswith("wendrik:")]
    expected = f"wendrik: another copy is running (its lock is in '{runtime}'): this one ends"
    problems = []
    if result.returncode != 0:
        problems.append(f"exit {result.returncode}, not 0")
    if lines != [expected]:
        problems.append(f"its lines on standard error are {lines}, not [{expected!r}]")
    if "screenshot" in err:
        problems.append("it blames the screenshot")
    if os.path.exists(os.path.join(work, "second.tga")):
        problems.append("it wrote a picture")
    if problems:
        raise Failure("; ".join(problems) + "\n  standard error: " + err.strip()[-800:])


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[4], file=sys.stderr)
        return 2
    program, work = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    base = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    for name in ("WENDRIK_HEADLESS", "WENDRIK_FRAMES", "WENDRIK_QUIET", "WENDRIK_INPUT",
                 "WENDRIK_SCREENSHOT", "WENDRIK_RUNTIME_DIR", "XDG_RUNTIME_DIR"):
        base.pop(name, None)
    given, default = os.path.join(work, "given"), os.path.join(work, "xdg")
    for folder in (given, default):
        os.makedirs(folder, mode=0o700)
    cases = [("WENDRIK_RUNTIME_DIR", dict(base, WENDRIK_RUNTIME_DIR=given), given),
             ("the default folder", dict(base, XDG_RUNTIME_DIR=default), default)]
    failures = 0
    for what, env, runtime in cases:
        try:
            second_copy(program, work, env, runtime)
            print(f"ok   {what}")
        except Failure as failure:
            failures += 1
            print(f"FAIL {what}: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
