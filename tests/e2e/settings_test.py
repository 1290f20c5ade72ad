#!/usr/bin/python3
"""The settings window on a real X server with real keys and recorded speech: "o" opens "設定", whose
label reads the speech speed; each right arrow raises it a step and the new value is heard; space
closes the window; the settings file holds the new speed, and the next start of the program speaks
at it (the settings window's opening, timed as it sounds, is about a third shorter at 1.5). With a copy
of the system's voice in the player's voices folder, the window offers two voices; the second is heard
when chosen and kept in the settings file.

usage: settings_test.py --program PATH [--artifacts DIR] [TEST]  (one test per run: pyatspi serves one desktop)
"""

import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, parse_test_options, poll  # noqa: E402
from game_screens import MAIN_TITLE, Screen, copy_program  # noqa: E402
from fault_tools import VOICE, require_speech  # noqa: E402

SETTINGS_TITLE = "設定"
STEPS = 5
# The opening lasts about six seconds at the usual speed; the pauses between its sentences are short.
OPENING_SECONDS = 14
QUIET_AFTER = 1.2
options = None


class SettingsOnARealDesktop(unittest.TestCase):
    def setUp(self):
        self.private = tempfile.TemporaryDirectory(prefix="mogura-settings-test-")
        self.addCleanup(self.private.cleanup)
        self.program = copy_program(options.program, self.private.name)

    def start(self, x, name):
        log = open(os.path.join(options.artifacts, f"settings-test-{name}.log"), "w")
        self.addCleanup(log.close)
        game = x.launch([self.program, "--lead-in", "off"], stdout=log, stderr=subprocess.STDOUT)
        return game, Screen(x, game.pid, MAIN_TITLE, process=game)

    def open_settings(self, x, game, main, recording):
        """Presses "o"; returns the window and how long its opening sounded, from its first sound to
        its last."""
        main.press("o")
        settings = Screen(x, game.pid, SETTINGS_TITLE, process=game)
        opened = recording.position_at(time.monotonic())
        onset = poll("the settings window's opening", lambda: recording.speech_onset(opened, recording.position()),
                     20, 0.05)
        # Its end: the first silence longer than any pause between its sentences.
        end = poll("the opening to be over", lambda: recording.silence_after(onset + 0.5, QUIET_AFTER),
                   OPENING_SECONDS + 10, 0.1)
        return settings, end - onset

    @staticmethod
    def focused(settings, caption="読み上げの速さ"):
        return poll(f"the label of {caption}", lambda: next(
            (t for t in settings.labels().values() if t.startswith(f"{caption}: ")), None), 10)

    @staticmethod
    def saved_settings(x):
        config = configparser.ConfigParser()
        config.read(os.path.join(x.runtime_dir, "config", "onsei-mogura", "onsei-mogura.conf"), encoding="utf-8")
        return config

    def test_speed_raised_heard_at_each_step_kept_and_spoken_at_the_next_start(self):
        with XSession(accessibility=True, sound=True) as x:
            recording = x.record(os.path.join(self.private.name, "sound.raw"))
            recording.wait_until_steady()
            game, main = self.start(x, "first")
            settings, usual = self.open_settings(x, game, main, recording)
            self.assertEqual(self.focused(settings), "読み上げの速さ: 1.0")
            print(f"\nthe opening sounded {usual:.2f} s at speed 1.0", flush=True)

            for step in range(1, STEPS + 1):
                pressed = recording.position_at(time.monotonic())
                settings.press("Right")
                poll(f"the speed {1 + step / 10:.1f} to be said",
                     lambda: recording.speech_onset(pressed, recording.position()), 10, 0.05)
                poll(f"the label to show {1 + step / 10:.1f}",
                     lambda: self.focused(settings) == f"読み上げの速さ: {1 + step / 10:.1f}", 5)
                time.sleep(1.5)
            settings.press("space")
            settings.wait_until_closed(5)

            self.assertEqual(self.saved_settings(x).get("General", "speed"), "1.5")

            x.close_window(main.window)
            self.assertEqual(game.wait(30), 0)

            game, main = self.start(x, "second")
            settings, faster = self.open_settings(x, game, main, recording)
            self.assertEqual(self.focused(settings), "読み上げの速さ: 1.5")
            print(f"the opening sounded {faster:.2f} s at speed 1.5 ({faster / usual:.2f} of the usual)", flush=True)
            self.assertLess(faster / usual, 0.8)
            self.assertGreater(faster / usual, 0.5)
            settings.press("space")
            settings.wait_until_closed(5)
            x.close_window(main.window)
            self.assertEqual(game.wait(30), 0)

    def test_a_copy_of_the_voice_in_the_players_folder_is_offered_heard_and_kept(self):
        require_speech(self)
        with XSession(accessibility=True, sound=True) as x:
            voices = os.path.join(x.data_home, "onsei-mogura", "voices")
            os.makedirs(voices)
            mine = shutil.copy(VOICE, os.path.join(voices, "mine.htsvoice"))
            recording = x.record(os.path.join(self.private.name, "sound.raw"))
            recording.wait_until_steady()
            game, main = self.start(x, "voice")
            settings, _ = self.open_settings(x, game, main, recording)
            settings.press("Down", "Down")
            poll("the voice to have the focus",
                 lambda: self.focused(settings, "声") == f"声: 声 1 ({os.path.basename(VOICE)})", 10)
            time.sleep(1.5)  # the first voice's sentence said

            pressed = recording.position_at(time.monotonic())
            settings.press("Right")
            poll("the second voice to be shown", lambda: self.focused(settings, "声") == "声: 声 2 (mine.htsvoice)", 10)
            # Nothing of it is in the ready speech: the synthesizer makes it with the copied voice.
            poll("the second voice to be heard", lambda: recording.speech_onset(pressed, recording.position()), 30, 0.05)
            settings.press("space")
            settings.wait_until_closed(5)

            self.assertEqual(self.saved_settings(x).get("General", "voice"), mine)
            x.close_window(main.window)
            self.assertEqual(game.wait(30), 0)


def main():
    global options
    options, rest = parse_test_options()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
