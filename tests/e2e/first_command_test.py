#!/usr/bin/python3
"""What a new player does first, as the README tells it: `./run` in a fresh copy of the tree (the
packages already installed) builds the game with its ready speech and starts it. On a private X
server and sound server: the main window appears, its first words are heard, and "e" ends the
program with status 0. A second `./run` builds nothing, and `tools/screenshot.sh` in the same copy
writes a picture of the main screen.

The copy is made by tools/clean-copy.sh, as the package is: uncommitted changes are tested too,
and no build folder comes along.

usage: first_command_test.py --source-dir DIR [--artifacts DIR]
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, poll  # noqa: E402
from game_screens import MAIN_TITLE  # noqa: E402

# A build from nothing takes about two minutes on two idle cores; a busy machine takes longer.
BUILD_AND_START_WITHIN = 1500
FIRST_WORDS_WITHIN = 5.0
GOODBYE_EXIT_WITHIN = 10.0
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

options = None


def png_size(path):
    """(width, height) of a PNG file, from its header; fails on anything else."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != PNG_SIGNATURE or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


class FirstCommand(unittest.TestCase):
    def setUp(self):
        self.private = tempfile.TemporaryDirectory(prefix="mogura-first-command-")
        self.addCleanup(self.private.cleanup)
        self.tree = os.path.join(self.private.name, "onsei-mogura")
        subprocess.run([os.path.join(options.source_dir, "tools", "clean-copy.sh"), self.tree], check=True)
        self.assertFalse(os.path.exists(os.path.join(self.tree, "build")), "the copy has a build folder")

    def log(self, name):
        log = open(os.path.join(options.artifacts, name), "w")
        self.addCleanup(log.close)
        return log

    def test_run_builds_and_starts_the_game_and_e_ends_it(self):
        with XSession(sound=True) as x:
            recording = x.record(os.path.join(self.private.name, "sound.raw"))
            recording.wait_until_steady()
            run = x.launch(["./run"], cwd=self.tree, stdout=self.log("first-run.log"), stderr=subprocess.STDOUT)
            window = x.wait_for_window(MAIN_TITLE, pid=run.pid, timeout=BUILD_AND_START_WITHIN, process=run)
            shown = recording.position()

            poll("the recording to catch up", lambda: recording.position() >= shown + FIRST_WORDS_WITHIN,
                 FIRST_WORDS_WITHIN + 10)
            onset = recording.speech_onset(shown - 0.5, shown + FIRST_WORDS_WITHIN)
            self.assertIsNotNone(onset, f"no words heard within {FIRST_WORDS_WITHIN} s of the main window")
            print(f"first words heard {onset - shown:+.2f} s from the main window", flush=True)

            x.press_keys(window, "e")
            try:
                status = run.wait(GOODBYE_EXIT_WITHIN)
            except subprocess.TimeoutExpired:
                self.fail(f"still running {GOODBYE_EXIT_WITHIN} s after 'e'")
            self.assertEqual(status, 0)

        # The ready speech came with the first build: a player's first sentences need no synthesizer.
        speech = os.path.join(self.tree, "build", "src", "share", "onsei-mogura", "speech")
        self.assertTrue(os.path.isfile(os.path.join(speech, "identity")), "./run built no ready speech")

        # Nothing changed, so nothing is built again.
        again = subprocess.run([os.path.join(self.tree, "tools", "setup.sh"), "run"], cwd=self.tree,
                               capture_output=True, text=True, timeout=600)
        self.assertEqual(again.returncode, 0, again.stderr)
        for work in ("Building CXX", "Linking CXX", "Synthesizing"):
            self.assertNotIn(work, again.stdout, f"a second ./run did build: {work}")

        picture = os.path.join(options.artifacts, "first-command-main-screen.png")
        if os.path.exists(picture):
            os.remove(picture)
        env = dict(os.environ, MOGURA_SETTLE="1")
        shot = subprocess.run([os.path.join(self.tree, "tools", "screenshot.sh"), picture], cwd=self.tree,
                              env=env, capture_output=True, text=True, timeout=300)
        self.assertEqual(shot.returncode, 0, shot.stderr)
        self.assertEqual(png_size(picture), (733, 514))


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--artifacts", default=os.getcwd())
    options, rest = parser.parse_known_args()
    os.makedirs(options.artifacts, exist_ok=True)
    started = time.monotonic()
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    print(f"first command test: {time.monotonic() - started:.0f} s", flush=True)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
