#!/usr/bin/env python3
"""A headless input script that the frame limit cuts short is said so on standard error, with the
script's name and the frame the run reached; the exit code stays 0.

Runs the program headless (quiet) on the installation of the environment, three times:
- a script longer than 600 frames, without --frames: cut at frame 600, the default limit;
- the same with --frames 40: cut at frame 40, the limit of --frames;
- a script that ends within the limit: no such line.

Usage: input_limit_test.py WENDRIK WORK_DIR
"""
import os
import shutil
import subprocess
import sys

LONG = "wait 650\nkey tap escape\n"
SHORT = "wait 10\n"


def run(wendrik, script, options):
    result = subprocess.run([wendrik, "--headless", "--quiet", *options, "--input", script],
                            capture_output=True, encoding="cp1252", errors="replace",
                            timeout=600)
    return result.returncode, result.stderr


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    wendrik, work = argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    scripts = {}
    for name, text in (("long", LONG), ("short", SHORT)):
        scripts[name] = os.path.join(work, name + ".txt")
        with open(scripts[name], "w") as f:
            f.write(text)
    cut = f"wendrik: input script '{scripts['long']}' cut at frame "
    cases = [
        ("default limit", scripts["long"], [],
         cut + "600, the limit of a headless run without --frames; give --frames to play it to "
         "its end"),
        ("--frames 40", scripts["long"], ["--frames", "40"], cut + "40, the limit of --frames"),
        ("ended within the limit", scripts["short"], [], None),
    ]
    failures = []
    for name, script, options, expected in cases:
        code, stderr = run(wendrik, script, options)
        print(f"{name}: exit code {code}")
        if code != 0:
            failures.append(f"{name}: the program ended with {code}\n{stderr[-3000:]}")
        lines = stderr.splitlines()
        said = [line for line in lines if "input script" in line]
        if expected is None and said:
            failures.append(f"{name}: a script that ended was reported: {said}")
        if expected is not None and said != [expected]:
            failures.append(f"{name}: expected the line\n  {expected}\nstandard error:\n"
                            f"{stderr[-3000:]}")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
