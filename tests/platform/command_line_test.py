#!/usr/bin/env python3
"""The program's command line as a user meets it.

Usage: command_line_test.py PROGRAM WORKDIR CASE
  options      the command line wins over the environment (a variable whose option the command
               line gives is not even read), and a switch takes 1 or 0 only, as the README and
               --help say: a table of runs
  second_copy  a second copy ends at once with code 0 and says why in one line on standard
               error, naming the folder of the running copy's lock; it does not blame a
               --screenshot it was asked for (it showed nothing, and owes no picture). Cases:
               the lock folder given by WENDRIK_RUNTIME_DIR, and the default one
               ($XDG_RUNTIME_DIR, here a folder of the test's own)

The program plays the installation of WENDRIK_DATA_DIR with the overlay of WENDRIK_DATA_HOME (as
the program tests set them).
"""
import os
import shutil
import subprocess
import sys
import time

# (what, arguments, variables, exit code, a text standard error must hold or None)
CASES = [
    ("a bad variable overridden by the command line is not read",
     ["--headless", "--frames", "3"], {"WENDRIK_FRAMES": "abc"}, 0, None),
    ("a bad variable not overridden fails the run",
     ["--headless"], {"WENDRIK_FRAMES": "abc"}, 2,
     "WENDRIK_FRAMES expects a positive whole number, not 'abc'"),
    ("a bad switch variable overridden by the command line",
     ["--headless", "--frames", "2", "--hal=0"], {"WENDRIK_HAL": "abc"}, 0, None),
    ("a switch variable overridden by its =1 form",
     ["--headless=1", "--frames", "2"], {"WENDRIK_HEADLESS": "maybe"}, 0, None),
    ("--hal=0", ["--headless", "--frames", "2", "--hal=0"], {}, 0, None),
    ("--hal=yes", ["--headless", "--frames", "2", "--hal=yes"], {}, 2,
     "--hal expects 0 or 1, not 'yes'"),
    ("--hal=abc", ["--headless", "--frames", "2", "--hal=abc"], {}, 2,
     "--hal expects 0 or 1, not 'abc'"),
    ("--fullscreen=yes", ["--headless", "--frames", "2", "--fullscreen=yes"], {}, 2,
     "--fullscreen expects 0 or 1, not 'yes'"),
    ("--fullscreen=true", ["--headless", "--frames", "2", "--fullscreen=true"], {}, 2,
     "--fullscreen expects 0 or 1, not 'true'"),
    ("WENDRIK_HAL=yes", ["--headless", "--frames", "2"], {"WENDRIK_HAL": "yes"}, 2,
     "WENDRIK_HAL expects 0 or 1, not 'yes'"),
    ("WENDRIK_QUIET=on", ["--headless", "--frames", "2"], {"WENDRIK_QUIET": "on"}, 2,
     "WENDRIK_QUIET expects 0 or 1, not 'on'"),
]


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



def case_options(program, work, base):
    failures = 0
    for what, arguments, variables, code, text in CASES:
        result = subprocess.run([program] + arguments, cwd=work, env=dict(base, **variables),
                                capture_output=True, timeout=300)
        err = result.stderr.decode("cp1252", errors="replace")
        problems = []
        if result.returncode != code:
            problems.append(f"exit {result.returncode}, not {code}")
        if text is not None and text not in err:
            problems.append(f"standard error lacks {text!r}")
        if code == 0 and "expects" in err:
            problems.append("a value was refused")
        if problems:
            failures += 1
            print(f"FAIL {what}: {'; '.join(problems)}")
            print("  standard error: " + err.strip()[-600:])
        else:
            print(f"ok   {what}")
    return failures


def case_second_copy(program, work, base):
    given, default = os.path.join(work, "given"), os.path.join(work, "xdg")
    for folder in (given, default):
        os.makedirs(folder, mode=0o700)
    base = {k: v for k, v in base.items() if k not in ("WENDRIK_RUNTIME_DIR", "XDG_RUNTIME_DIR")}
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
    return failures


CASES_BY_NAME = {"options": case_options, "second_copy": case_second_copy}


def main(argv):
    if len(argv) != 4 or argv[3] not in CASES_BY_NAME:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    program, work, case = os.path.abspath(argv[1]), os.path.abspath(argv[2]), argv[3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    base = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    for name in ("WENDRIK_HEADLESS", "WENDRIK_FRAMES", "WENDRIK_HAL", "WENDRIK_FULLSCREEN",
                 "WENDRIK_QUIET", "WENDRIK_INPUT", "WENDRIK_SCREENSHOT"):
        base.pop(name, None)
    return 1 if CASES_BY_NAME[case](program, work, base) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
