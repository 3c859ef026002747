#!/usr/bin/env python3
"""The program's options as a user types them: the command line wins over the environment (a
variable whose option the command line gives is not even read), and a switch takes 1 or 0 only,
as the README and --help say.

Usage: command_line_test.py PROGRAM WORKDIR
The program plays the installation of WENDRIK_DATA_DIR with the overlay of WENDRIK_DATA_HOME (as
the program tests set them).
"""
import os
import shutil
import subprocess
import sys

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


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[4], file=sys.stderr)
        return 2
    program, work = os.path.abspath(argv[1]), argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    base = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    for name in ("WENDRIK_HEADLESS", "WENDRIK_FRAMES", "WENDRIK_HAL", "WENDRIK_FULLSCREEN",
                 "WENDRIK_QUIET", "WENDRIK_INPUT", "WENDRIK_SCREENSHOT"):
        base.pop(name, None)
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
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
