#!/usr/bin/env python3
"""The program plays the sample's home-screen music: heard fading in, then the music's own PCM.

Runs the program headless on the built sample installation (the home screen, the sample's
default) with --audio-capture, twice, the second time while busy processes load the machine: each
capture must fade in (quiet at first, loud two seconds on) and then hold the music's decoded PCM
(given back by `apc decode`) sample for sample, and the two captures and traces must be the same
byte for byte (a headless run lives on the virtual clock, whatever the machine's load). Then,
when a virtual X display can be had, runs it in a window with SDL's "disk" audio driver: the
driver's output file must hold a run of the music's PCM as well.

Then a new game (started without the home screen): the water drip of quest 1, a looping 3D sound
placed in the store room, must be heard from the hall where the hero starts, over the quest's
theme: its high note (E7) sounds every second in the capture, and a copy of the installation
without the drip's file gives none (the theme's notes lie far below it). The hall's draught, the
place's ambient sound that its decor script names, must be heard there too: its steady 190 Hz
(a pitch of neither the theme nor the drip) every second of the capture, and none without its file.

Usage: sample_sound_test.py WENDRIK APC SAMPLE_DIR WORK_DIR
"""
import math
import multiprocessing
import os
import re
import shutil
import struct
import subprocess
import sys

HEADLESS_FRAMES = 300  # 5 s of the headless clock: the music's fade-in (2 s), then full volume
WINDOW_FRAMES = 240
RATE = 22050
MUSIC = os.path.join("INTERFACE", "Sounds", "ACCUEIL1.APC")


def wav_data(path):
    """(channels, sample bytes) of a PCM WAV file."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    at, channels, samples = 12, None, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if tag == b"fmt ":
            channels = struct.unpack_from("<H", data, at + 10)[0]
        elif tag == b"data":
            samples = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    if channels is None or samples is None:
        raise ValueError(f"{path}: no format or no data")
    return channels, samples


def heard(channels, pcm):
    """What the output plays of a sound at full volume in the centre (16-bit stereo)."""
    if channels == 2:
        return pcm
    return b"".join(pcm[i:i + 2] * 2 for i in range(0, len(pcm), 2))


def run(args, env, timeout=300):
    result = subprocess.run(args, env=env, capture_output=True, encoding="cp1252", errors="replace", timeout=timeout)
    if result.returncode != 0:
        raise RuntimeError(f"{args[0]} ended with {result.returncode}\n{result.stderr[-2000:]}")
    return result


def peak(pcm, start_seconds, end_seconds):
    """The largest magnitude of the 16-bit stereo samples between the two times."""
    part = pcm[int(start_seconds * RATE) * 4:int(end_seconds * RATE) * 4]
    values = struct.unpack(f"<{len(part) // 2}h", part[:len(part) // 2 * 2])
    return max((abs(v) for v in values), default=0)


def is_music(output, at, music):
    """Whether the tenth of a second of the output from byte `at` is heard, and is a run of the
    music's PCM, exactly (silence is in every sound)."""
    part = output[at:at + int(0.1 * RATE) * 4]
    return peak(part, 0, 0.1) >= 1000 and music.find(part) >= 0


def holds_music(name, output, music, start_seconds, end_seconds):
    """Whether a 0.1 s run of the output between the two times is the music's PCM, exactly."""
    step = int(0.1 * RATE) * 4
    at = int(start_seconds * RATE) * 4
    while at + step <= min(len(output), int(end_seconds * RATE) * 4):
        if is_music(output, at, music):
            print(f"{name}: the music's PCM at {at / 4 / RATE:.2f} s")
            return True
        at += step
    print(f"{name}: no run of the music's PCM between {start_seconds} and {end_seconds} s "
          f"({len(output)} bytes)")
    return False


def fades_in(name, output):
    early, later = peak(output, 0.05, 0.25), peak(output, 2.2, 2.6)
    print(f"{name}: music peaks {early} then {later}")
    if later < 2000 or early * 2 > later:
        print(f"{name}: no music fading in")
        return False
    return True


DRIP = os.path.join("Sound", "goutte.wav")
DRIP_NOTE = 2637.0  # E7, the drip's first note
GAME_FRAMES = 900  # 15 s of a new game


def tone_level(output, start, count, frequency):
    """The amplitude of one frequency in `count` left-channel samples from sample `start`
    (Goertzel's filter)."""
    values = struct.unpack_from(f"<{count * 2}h", output, start * 4)[0::2]
    k = 2 * math.cos(2 * math.pi * frequency / RATE)
    s1 = s2 = 0.0
    for x in values:
        s1, s2 = x + k * s1 - s2, s1
    return math.sqrt(max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) * 2 / count


def drip_levels(output, first, last):
    """Per second from `first` to `last`: the loudest 20 ms of the drip's note."""
    window = RATE // 50
    return [round(max(tone_level(output, second * RATE + at, window, DRIP_NOTE)
                      for at in range(0, RATE - window + 1, window)))
            for second in range(first, last)]


def new_game_capture(wendrik, sample, work, name, env):
    """The capture of a new game of quest 1 on `sample`, started without the home screen."""
    home = os.path.join(work, name + "-home")
    os.makedirs(os.path.join(home, "c", "System"))
    settings = open(os.path.join(sample, "System", "WENDRIK.INI"), encoding="latin-1").read()
    settings = re.sub(r"^Accueil=.*$", "Accueil=0", settings, flags=re.M | re.I)
    with open(os.path.join(home, "c", "System", "WENDRIK.INI"), "w", encoding="latin-1") as f:
        f.write(settings)
    run_env = dict(env, WENDRIK_DATA_HOME=home, WENDRIK_RUNTIME_DIR=os.path.join(work, name + "-run"))
    capture = os.path.join(work, name + ".wav")
    run([wendrik, "--headless", "--no-logos", "--frames", str(GAME_FRAMES), "--data", sample,
         "--audio-capture", capture], run_env)
    channels, output = wav_data(capture)
    return output


def without_file(sample, work, name, path):
    """A copy of the installation without one of its files."""
    copy = os.path.join(work, name)
    shutil.copytree(sample, copy, symlinks=True)
    os.remove(os.path.join(copy, path))
    return copy


def hears_drip(wendrik, sample, work, env, game):
    with_drip = drip_levels(game, 5, 14)
    quiet = without_file(sample, work, "sample-without-drip", DRIP)
    without = drip_levels(new_game_capture(wendrik, quiet, work, "game-without-drip", env), 5, 14)
    print(f"the drip's note, per second of a new game: {with_drip}; without its file: {without}")
    if min(with_drip) < 1000 or max(without) * 4 > min(with_drip):
        print("the drip is not heard in the new game")
        return False
    return True


DRAUGHT = os.path.join("DECOR", "Sound", "HallVent.wav")
DRAUGHT_NOTE = 190.0  # the draught's steady part


def draught_levels(output, first, last):
    """Per second from `first` to `last`: the draught's note over the whole second."""
    return [round(tone_level(output, second * RATE, RATE, DRAUGHT_NOTE))
            for second in range(first, last)]


def hears_draught(wendrik, sample, work, env, game):
    heard_levels = draught_levels(game, 5, 14)
    quiet = without_file(sample, work, "sample-without-draught", DRAUGHT)
    without = draught_levels(new_game_capture(wendrik, quiet, work, "game-without-draught", env),
                             5, 14)
    print(f"the draught's note, per second of a new game: {heard_levels}; without its file: "
          f"{without}")
    if min(heard_levels) < 500 or max(without) * 4 > min(heard_levels):
        print("the hall's draught is not heard in the new game")
        return False
    return True


def spin(stop):
    while not stop.is_set():
        pass


class Load:
    """Busy processes, one per processor up to four, while the block runs."""

    def __enter__(self):
        self.stop = multiprocessing.Event()
        self.workers = [multiprocessing.Process(target=spin, args=(self.stop,), daemon=True)
                        for _ in range(min(4, os.cpu_count() or 1))]
        for worker in self.workers:
            worker.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for worker in self.workers:
            worker.join()


def main():
    wendrik, apc, sample, work = sys.argv[1:5]
    music_apc = os.path.join(sample, MUSIC)
    if not os.path.exists(music_apc):
        print(f"the sample is not built: {music_apc} missing")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    for key in ("WENDRIK_HEADLESS", "WENDRIK_FRAMES", "WENDRIK_INPUT", "WENDRIK_AUDIO",
                "WENDRIK_AUDIO_CAPTURE"):
        env.pop(key, None)

    decoded = os.path.join(work, "music.wav")
    run([apc, "decode", music_apc, decoded], env)
    channels, pcm = wav_data(decoded)
    music = heard(channels, pcm)

    runs = []
    for k in (1, 2):
        capture = os.path.join(work, f"run{k}.wav")
        # Without the start-up logos, whose tunes would stand where the fade-in is listened for.
        args = [wendrik, "--headless", "--no-logos", "--frames", str(HEADLESS_FRAMES), "--data",
                sample, "--audio-capture", capture]
        if k == 1:
            result = run(args, env)
        else:
            with Load():
                result = run(args, env)
        channels, output = wav_data(capture)
        name = f"headless capture {k}"
        if channels != 2 or not fades_in(name, output) or not holds_music(name, output, music,
                                                                           3.0, 4.5):
            return 1
        runs.append((open(capture, "rb").read(), result.stdout + result.stderr))
    if runs[0][0] != runs[1][0]:
        print(f"the captures differ: {len(runs[0][0])} and {len(runs[1][0])} bytes")
        return 1
    if runs[0][1] != runs[1][1]:
        print(f"the traces differ:\n{runs[0][1]}\n----\n{runs[1][1]}")
        return 1

    game = new_game_capture(wendrik, sample, work, "game", env)
    if not hears_drip(wendrik, sample, work, env, game):
        return 1
    if not hears_draught(wendrik, sample, work, env, game):
        return 1

    # In a window, through SDL2's "disk" driver.
    if not shutil.which("xvfb-run") or not shutil.which("xauth"):
        print("NOTE: window run skipped: xvfb-run or xauth is missing")
        return 0
    disk = os.path.join(work, "disk.raw")
    env["SDL_AUDIODRIVER"] = "disk"
    env["SDL_DISKAUDIOFILE"] = disk
    run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", wendrik, "--audio", "sdl",
         "--frames", str(WINDOW_FRAMES), "--data", sample], env)
    output = open(disk, "rb").read()
    if not holds_music("disk driver output", output, music, 0, 60):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
