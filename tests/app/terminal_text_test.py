#!/usr/bin/env python3
"""The program's lines on a terminal are in the encoding of the user's locale; on a pipe they are
the game's Windows-1252 bytes, as in its trace file.

Runs a new game of the installation of the environment (the test's overlay starts it at once)
headless for 30 frames twice: once with standard output and error on a pseudo-terminal under a
UTF-8 locale (C.UTF-8), where the place's console line "le lieu est chargé" must come in UTF-8,
and once on pipes, where it must come as Windows-1252.

Usage: terminal_text_test.py WENDRIK
"""
import os
import pty
import select
import subprocess
import sys

LINE = "le lieu est charg\u00e9"
ARGS = ["--headless", "--frames", "30"]


def on_terminal(wendrik):
    master, slave = pty.openpty()
    env = dict(os.environ, LC_ALL="C.UTF-8")
    process = subprocess.Popen([wendrik, *ARGS], stdin=subprocess.DEVNULL, stdout=slave,
                               stderr=slave, env=env)
    os.close(slave)
    shown = b""
    while True:
        ready, _, _ = select.select([master], [], [], 600)
        if not ready:
            process.kill()
            break
        try:
            data = os.read(master, 65536)
        except OSError:  # the terminal's other end closed: the program has ended
            break
        if not data:
            break
        shown += data
    os.close(master)
    return process.wait(), shown


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    wendrik = argv[1]
    failures = []
    code, shown = on_terminal(wendrik)
    if code != 0:
        failures.append(f"terminal: the program ended with {code}")
    if LINE.encode("utf-8") not in shown:
        failures.append("terminal: no UTF-8 line " + repr(LINE.encode("utf-8")) + "\n" +
                        repr(shown[-2000:]))
    if LINE.encode("cp1252") in shown:
        failures.append("terminal: the line came in Windows-1252")
    piped = subprocess.run([wendrik, *ARGS], capture_output=True, timeout=600)
    if piped.returncode != 0:
        failures.append(f"pipe: the program ended with {piped.returncode}")
    if LINE.encode("cp1252") not in piped.stdout:
        failures.append("pipe: no Windows-1252 line\n" + repr(piped.stdout[-2000:]))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
