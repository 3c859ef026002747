"""Runs one benchmark program briefly and checks that its output names its baseline: the
"baseline" lines at its head (one per source file) name every row the program measures, and
every row they name is one the program has. A row that reports an error fails the run too.

Usage: check_baseline.py BENCH_PROGRAM [BENCHMARK OPTION]..."""
import json
import re
import subprocess
import sys


def main():
    program, options = sys.argv[1], sys.argv[2:]
    run = subprocess.run([program, "--benchmark_format=json", *options], capture_output=True,
                         timeout=1200)
    if run.returncode != 0:
        # The engine's trace lines on a pipe are the game's Windows-1252 bytes.
        stderr = run.stderr.decode("cp1252", errors="replace")
        print(f"{program} ended with code {run.returncode}:\n{stderr[-3000:]}")
        return 1
    report = json.loads(run.stdout)
    context = report.get("context", {})
    text = "; ".join(value for key, value in sorted(context.items()) if key.startswith("baseline"))
    if not text:
        print(f"{program} names no baseline (WENDRIK_BENCH_BASELINE in bench/BenchBaseline.h)")
        return 1
    rows = set()
    for row in report.get("benchmarks", []):
        if row.get("error_occurred"):
            print(f"{row['name']}: ERROR OCCURRED: {row.get('error_message')}")
            return 1
        rows.add(re.match(r"\w+", row.get("run_name", row["name"])).group(0))
    named = set(re.findall(r"\bBM_\w+", text))
    unknown, unnamed = named - rows, rows - named
    if unknown or unnamed:
        print(f"{program}: baseline line {text!r}\n  names rows the program lacks: "
              f"{sorted(unknown)}\n  leaves out rows: {sorted(unnamed)}")
        return 1
    print(f"baseline: {text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
