#!/usr/bin/env python3
"""Checks a program trace against the INFO lines a run must write, in their order.

Usage: trace_check.py TRACE EXPECTED

EXPECTED is UTF-8 text, one expected line per row; blank rows and rows starting with '#' are
skipped. Each expected line must be found in the trace after the one before it (other lines may
come in between). A row is compared with a whole trace line (without its CR LF), except:
  re: PATTERN   the line must match the regular expression PATTERN (Python syntax) in full;
  absent: PATTERN
                no line of the whole trace may hold a match of PATTERN (a warning that must
                not come back); these rows take no place in the order;
  times N: PATTERN
                exactly N lines of the whole trace hold a match of PATTERN (a line said once,
                not at every frame); these rows take no place in the order either.
The trace is read as the program writes it: Windows-1252 text with CR LF line ends.

Prints one line saying how many expected lines were found; on a miss, the first expected line
not found and the trace lines after the last one found. Exit status: 0 all found, 1 a line is
missing, 2 trouble (a file cannot be read, a bad pattern).
"""
import re
import sys


def load_expected(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, row in enumerate(f, 1):
            row = row.rstrip("\r\n")
            if not row.strip() or row.lstrip().startswith("#"):
                continue
            times = re.match(r"times ([0-9]+):", row)
            if row.startswith("re:") or row.startswith("absent:") or times:
                pattern = row.split(":", 1)[1].strip()
                try:
                    rows.append((number, row, re.compile(pattern)))
                except re.error as e:
                    raise ValueError(f"{path}:{number}: bad pattern {pattern!r}: {e}")
            else:
                rows.append((number, row, None))
    return rows


def counted(row):
    """The number of lines a row asks for: 0 for absent:, N for times N:, None for the others."""
    if row.startswith("absent:"):
        return 0
    times = re.match(r"times ([0-9]+):", row)
    return int(times.group(1)) if times else None


def split_absent(rows):
    """(the rows to find in order, the absent: and times N: rows)."""
    return ([r for r in rows if counted(r[1]) is None],
            [r for r in rows if counted(r[1]) is not None])


def check(trace_lines, expected):
    """(number of expected rows found in order, index of the trace line after the last found)."""
    at = last = 0
    for found, (_, text, pattern) in enumerate(expected):
        while at < len(trace_lines):
            line = trace_lines[at]
            at += 1
            if pattern.fullmatch(line) if pattern else line == text:
                last = at
                break
        else:
            return found, last
    return len(expected), last


def main(argv):
    if len(argv) != 3:
        print("usage: trace_check.py TRACE EXPECTED", file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as f:
            text = f.read().decode("cp1252", errors="replace")
        trace_lines = text.replace("\r\n", "\n").split("\n")
        expected = load_expected(argv[2])
    except (OSError, ValueError, UnicodeDecodeError) as e:
        print(f"trace_check: {e}", file=sys.stderr)
        return 2
    expected, absent = split_absent(expected)
    for number, text, pattern in absent:
        hits = [line for line in trace_lines if pattern.search(line)]
        want = counted(text)
        if want == 0 and hits:
            print(f"present (expected line {number}): {text}")
            for line in hits[:5]:
                print("  " + line)
            return 1
        if len(hits) != want:
            print(f"{len(hits)} lines (expected line {number}): {text}")
            for line in hits[:5]:
                print("  " + line)
            return 1
    found, last = check(trace_lines, expected)
    print(f"trace check: {found} of {len(expected)} expected lines found in order in {argv[1]}")
    if found == len(expected):
        return 0
    number, text, _ = expected[found]
    print(f"missing (expected line {number}): {text}")
    tail = [line for line in trace_lines[last:last + 10] if line]
    print("the trace goes on with:" if tail else "the trace ends there")
    for line in tail:
        print("  " + line)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
