#!/usr/bin/env python3
"""The program plays the sample's two start-up logos with their sound; Escape and Space skip them.

Runs the program on the built sample installation with the logos (the other program tests run
without them) and its home screen: headless, played to their end, the capture holds the two
tunes before the home screen's music; skipped by an input script (Escape on the first, Space on
the second), the music comes at once and the program runs its frames; stopped in the middle of
the second one, the screenshot
is the logo's title card (a framed panel with the game's emblem and name) filling its 640 x 480
picture, centred on the sample's 800 x 600 screen with black round it. Then the same stop in a window under a
virtual X display, when one can be had.

Usage: sample_logos_test.py WENDRIK APC SAMPLE_DIR WORK_DIR
"""
import os
import shutil
import sys

from sample_sound_test import MUSIC, RATE, heard, is_music, peak, run, wav_data

LOGO_SECONDS = 1.2  # each logo: 12 frames at 10 frames a second
FADE_SECONDS = 2.0  # the home screen's music fades in; then its samples come unchanged
FRAMES = 240  # after the logos: the music's fade-in and a second at full volume
# The second logo's title card (data/CMakeLists.txt): its frame, its panel and the yellow of its
# title, as (r, g, b) of 8 bits.
CARD_FRAME, CARD_PANEL, CARD_TITLE = (0x88, 0x68, 0x38), (0x10, 0x18, 0x30), (0xF0, 0xD0, 0x20)


def read_shot(path):
    """(width, height, rows) of the 16-bit uncompressed TGA the program writes."""
    data = open(path, "rb").read()
    if len(data) < 18 or data[2] != 2:
        raise ValueError(f"{path}: not an uncompressed TGA picture")
    width, height = data[12] | data[13] << 8, data[14] | data[15] << 8
    at = 18 + data[0]
    words = [(data[at + 2 * i] | data[at + 2 * i + 1] << 8) & 0x7FFF
             for i in range(width * height)]
    return width, height, [words[y * width:(y + 1) * width] for y in range(height)]


SCREEN = (800, 600)  # the sample's screen (its settings' [Display] Width and Height)
LOGO = (80, 60, 640, 480)  # left, top, width, height of the logo's picture on it


def rgb(word):
    r, g, b = (word >> 10) & 31, (word >> 5) & 31, word & 31
    return (r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2)


def near(word, colour):
    return all(abs(a - b) <= 8 for a, b in zip(rgb(word), colour))


def check_card(name, path):
    """The logo's title card fills its place: its frame round it, its panel inside, its yellow
    title in its middle, black round it on the screen."""
    width, height, rows = read_shot(path)
    left, top, w, h = LOGO
    border = set(word for y, row in enumerate(rows) for x, word in enumerate(row)
                 if not (top <= y < top + h and left <= x < left + w))
    middle = [word for row in rows[top + h // 4:top + 3 * h // 4]
              for word in row[left + w // 4:left + 3 * w // 4]]
    frame = [rows[top + 2][left + w // 2], rows[top + h - 3][left + w // 2],
             rows[top + h // 2][left + 2], rows[top + h // 2][left + w - 3]]
    panel = [rows[top + 20][left + 20], rows[top + h - 21][left + w - 21]]
    if (width, height) != SCREEN or border - {0} or not all(near(p, CARD_FRAME) for p in frame) \
            or not all(near(p, CARD_PANEL) for p in panel) \
            or not any(near(p, CARD_TITLE) for p in middle):
        print(f"{name}: not the logo's title card filling its place: {width}x{height}, "
              f"frame {[rgb(p) for p in frame]}, panel {[rgb(p) for p in panel]}, "
              f"round it {sorted(hex(c) for c in border)}")
        return False
    return True


def music_start(name, capture, music):
    """The time of the first tenth of a second of the capture that is the music's PCM, exactly
    (once its fade-in is over), or None."""
    channels, output = wav_data(capture)
    step = int(0.1 * RATE) * 4
    for at in range(0, len(output) - step + 1, step) if channels == 2 else ():
        if is_music(output, at, music):
            seconds = at / 4 / RATE
            print(f"{name}: the music at full volume from {seconds:.2f} s")
            return seconds, output
    print(f"{name}: the music's PCM is not in the capture")
    return None, output


def main():
    wendrik, apc, sample, work = sys.argv[1:5]
    for video in ("vexa.bik", "bink.bik"):
        if not os.path.exists(os.path.join(sample, "Movies", video)):
            print(f"the sample is not built: Movies/{video} missing")
            return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    for key in ("WENDRIK_NO_LOGOS", "WENDRIK_HEADLESS", "WENDRIK_FRAMES", "WENDRIK_INPUT",
                "WENDRIK_AUDIO", "WENDRIK_AUDIO_CAPTURE", "WENDRIK_SCREENSHOT"):
        env.pop(key, None)

    decoded = os.path.join(work, "music.wav")
    run([apc, "decode", os.path.join(sample, MUSIC), decoded], env)
    channels, pcm = wav_data(decoded)
    music = heard(channels, pcm)

    def script(name, text):
        path = os.path.join(work, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    headless = [wendrik, "--headless", "--frames", str(FRAMES), "--data", sample]

    # Played to their end: the two tunes, then the music.
    capture = os.path.join(work, "played.wav")
    run(headless + ["--audio-capture", capture], env)
    start, output = music_start("played", capture, music)
    if start is None:
        return 1
    if start < 2 * LOGO_SECONDS + FADE_SECONDS - 0.5:
        print("the music came before the logos had played")
        return 1
    tunes = peak(output, 0.2, LOGO_SECONDS - 0.1), peak(output, LOGO_SECONDS + 0.3,
                                                        2 * LOGO_SECONDS - 0.1)
    if min(tunes) < 8000:
        print(f"the logos' tunes are not heard: peaks {tunes}")
        return 1

    # Skipped with Escape, then Space: the home screen starts at once and runs its frames.
    capture = os.path.join(work, "skipped.wav")
    skip = script("skip.txt", "key tap escape\nwait 1\nkey tap space\nwait 600\n")
    result = run(headless + ["--audio-capture", capture, "--input", skip], env)
    start, _ = music_start("skipped", capture, music)
    if start is None:
        return 1
    if start >= 2 * LOGO_SECONDS + FADE_SECONDS - 0.5:
        print("the logos were not skipped")
        return 1
    if f"run ended after {FRAMES} frames" not in result.stderr:
        print(f"the program did not run after the logos:\n{result.stderr[-2000:]}")
        return 1

    # Stopped in the middle of the second logo: its picture is the last one shown.
    stop = script("stop.txt", "key tap escape\nwait 1000\nquit\n")
    shot = os.path.join(work, "headless.tga")
    run(headless + ["--input", stop, "--screenshot", shot], env)
    if not check_card("headless screenshot", shot):
        return 1

    if not shutil.which("xvfb-run") or not shutil.which("xauth"):
        print("NOTE: window run skipped: xvfb-run or xauth is missing")
        return 0
    # On the real clock a slow or loaded machine draws the frames it is late with one per pass,
    # so the stop must come within a few passes of the second logo's first picture (drawn on the
    # pass after the skip), well before its twelfth and last frame.
    stop = script("window-stop.txt", "key tap escape\nwait 5\nquit\n")
    shot = os.path.join(work, "window.tga")
    run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", wendrik, "--audio", "null", "--frames",
         "30", "--data", sample, "--input", stop, "--screenshot", shot], env)
    if not check_card("window screenshot", shot):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
