#!/usr/bin/env python3
"""The house-rule check refuses what it must, with the file, the line and the rule."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_house_rules.py")


def make_tree(root, files):
    with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
        f.write("set(WENDRIK_MODULES\n  platform common image raster geometry3d app)\n")
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def run(files):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, files)
        done = subprocess.run([sys.executable, CHECK, "--root", root],
                              capture_output=True, text=True)
        return done.returncode, done.stdout


class HouseRules(unittest.TestCase):
    def test_refusals(self):
        cases = [
            # (file, text, expected line start and rule words)
            ("src/common/Bad.cpp", "#include <cstdint>\n#include <unistd.h>\n",
             "src/common/Bad.cpp:2: host header outside src/platform: <unistd.h>"),
            ("src/common/Bad.h", "#  include <sys/stat.h>\n", "src/common/Bad.h:1: host header"),
            ("src/app/Win.cpp", "#include <SDL.h>\n", "src/app/Win.cpp:1: host header"),
            ("src/image/Font.cpp", "#include <ft2build.h>\n", "src/image/Font.cpp:1: host header"),
            ("src/app/Video.cpp", "#include <libavcodec/avcodec.h>\n",
             "src/app/Video.cpp:1: host header"),
            ("src/image/Up.cpp", "// nothing\n#include \"app/App.h\"\n",
             "src/image/Up.cpp:2: module order: image includes \"app/App.h\" of app"),
            ("src/common/Up.cpp", "#include \"../raster/State.h\"\n",
             "src/common/Up.cpp:1: module order: common includes"),
            ("src/raster/Span.cpp", "#include <immintrin.h>\n",
             "src/raster/Span.cpp:1: intrinsics outside the processor folders"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                files = {path: text}
                if "../raster/" in text:
                    files["src/raster/State.h"] = "#pragma once\n"
                code, out = run(files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_allowed(self):
        code, out = run({
            "src/platform/Sys.cpp": "#include <unistd.h>\n#include <SDL.h>\n",
            "src/common/Ok.cpp": "#include <vector>\n#include <string.h>\n"
                                 "#include \"platform/Sys.h\"\n#include \"common/Ok.h\"\n"
                                 "#include \"Local.h\"\n",
            "src/app/Top.cpp": "#include \"raster/State.h\"\n#include \"image/Image.h\"\n",
            "src/raster/mmx_p2/Span.cpp": "#include <mmintrin.h>\n",
            "src/main.cpp": "#include \"app/App.h\"\n",
        })
        self.assertEqual(code, 0, out)
        self.assertEqual(out, "")

    @unittest.skipUnless(shutil.which("git"), "git is not installed")
    def test_pictures_at_the_root(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"shot.tga": "", "Notes.PNG": "", "left.tga": "",
                             "data/sample/picture.tga": "", "docs/figure.png": ""})
            git = ["git", "-C", root, "-c", "user.name=t", "-c", "user.email=t@t"]
            subprocess.run(git + ["init", "-q"], check=True)
            # Tracked pictures at the root are refused; an untracked one (a run's screenshot
            # that .gitignore keeps out) and pictures in folders are not.
            subprocess.run(git + ["add", "shot.tga", "Notes.PNG", "data", "docs"], check=True)
            done = subprocess.run([sys.executable, CHECK, "--root", root],
                                  capture_output=True, text=True)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertEqual(done.stdout.splitlines(), [
            "Notes.PNG:1: picture at the root: a run's screenshot, not a source",
            "shot.tga:1: picture at the root: a run's screenshot, not a source"])


if __name__ == "__main__":
    unittest.main()
