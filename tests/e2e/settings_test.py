#!/usr/bin/python3
"""The settings window on a real X server with real keys and recorded speech: "o" opens "設定", whose
label reads the speech speed; each right arrow raises it a step and the new value is heard; space
closes the window; the settings file holds the new speed, and the next start of the program speaks
at it (the settings window's opening, timed as it sounds, is about a third shorter at 1.5). With a copy
of the system's voice in the player's voices folder, the window offers two voices; the second is heard
when chosen and kept in the settings file. The volume stepped down to its quietest (10) is still
heard, with its peaks no quieter than about -40 dBFS, and so again at the next start; a step below it
is refused with "ここまでです。".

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
# The quietest volume is 27 dB under full: its speech is found by a lower level than the harness's
# usual one, far above a silent sink's zeros.
QUIET_SPEECH_DBFS = -65.0
QUIETEST_PEAK_DBFS = -41.0
options = None


def peak_dbfs(recording, start, end):
    """The loudest sample between two places of the recording, in dBFS."""
    import array
    import math
    with open(recording.path, "rb") as f:
        f.seek(int(start * recording.RATE) * 2)
        samples = array.array("h")
        samples.frombytes(f.read(int((end - start) * recording.RATE) * 2 // 2 * 2))
    peak = max((abs(s) for s in samples), default=0)
    return 20 * math.log10(peak / 32768) if peak else -150.0


def quiet_speech_between(recording, start, end):
    """How long anything louder than QUIET_SPEECH_DBFS sounded between two places."""
    levels = recording.levels()
    first, last = int(start / recording.FRAME_SECONDS), min(len(levels), int(end / recording.FRAME_SECONDS))
    return sum(1 for level in levels[first:last] if level > QUIET_SPEECH_DBFS) * recording.FRAME_SECONDS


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

    def test_the_quietest_volume_is_heard_and_again_after_a_restart(self):
        with XSession(accessibility=True, sound=True) as x:
            recording = x.record(os.path.join(self.private.name, "sound.raw"))
            recording.wait_until_steady()
            game, main = self.start(x, "volume-first")
            settings, _ = self.open_settings(x, game, main, recording)
            settings.press("Down")
            poll("the volume to be focused", lambda: self.focused(settings, "音量") == "音量: 100", 10)
            for volume in range(90, 0, -10):
                settings.press("Left")
                poll(f"the label to show {volume}", lambda: self.focused(settings, "音量") == f"音量: {volume}", 10)
                time.sleep(0.8)
            # Said at the quietest step, as it is heard from now on.
            time.sleep(QUIET_AFTER + 3)
            said = recording.position_at(time.monotonic())
            settings.press("Left")  # one step too far: "ここまでです。音量、10。"
            time.sleep(6)
            end = recording.position()
            heard, peak = quiet_speech_between(recording, said, end), peak_dbfs(recording, said, end)
            print(f"\nat volume 10: {heard:.2f} s heard, peak {peak:.1f} dBFS", flush=True)
            self.assertGreater(heard, 0.5, "the quietest step is silent")
            self.assertGreater(peak, QUIETEST_PEAK_DBFS)
            self.assertEqual(self.focused(settings, "音量"), "音量: 10", "a step below the quietest")
            settings.press("Escape")
            settings.wait_until_closed(5)
            self.assertEqual(self.saved_settings(x).get("General", "volume"), "10")
            x.close_window(main.window)
            self.assertEqual(game.wait(30), 0)

            # The next start speaks at it: its menu is heard.
            started = recording.position_at(time.monotonic())
            game, main = self.start(x, "volume-second")
            time.sleep(6)
            end = recording.position()
            heard, peak = quiet_speech_between(recording, started, end), peak_dbfs(recording, started, end)
            print(f"after a restart: {heard:.2f} s of the menu heard, peak {peak:.1f} dBFS", flush=True)
            self.assertGreater(heard, 1.0)
            self.assertGreater(peak, QUIETEST_PEAK_DBFS)
            self.assertLess(peak, -25.0, "the menu is not at the quietest volume")
            x.close_window(main.window)
            self.assertEqual(game.wait(30), 0)


def main():
    global options
    options, rest = parse_test_options()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
