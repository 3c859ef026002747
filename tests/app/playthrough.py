#!/usr/bin/env python3
"""Plays an input script headless on the sample installation and checks what it showed and said.

Usage: playthrough.py WENDRIK IMGCMP SAMPLE_DIR WORK_DIR CASE_DIR [--update] [--references NAME]
                      [--max-differing N] [--overlay DIR] [-- PROGRAM_ARGS]

CASE_DIR holds the play-through:
  script.txt     the input script (--input); its "screenshot NAME" statements are the named
                 points where the picture is checked. Besides the program's statements it may
                 use two of this tool's, written out before the run (WORK_DIR/script.txt):
                   click X Y [BUTTON]  the pointer to the screen point (X, Y), then a click of
                                       BUTTON (default left), pressed 1 pass, released
                   point X Y           the pointer to (X, Y) only
                 The pointer is first pushed to the top-left corner, then moved by X / 2, Y / 2
                 counts in two moves (a count moves it two pixels; the game sees a move one
                 pass late), so a point is reached, within a pixel, whatever came before; the
                 statements take 4 passes (point) or 14 (click).
                   frame NAME          the statements that follow act on the part of the screen
                                       NAME (world, bar, box, ...): no effect of its own; a case
                                       derived from this script maps each frame (map.txt)
                   same NAME OTHER     the pictures of the named points NAME and OTHER (both
                                       earlier in the script) must agree with each other, as a
                                       picture agrees with its reference: what must look the
                                       same at two moments; checked with --update too
                   restart             the program ends there (the script's end quits it) and a
                                       new run of it plays the rest on the same overlay, as a
                                       player who quits and starts the game again
                   saved SLOT VAR N    before the next run (after a restart), the chapter's
                                       variable VAR in the save of slot SLOT (0 the automatic
                                       one) is set to N: a stage of the story that a long way of
                                       play reaches, given at once (the variable must be there
                                       once)
  map.txt        instead of script.txt: the case plays another case's script at another display
                 size, its points mapped frame by frame, so that both stay in step when the
                 story changes. Lines:
                   script PATH         the script (relative to the case)
                   trace PATH          the trace to check, when the case has no trace.txt
                   NAME scale F        the frame's points multiplied by F (the 3D view: the
                                       camera fills the screen at every size)
                   NAME move DX DY     the frame's points moved (a screen placed by an edge or
                                       centred)
                   NAME drop           the frame's statements left out, but for its waits (a
                                       screen this size never shows)
                   NAME replace STATEMENT  each of the frame's statements but its waits played
                                       as STATEMENT (what this size needs in its place)
                 A frame not named keeps its points; a named one the script lacks is an error.
  trace.txt      the INFO lines the run must write, in order (trace_check.py's format); the
                 traces of a script's runs are checked as one, run after run
  saves/         optional: save files (and their pictures) put in the overlay's save folder of
                 the current user before the first run, as a player's earlier game left them:
                 saves made by an older build of the game, for instance
  settings.txt   optional: lines added to the run's settings, to the [Debug] section unless a
                 [Section] line comes before them
  references/    NAME.tga: the checked-in picture of each named point; --references NAME
                 takes another folder of the case (a drawing whose pictures are allowed to
                 differ, e.g. the software drawing's references_software/)
--overlay DIR puts DIR's files into the run's overlay before the first run, in the folders they
have there (DIR/DECOR/TOWER.db is read in place of the installation's DECOR\TOWER.db): the case's
own data, built from its sources by the sample's tools (a scene of its own, for instance).
PROGRAM_ARGS go to the program (--hal=0, --display-format ...); WENDRIK_CPU set in the
environment forces a processor class, as for any run.

Every named point's picture must agree with its reference within TOLERANCE per red, green and
blue level: one step of a 5-bit channel of the 16-bit screen (8 of 255), so that drawings whose
rounding differs by a step (the device and the software drawing, the processor routine sets)
still agree, while any visible change does not. The differences are written to
WORK_DIR/NAME-diff.tga (differing pixels in red). --max-differing N lets up to N pixels of
each picture differ by more (default none): for a routine set whose set-up rounds otherwise by
design (the K6-3D rows work in single precision with reciprocal estimates, so a silhouette's
edge can move by a pixel here and there; the 486 rows cover a textured edge pixel otherwise
now and then). Then the trace is checked.

--update writes the pictures of the run into references/ (run-length coded TGA) in place of
comparing them: for a deliberate change of what the game shows; look at them before committing.
"""
import os
import re
import shutil
import struct
import subprocess
import sys

TOLERANCE = 8
MAX_FRAMES = 100000  # a cap only: the script's end quits the run
HERE = os.path.dirname(os.path.abspath(__file__))


def screenshot_names(script_text):
    names = []
    for line in script_text.splitlines():
        words = line.split("#", 1)[0].split()
        if len(words) == 2 and words[0].lower() == "screenshot":
            names.append(words[1])
    return names


def take_same(script_text):
    """The script without its same statements, and their pairs of names in order."""
    out, pairs = [], []
    for number, line in enumerate(script_text.splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if words and words[0].lower() == "same":
            if len(words) != 3:
                raise ValueError(f"script line {number}: same NAME OTHER")
            pairs.append((words[1], words[2]))
            continue
        out.append(line)
    return "\n".join(out) + "\n", pairs


def read_map(path):
    """A case's map.txt: (script path, trace path or None, {frame: (kind, values)})."""
    script, trace, frames = None, None, {}
    for number, line in enumerate(open(path), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        where = f"{path}:{number}"
        if words[0] == "script" and len(words) == 2:
            script = os.path.join(os.path.dirname(path), words[1])
            continue
        if words[0] == "trace" and len(words) == 2:
            trace = os.path.join(os.path.dirname(path), words[1])
            continue
        try:
            kind = words[1] if len(words) > 1 else ""
            if kind == "scale" and len(words) == 3:
                frames[words[0]] = ("scale", float(words[2]))
            elif kind == "move" and len(words) == 4:
                frames[words[0]] = ("move", int(words[2]), int(words[3]))
            elif kind == "drop" and len(words) == 2:
                frames[words[0]] = ("drop",)
            elif kind == "replace" and len(words) > 2:
                frames[words[0]] = ("replace", " ".join(words[2:]))
            else:
                raise ValueError
        except ValueError:
            raise ValueError(f"{where}: script PATH, trace PATH, NAME scale F, NAME move DX DY, "
                             "NAME drop or NAME replace STATEMENT")
    if script is None:
        raise ValueError(f"{path}: no script line")
    return script, trace, frames


def map_point(rule, x, y):
    if rule and rule[0] == "scale":
        return int(round(x * rule[1])), int(round(y * rule[1]))
    if rule and rule[0] == "move":
        return x + rule[1], y + rule[2]
    return x, y


def expand_script(script_text, frames=None):
    """The script with this tool's click, point and frame statements written as the program's,
    each point mapped by the rule of its frame (frames: read_map's)."""
    frames = frames or {}
    out = []
    frame = None
    seen = set()
    for number, line in enumerate(script_text.splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if words and words[0].lower() == "frame":
            if len(words) != 2:
                raise ValueError(f"script line {number}: frame NAME")
            frame = words[1]
            seen.add(frame)
            continue
        rule = frames.get(frame)
        if rule and rule[0] in ("drop", "replace") and words and words[0].lower() != "wait":
            if rule[0] == "drop":
                continue
            line, rule = rule[1], None
            words = line.split()
        if not words or words[0].lower() not in ("click", "point"):
            out.append(line)
            continue
        if len(words) not in (3, 4) or (words[0].lower() == "point" and len(words) != 3):
            raise ValueError(f"script line {number}: {words[0]} X Y{' [BUTTON]' if words[0] == 'click' else ''}")
        x, y = map_point(rule, int(words[1]), int(words[2]))
        button = words[3] if len(words) == 4 else "left"
        # The game sees a move one pass late: the last count comes in a second move.
        out += [f"mouse move -4000 -4000  # {words[0]} {x} {y}: {line.strip()}", "wait 1",
                f"mouse move {(x + 1) // 2} {(y + 1) // 2 - 1}", "wait 1", "mouse move 0 1", "wait 2"]
        if words[0].lower() == "click":
            # A pointer at rest over a thing for a few frames: what the game offers there (the
            # event of the entity under it) is ready before the button goes down.
            out += ["wait 8"]
        if words[0].lower() == "click":
            out += [f"mouse down {button}", "wait 1", f"mouse up {button}", "wait 1"]
    unused = sorted(set(frames) - seen)
    if unused:
        raise ValueError(f"the map names frames the script lacks: {', '.join(unused)}")
    return "\n".join(out) + "\n"


def split_runs(expanded, edits=None):
    """The expanded script cut at its restart statements: one script per run of the program.
    With edits (a list), the saved statements go into it: for each run, its (slot, variable,
    value) edits, made before it."""
    runs = [[]]
    run_edits = [[]]
    for line in expanded.splitlines():
        words = line.split("#", 1)[0].split()
        if words and words[0].lower() == "restart":
            if len(words) != 1:
                raise ValueError("restart takes no argument")
            runs.append([])
            run_edits.append([])
        elif words and words[0].lower() == "saved":
            if len(words) != 4 or not words[1].isdigit() or not words[3].isdigit():
                raise ValueError("saved SLOT VAR N")
            if len(runs) == 1 or runs[-1]:
                raise ValueError("saved comes between runs: right after a restart")
            run_edits[-1].append((int(words[1]), words[2], int(words[3])))
        else:
            runs[-1].append(line)
    if edits is not None:
        edits[:] = run_edits
    return ["\n".join(run) + "\n" for run in runs]


def edit_save(home, slot, variable, value):
    """The variable of the save of that slot (the current user's) set to value."""
    name = "AUTOc.SAV" if slot == 0 else f"G{slot:02d}c.SAV"
    for folder, _, files in os.walk(os.path.join(home, "c")):
        for file in files:
            if file.lower() == name.lower():
                path = os.path.join(folder, file)
                data = open(path, "rb").read()
                pattern = rb"^([ \t]*" + re.escape(variable.encode()) + rb"[ \t]+)\d+"
                data, count = re.subn(pattern, rb"\g<1>" + str(value).encode(), data,
                                      flags=re.M | re.I)
                if count != 1:
                    raise ValueError(f"saved {slot} {variable}: {count} such variables in {path}")
                with open(path, "wb") as f:
                    f.write(data)
                return
    raise ValueError(f"saved {slot} {variable}: no save {name}")


def read_settings(path):
    """A case's settings.txt: {section: [lines]}; lines before any [Section] go to [Debug]."""
    sections = {"Debug": []}
    current = "Debug"
    for line in open(path, encoding="latin-1"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        header = re.fullmatch(r"\[([^\]]+)\]", line)
        if header:
            current = header.group(1)
            sections.setdefault(current, [])
        else:
            sections[current].append(line)
    return sections


def prepare_overlay(sample, home, extra):
    """The run's own overlay: the sample's settings with the trace on and the case's lines (a
    key the case gives replaces the sample's in its section)."""
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, "c", "System"))
    settings = open(os.path.join(sample, "System", "WENDRIK.INI"), encoding="latin-1").read()
    extra = {name: list(lines) for name, lines in extra.items()}
    extra.setdefault("Debug", []).append("TracesFiles=1")
    for name, added in extra.items():
        pattern = r"^\[" + re.escape(name) + r"\][^\[]*"
        block = re.search(pattern, settings, flags=re.M | re.I)
        lines = block.group(0).strip().splitlines()[1:] if block else []
        settings = re.sub(pattern, "", settings, flags=re.M | re.I).rstrip("\n")
        keys = {l.split("=", 1)[0].strip().lower() for l in added if "=" in l}
        lines = [l for l in lines if l.split("=", 1)[0].strip().lower() not in keys] + added
        settings += "\n[" + name + "]\n" + "\n".join(lines) + "\n"
    with open(os.path.join(home, "c", "System", "WENDRIK.INI"), "w", encoding="latin-1") as f:
        f.write(settings)


def rle_tga(data):
    """An uncompressed true-colour TGA rewritten run-length coded (type 10), same pixels."""
    id_len, cmap_type, image_type = data[0], data[1], data[2]
    if image_type != 2 or cmap_type != 0:
        return data
    width, height, bits = struct.unpack_from("<HHB", data, 12)
    step = bits // 8
    start = 18 + id_len
    pixels = [data[i:i + step] for i in range(start, start + width * height * step, step)]
    out = bytearray(data[:start])
    out[2] = 10
    i = 0
    while i < len(pixels):
        run = 1
        while i + run < len(pixels) and run < 128 and pixels[i + run] == pixels[i]:
            run += 1
        if run > 1:
            out += bytes([0x80 | (run - 1)]) + pixels[i]
            i += run
            continue
        j = i + 1
        while j < len(pixels) and j - i < 128 and (j + 1 >= len(pixels) or pixels[j] != pixels[j + 1]):
            j += 1
        out += bytes([j - i - 1]) + b"".join(pixels[i:j])
        i = j
    return bytes(out)


def main(argv):
    args = argv[1:]
    program_args = []
    if "--" in args:
        cut = args.index("--")
        args, program_args = args[:cut], args[cut + 1:]
    update = "--update" in args
    args = [a for a in args if a != "--update"]
    references_name = "references"
    if "--references" in args:
        at = args.index("--references")
        if at + 1 >= len(args):
            print("--references needs a folder name", file=sys.stderr)
            return 2
        references_name = args[at + 1]
        del args[at:at + 2]
    overlay = None
    if "--overlay" in args:
        at = args.index("--overlay")
        if at + 1 >= len(args) or not os.path.isdir(args[at + 1]):
            print("--overlay needs a folder", file=sys.stderr)
            return 2
        overlay = args[at + 1]
        del args[at:at + 2]
    max_differing = 0
    if "--max-differing" in args:
        at = args.index("--max-differing")
        if at + 1 >= len(args) or not args[at + 1].isdigit():
            print("--max-differing needs a number of pixels", file=sys.stderr)
            return 2
        max_differing = int(args[at + 1])
        del args[at:at + 2]
    if len(args) != 5:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    wendrik, imgcmp, sample, work, case = args
    script_path = os.path.join(case, "script.txt")
    expected = os.path.join(case, "trace.txt")
    frames = {}
    try:
        if os.path.exists(os.path.join(case, "map.txt")):
            script_path, mapped_trace, frames = read_map(os.path.join(case, "map.txt"))
            if mapped_trace and not os.path.exists(expected):
                expected = mapped_trace
        script = open(script_path).read()
        expanded, same = take_same(expand_script(script, frames))
        names = screenshot_names(expanded)
        for pair in same:
            missing = [name for name in pair if name not in names]
            if missing:
                raise ValueError(f"same {pair[0]} {pair[1]}: no screenshot {missing[0]}")
        edits = []
        runs = split_runs(expanded, edits)
    except (OSError, ValueError) as e:
        print(f"{script_path}: {e}")
        return 2
    settings_path = os.path.join(case, "settings.txt")
    extra = read_settings(settings_path) if os.path.exists(settings_path) else {}

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    home = os.path.join(work, "home")
    prepare_overlay(sample, home, extra)
    if overlay:
        shutil.copytree(overlay, os.path.join(home, "c"), dirs_exist_ok=True)
    saves = os.path.join(case, "saves")
    if os.path.isdir(saves):
        shutil.copytree(saves, os.path.join(home, "c", "SAVES", "USER01"))
    env = dict(os.environ)
    env["WENDRIK_DATA_HOME"] = home
    env["WENDRIK_RUNTIME_DIR"] = os.path.join(work, "run")
    env["WENDRIK_NO_LOGOS"] = "1"
    # A headless run's date stands still; its local time is UTC here, whatever the machine's zone.
    env["WENDRIK_TZ_OFFSET"] = "0"
    trace_path = os.path.join(home, "c", "System", "wendrik.log")
    traces = b""
    for number, text in enumerate(runs, 1):
        try:
            for slot, variable, value in edits[number - 1]:
                edit_save(home, slot, variable, value)
        except ValueError as e:
            print(e)
            return 1
        script_path = os.path.join(work, "script.txt" if len(runs) == 1 else f"script{number}.txt")
        with open(script_path, "w") as f:
            f.write(text)
        run = subprocess.run([wendrik, "--headless", "--quiet", "--frames", str(MAX_FRAMES),
                              "--data", sample, "--input", script_path, "--screenshot",
                              os.path.join(work, "end.tga")] + program_args,
                             capture_output=True, encoding="cp1252", errors="replace",
                             timeout=1800, env=env)
        if run.returncode != 0:
            print(f"the program{f' (run {number})' if len(runs) > 1 else ''} ended with "
                  f"{run.returncode}\n{run.stderr[-3000:]}")
            return 1
        # The runs' traces are checked as one, each run's taken out of the overlay after it.
        if len(runs) > 1 and os.path.exists(trace_path):
            with open(trace_path, "rb") as f:
                traces += f.read()
            os.remove(trace_path)
    if len(runs) > 1:
        trace_path = os.path.join(work, "runs.log")
        with open(trace_path, "wb") as f:
            f.write(traces)

    references = os.path.join(case, references_name)
    failures = []
    if update:
        os.makedirs(references, exist_ok=True)
        for name in names:
            data = open(os.path.join(work, name + ".tga"), "rb").read()
            with open(os.path.join(references, name + ".tga"), "wb") as f:
                f.write(rle_tga(data))
        print(f"{len(names)} references written to {references}")
    else:
        for name in names:
            reference = os.path.join(references, name + ".tga")
            if not os.path.exists(reference):
                failures.append(f"{name}: no reference picture ({reference}; --update writes it)")
                continue
            result = subprocess.run([imgcmp, reference, os.path.join(work, name + ".tga"),
                                     "--tolerance", str(TOLERANCE),
                                     "--max-differing", str(max_differing), "--diff",
                                     os.path.join(work, name + "-diff.tga")],
                                    capture_output=True, text=True)
            print(f"{name}: {result.stdout.strip()}{result.stderr.strip()}")
            if result.returncode != 0:
                failures.append(f"{name}: the picture differs from its reference "
                                f"(see {os.path.join(work, name + '-diff.tga')})")

    for first, second in same:
        result = subprocess.run([imgcmp, os.path.join(work, first + ".tga"),
                                 os.path.join(work, second + ".tga"), "--tolerance", str(TOLERANCE),
                                 "--diff", os.path.join(work, f"{first}-{second}-diff.tga")],
                                capture_output=True, text=True)
        print(f"{first} = {second}: {result.stdout.strip()}{result.stderr.strip()}")
        if result.returncode != 0:
            failures.append(f"{second}: the picture differs from {first}'s (see "
                            f"{os.path.join(work, first + '-' + second + '-diff.tga')})")

    check = subprocess.run([sys.executable, os.path.join(HERE, "trace_check.py"), trace_path,
                            expected], capture_output=True, text=True)
    print(check.stdout.strip() + check.stderr.strip())
    if check.returncode != 0:
        failures.append("the trace lacks an expected line")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
