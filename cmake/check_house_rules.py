#!/usr/bin/env python3
"""The house rules the build enforces on the sources under src/.

1. Only src/platform/ speaks to the host: outside it, a file may include the C and C++ standard
   library and our own headers, nothing else (no <unistd.h>, <sys/...>, <SDL.h>, <ft2build.h>,
   <libavcodec/...>). Processor intrinsics headers are allowed only in the folders that hold the
   processor-specific routine sets (PROCESSOR_FOLDERS), each beside its portable twin.
2. The module graph: the modules are ordered from the bottom up in WENDRIK_MODULES of the top
   CMakeLists.txt; a module may include headers of itself and of the modules before it, never of
   one after it.
3. No picture is kept at the root of the tree: a run given a bare screenshot name writes it
   there, and .gitignore keeps it out; one added by hand all the same is refused (checked on the
   files git tracks, when the tree is a git checkout).

Usage: check_house_rules.py [--root DIR]. Prints one line per breach, "FILE:LINE: rule: what",
and exits 1 when there is any, 0 otherwise, 2 on a usage error.
"""
import argparse
import os
import re
import subprocess
import sys

# Folders (relative to the root, with forward slashes) whose files may use processor intrinsics.
PROCESSOR_FOLDERS = (
    "src/raster/mmx_p2",
    "src/raster/k63d",
    "src/geometry3d/sse",
)

INTRINSICS = {
    "mmintrin.h", "xmmintrin.h", "emmintrin.h", "pmmintrin.h", "tmmintrin.h", "smmintrin.h",
    "nmmintrin.h", "immintrin.h", "x86intrin.h", "mm3dnow.h", "ammintrin.h",
}

CXX_STANDARD = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "cassert", "cctype",
    "cerrno", "cfenv", "cfloat", "charconv", "chrono", "cinttypes", "climits", "clocale", "cmath",
    "codecvt", "compare", "complex", "concepts", "condition_variable", "coroutine", "csetjmp",
    "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime",
    "cuchar", "cwchar", "cwctype", "deque", "exception", "execution", "filesystem", "format",
    "forward_list", "fstream", "functional", "future", "initializer_list", "iomanip", "ios",
    "iosfwd", "iostream", "istream", "iterator", "latch", "limits", "list", "locale", "map",
    "memory", "memory_resource", "mutex", "new", "numbers", "numeric", "optional", "ostream",
    "queue", "random", "ranges", "ratio", "regex", "scoped_allocator", "semaphore", "set",
    "shared_mutex", "source_location", "span", "sstream", "stack", "stdexcept", "stop_token",
    "streambuf", "string", "string_view", "syncstream", "system_error", "thread", "tuple",
    "type_traits", "typeindex", "typeinfo", "unordered_map", "unordered_set", "utility",
    "valarray", "variant", "vector", "version",
}

C_STANDARD = {
    "assert.h", "complex.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h", "iso646.h",
    "limits.h", "locale.h", "math.h", "setjmp.h", "signal.h", "stdalign.h", "stdarg.h",
    "stdatomic.h", "stdbool.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h", "stdnoreturn.h",
    "string.h", "tgmath.h", "threads.h", "time.h", "uchar.h", "wchar.h", "wctype.h",
}

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_modules(root):
    """The module order of the top CMakeLists.txt, bottom first."""
    path = os.path.join(root, "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"set\(\s*WENDRIK_MODULES\s+([^)]*)\)", text)
    if not match:
        raise ValueError(f"{path}: no set(WENDRIK_MODULES ...)")
    return match.group(1).split()


def module_of(rel_path, modules):
    """The module a path under src/ belongs to, or None (src/main.cpp and the like)."""
    parts = rel_path.split("/")
    if len(parts) >= 3 and parts[0] == "src" and parts[1] in modules:
        return parts[1]
    return None


def in_processor_folder(rel_path):
    return any(rel_path.startswith(folder + "/") for folder in PROCESSOR_FOLDERS)


def check_file(root, rel_path, modules, breaches):
    module = module_of(rel_path, modules)
    rank = {name: i for i, name in enumerate(modules)}
    with open(os.path.join(root, rel_path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            where = f"{rel_path}:{number}"
            if kind == "<":
                if module == "platform":
                    continue
                if name in INTRINSICS:
                    if not in_processor_folder(rel_path):
                        breaches.append(
                            f"{where}: intrinsics outside the processor folders: <{name}> "
                            f"belongs in {', '.join(PROCESSOR_FOLDERS)}")
                elif name not in CXX_STANDARD and name not in C_STANDARD:
                    breaches.append(
                        f"{where}: host header outside src/platform: <{name}> "
                        "(ask the platform layer instead)")
                continue
            if module is None:
                continue
            # Quoted includes: our headers, named from src/ or relative to the including file.
            target = None
            local = os.path.normpath(os.path.join(os.path.dirname(rel_path), name))
            if os.path.exists(os.path.join(root, local)):
                target = module_of(local.replace(os.sep, "/"), modules)
            else:
                first = name.split("/")[0]
                if first in rank:
                    target = first
            if target is not None and rank[target] > rank[module]:
                breaches.append(
                    f"{where}: module order: {module} includes \"{name}\" of {target}, "
                    f"a module above it")


PICTURE_SUFFIXES = (".tga", ".png", ".bmp", ".jpg", ".jpeg")


def check_root_pictures(root, breaches):
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True)
    except OSError:
        return  # no git: nothing tracked to check
    if listed.returncode != 0:
        return  # not a git checkout
    for name in listed.stdout.decode("utf-8", "replace").split("\0"):
        if name and "/" not in name and name.lower().endswith(PICTURE_SUFFIXES):
            breaches.append(f"{name}:1: picture at the root: a run's screenshot, not a source")


def check_tree(root):
    modules = read_modules(root)
    breaches = []
    check_root_pictures(root, breaches)
    src = os.path.join(root, "src")
    for folder, _, files in os.walk(src):
        for file in sorted(files):
            if file.endswith(SOURCE_SUFFIXES):
                rel = os.path.relpath(os.path.join(folder, file), root).replace(os.sep, "/")
                check_file(root, rel, modules, breaches)
    return sorted(breaches)


def main(argv):
    parser = argparse.ArgumentParser(description="Checks the house rules of the sources under src/.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."),
                        help="the repository's top folder (default: this script's parent)")
    args = parser.parse_args(argv)
    try:
        breaches = check_tree(os.path.abspath(args.root))
    except (OSError, ValueError) as error:
        print(f"check_house_rules: {error}", file=sys.stderr)
        return 2
    for breach in breaches:
        print(breach)
    if breaches:
        print(f"{len(breaches)} house-rule breach(es)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
