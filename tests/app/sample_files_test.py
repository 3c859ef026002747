#!/usr/bin/env python3
"""The built sample installation holds every file its scripts and templates name, once.

The game matches path components without regard to case, so two folders (or files) of one folder
whose names differ only by case are one name to it, of which it sees one: the other's files are
lost. And a sound, a picture or a template that a script or a template names but the build never
made only shows as a warning in the trace (or as nothing) when the player reaches it. This test
walks the built installation:

- no two entries of a folder have names that differ only by case;
- the narrative scripts' sounds (SND.LOAD2D / SND.LOAD3D: the sound folder's NAME.wav), music
  (SND.STREAM2D: NAME.apc), events' sounds (SOUND "NAME": NAME.wav) and cinematics (CPC "NAME":
  the movies folder's NAME.bik);
- the interface templates' pictures (BITMAPS, BITMAPS2: sprite banks NAME.spr in the resolution
  folder of the screen size the installation's settings choose, [Options] display size, and in
  each resolution folder that holds templates of its own) and the templates they open (PAGE n
  NAME: IntNAME.txt);
- the icons of the icons file (iic + inventory + three-digit icon, and its notice "n") in every
  resolution folder;
- the interface sounds the game itself asks for (a picked or selected item, the puzzles').

Usage: sample_files_test.py SAMPLE_DIR
"""
import configparser
import os
import re
import sys

# Sounds of the interface folder the program names itself (its in-game interface and puzzles).
ENGINE_SOUNDS = ["Sounds/JPick.wav", "Sounds/SItem.wav", "Sounds/SBoule.wav", "Sounds/SBJeu.wav",
                 "Sounds/M_GameOver.wav", "Sounds/photo.wav", "Sounds/InvImpossible.wav",
                 "Sounds/ACCUEIL1.APC", "Sounds/Runes/Select.wav", "Sounds/Taquin/Trigger.wav"]


def case_clashes(root):
    """Folders whose entries have names that differ only by case."""
    clashes = []
    for folder, dirs, files in os.walk(root):
        seen = {}
        for name in sorted(dirs + files):
            other = seen.setdefault(name.lower(), name)
            if other != name:
                clashes.append(f"{os.path.relpath(folder, root)}: '{other}' and '{name}'")
    return clashes


def find(root, relative):
    """The host path of a path of the installation matched component by component without regard
    to case (as the game does), or None."""
    path = root
    for part in re.split(r"[\\/]+", relative):
        if not part:
            continue
        try:
            names = os.listdir(path)
        except OSError:
            return None
        match = [n for n in names if n.lower() == part.lower()]
        if not match:
            return None
        path = os.path.join(path, match[0])
    return path


SIZES = {0: "640X480", 1: "800X600", 2: "1024X768"}


def settings(root):
    """The installation's folders ([Paths]) and the resolution folder of its screen size."""
    ini = find(root, "System/WENDRIK.INI")
    parser = configparser.ConfigParser(strict=False, interpolation=None)
    parser.optionxform = str.lower
    parser.read(ini, encoding="cp1252")
    paths = parser["Paths"] if parser.has_section("Paths") else {}
    folders = {key: paths.get(key, default) for key, default in
               (("sound", "Sound"), ("movies", "Movies"), ("interface", "INTERFACE"),
                ("scenario", "Scenario"))}
    size = parser.getint("Options", "display size", fallback=0)
    return folders, SIZES.get(size, SIZES[0])


def uncommented(text):
    return "\n".join(line.split("//", 1)[0] for line in text.splitlines())


def script_names(text):
    """(kind, name) of the files a narrative script names."""
    text = uncommented(text)
    for match in re.finditer(r"#SND\.LOAD[23]D\(\s*\"([^\"]+)\"", text, re.I):
        yield "sound", match.group(1) + ".wav"
    for match in re.finditer(r"#SND\.STREAM2D\(\s*\"([^\"]+)\"", text, re.I):
        yield "sound", match.group(1) + ".apc"
    for match in re.finditer(r"^\s*SOUND\s+\"([^\"]+)\"", text, re.I | re.M):
        name = match.group(1)
        yield "sound", name if "." in name else name + ".wav"
    for match in re.finditer(r"^\s*CPC\s+\"([^\"]+)\"", text, re.I | re.M):
        yield "movie", match.group(1) + ".bik"


def template_names(text):
    """(kind, name) of the sprite banks and templates an interface template names. Keywords are
    upper case; a widget's pictures follow BITMAPS (or BITMAPS2) up to the next keyword, "-"
    standing for none."""
    for line in uncommented(text).splitlines():
        words = line.split()
        for i, word in enumerate(words):
            if word in ("BITMAPS", "BITMAPS2"):
                for name in words[i + 1:i + 4]:
                    if name.isupper():
                        break
                    if name != "-":
                        yield "sprite", name + ".spr"
            elif word == "PAGE" and i + 2 < len(words):
                yield "template", "Int" + words[i + 2] + ".txt"


def icon_names(text):
    """The sprite banks of the icons file's entries: [Objets] is inventory 0, [Indices] 1."""
    inventory = None
    for line in uncommented(text).splitlines():
        words = line.split()
        if not words:
            continue
        if words[0].startswith("["):
            inventory = {"[objets]": 0, "[indices]": 1}.get(words[0].lower())
        elif inventory is not None and len(words) >= 2 and words[1].isdigit():
            icon = f"iic{inventory}{int(words[1]) % 65536:03d}"
            yield "sprite", icon + ".spr"
            yield "sprite", icon + "n.spr"


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = sys.argv[1]
    if not find(root, "System/WENDRIK.INI"):
        print(f"{root}: not a built installation")
        return 1
    faults = [f"names differing only by case in {clash}" for clash in case_clashes(root)]
    paths, screen = settings(root)
    interface = find(root, paths["interface"])
    resolutions = [name for name in sorted(os.listdir(interface))
                   if re.fullmatch(r"\d+X\d+", name, re.I)] if interface else []
    if not resolutions:
        faults.append("no resolution folder in the interface folder")
    checked = 0

    def need(path, named_by):
        nonlocal checked
        checked += 1
        if not find(root, path):
            faults.append(f"{path} (named by {named_by}) is missing")

    scenario = find(root, paths["scenario"])
    for name in sorted(os.listdir(scenario)) if scenario else []:
        if not name.lower().endswith(".snr"):
            continue
        text = open(os.path.join(scenario, name), encoding="cp1252").read()
        for kind, file in script_names(text):
            folder = paths["movies"] if kind == "movie" else paths["sound"]
            need(f"{folder}/{file}", name)

    templates = [os.path.join(interface, n) for n in sorted(os.listdir(interface))
                 if n.lower().startswith("int") and n.lower().endswith(".txt")] if interface else []
    for resolution in resolutions:
        folder = os.path.join(interface, resolution)
        templates += [os.path.join(folder, n) for n in sorted(os.listdir(folder))
                      if n.lower().startswith("int") and n.lower().endswith(".txt")]
    for template in templates:
        text = open(template, encoding="cp1252").read()
        named_by = os.path.relpath(template, root)
        # A template of a resolution folder is laid out for that one; the shared ones for all.
        parent = os.path.basename(os.path.dirname(template))
        own = [parent] if parent in resolutions else [screen]
        for kind, file in template_names(text):
            if kind == "template":
                if not any(find(interface, f"{r}/{file}") for r in own) and \
                        not find(interface, file):
                    faults.append(f"{file} (named by {named_by}) is missing")
                checked += 1
            else:
                for resolution in own:
                    need(f"{paths['interface']}/{resolution}/{file}", named_by)

    icons = find(root, f"{paths['interface']}/IconsC.cfg")
    if icons:
        for kind, file in icon_names(open(icons, encoding="cp1252").read()):
            for resolution in resolutions:
                need(f"{paths['interface']}/{resolution}/{file}", "IconsC.cfg")
    for sound in ENGINE_SOUNDS:
        need(f"{paths['interface']}/{sound}", "the program")

    for fault in faults:
        print(fault)
    print(f"{checked} named files checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
