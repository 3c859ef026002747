#!/usr/bin/env python3
"""The program plays the sample's two start-up logos with their sound; Escape and Space skip them.

Runs the program on the built sample installation with the logos (the other program tests run
without them): headless, played to their end, the capture holds the two tunes before the sound
demo's voice; skipped by an input script (Escape on the first, Space on the second), the voice
comes at once and the game runs its frames; stopped in the middle of the second one, the screenshot
is the logo's colour bars filling the 640 x 480 screen. Then the same stop in a window under a
virtual X display, when one can be had.

Usage: sample_logos_test.py WENDRIK APC SAMPLE_DIR WORK_DIR
"""
import os
import shutil
import sys

from sample_sound_test import RATE, heard, peak, run, wav_data

LOGO_SECONDS = 1.2  # each logo: 12 frames at 10 frames a second
# The eight colour bars of the logos, as the 15-bit words of the screenshot.
BARS = {0x7FFF, 0x7FE0, 0x03FF, 0x03E0, 0x7C1F, 0x7C00, 0x001F, 0x0000}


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


def check_bars(name, path):
    width, height, rows = read_shot(path)
    colours = set(word for row in rows for word in row)
    if (width, height) != (640, 480) or colours != BARS or any(row != rows[0] for row in rows):
        print(f"{name}: not the logo's bars filling the screen: {width}x{height}, "
              f"colours {sorted(hex(c) for c in colours)}")
        return False
    return True


def voice_start(name, capture, voice):
    channels, output = wav_data(capture)
    at = output.find(voice) if channels == 2 else -1
    if at < 0:
        print(f"{name}: the voice's PCM is not in the capture as one run")
        return None, output
    seconds = at / 4 / RATE
    print(f"{name}: the voice starts at {seconds:.2f} s")
    return seconds, output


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

    decoded = os.path.join(work, "voice.wav")
    run([apc, "decode", os.path.join(sample, "Sound", "voice.apc"), decoded], env)
    channels, pcm = wav_data(decoded)
    voice = heard(channels, pcm)

    def script(name, text):
        path = os.path.join(work, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    headless = [wendrik, "--headless", "--frames", "30", "--data", sample]

    # Played to their end: the two tunes, then the voice.
    capture = os.path.join(work, "played.wav")
    run(headless + ["--audio-capture", capture], env)
    start, output = voice_start("played", capture, voice)
    if start is None:
        return 1
    if start < 2 * LOGO_SECONDS:
        print("the voice came before the logos had played")
        return 1
    tunes = peak(output, 0.2, LOGO_SECONDS - 0.1), peak(output, LOGO_SECONDS + 0.3,
                                                        2 * LOGO_SECONDS - 0.1)
    if min(tunes) < 8000:
        print(f"the logos' tunes are not heard: peaks {tunes}")
        return 1

    # Skipped with Escape, then Space: the game starts at once and runs its frames.
    capture = os.path.join(work, "skipped.wav")
    skip = script("skip.txt", "key tap escape\nwait 1\nkey tap space\nwait 600\n")
    result = run(headless + ["--audio-capture", capture, "--input", skip], env)
    start, _ = voice_start("skipped", capture, voice)
    if start is None:
        return 1
    if start > 0.5:
        print("the logos were not skipped")
        return 1
    if "run ended after 30 frames" not in result.stderr:
        print(f"the game did not run after the logos:\n{result.stderr[-2000:]}")
        return 1

    # Stopped in the middle of the second logo: its picture is the last one shown.
    stop = script("stop.txt", "key tap escape\nwait 1000\nquit\n")
    shot = os.path.join(work, "headless.tga")
    run(headless + ["--input", stop, "--screenshot", shot], env)
    if not check_bars("headless screenshot", shot):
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
    if not check_bars("window screenshot", shot):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
