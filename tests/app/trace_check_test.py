#!/usr/bin/env python3
"""trace_check.py on small traces written here: lines found in order with others between, a
line out of order or missing (named, with the trace after the last line found), patterns, lines
that must be absent or found a number of times,
Windows-1252 text, and trouble (no file, a bad pattern) told apart by the exit status.

Usage: trace_check_test.py WORK_DIR
"""
import os
import subprocess
import sys

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "trace_check.py")

TRACE = ("INFO: d\xe9but\r\nINFO: CApp::Run() : r\xe9activation de l'application...\r\n"
         "noise\r\nINFO: Q01 C01 ouvert\r\nINFO: temps des images : p50 1.25 ms, p99 3.00 ms "
         "(42 images)\r\n").encode("cp1252")

# name, expected rows, exit status, text the output must hold
CASES = [
    ("in order, others between", "INFO: début\n# a comment\n\nINFO: Q01 C01 ouvert\n", 0,
     "2 of 2 expected lines found in order"),
    ("accents as written", "INFO: CApp::Run() : réactivation de l'application...\n", 0,
     "1 of 1"),
    ("a pattern matches a whole line",
     "re: INFO: temps des images : p50 [0-9.]+ ms, p99 [0-9.]+ ms \\([0-9]+ images\\)\n", 0,
     "1 of 1"),
    ("a pattern must match the whole line", "re: INFO: temps\n", 1, "missing (expected line 1)"),
    ("out of order", "INFO: Q01 C01 ouvert\nINFO: début\n", 1,
     "missing (expected line 2): INFO: début\nthe trace goes on with:\n"
     "  INFO: temps des images"),
    ("missing at the end", "INFO: début\nINFO: Q02 C01 ouvert\n", 1,
     "1 of 2 expected lines"),
    ("part of a line is not the line", "INFO: Q01\n", 1, "missing (expected line 1): INFO: Q01"),
    ("bad pattern", "re: (\n", 2, "bad pattern"),
    ("an absent pattern nowhere in the trace", "INFO: Q01 C01 ouvert\nabsent: inexistant\n", 0,
     "1 of 1"),
    ("an absent pattern found anywhere, even before the lines in order",
     "INFO: Q01 C01 ouvert\nabsent: r.activation\n", 1,
     "present (expected line 2): absent: r.activation\n  INFO: CApp::Run()"),
    ("a pattern found more times than asked", "times 2: INFO: \nINFO: Q01 C01 ouvert\n", 1,
     "4 lines (expected line 1): times 2: INFO: "),
    ("a pattern found exactly as many times", "times 4: INFO: \ntimes 0: inexistant\n", 0,
     "0 of 0"),
]


def run(work, trace_path, expected_text):
    expected = os.path.join(work, "expected.txt")
    with open(expected, "w", encoding="utf-8") as f:
        f.write(expected_text)
    return subprocess.run([sys.executable, CHECK, trace_path, expected], capture_output=True,
                          text=True)


def main(argv):
    work = argv[1]
    os.makedirs(work, exist_ok=True)
    trace_path = os.path.join(work, "trace.log")
    with open(trace_path, "wb") as f:
        f.write(TRACE)
    failures = 0
    for name, rows, status, says in CASES:
        result = run(work, trace_path, rows)
        out = result.stdout + result.stderr
        if result.returncode != status or says not in out:
            print(f"FAIL {name}: status {result.returncode} (want {status})\n{out}")
            failures += 1
    result = run(work, os.path.join(work, "no-such.log"), "INFO: x\n")
    if result.returncode != 2 or "no-such.log" not in result.stderr:
        print(f"FAIL missing trace: status {result.returncode}\n{result.stderr}")
        failures += 1
    print(f"{len(CASES) + 1 - failures} of {len(CASES) + 1} cases pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
