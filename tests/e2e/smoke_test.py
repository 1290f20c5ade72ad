#!/usr/bin/python3
"""The built game on a real X server (Xvfb): its main window appears as the player sees it, and the
desktop's close button ends the program cleanly.

usage: smoke_test.py --program PATH [--artifacts DIR]
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, parse_test_options, poll  # noqa: E402

TITLE = "音声もぐらたたきゲーム"
WINDOW_SIZE = (733, 514)          # 10995 x 7710 twips at 15 twips per pixel
BACKGROUND = (0x40, 0x40, 0x40)
SECONDS_TO_PAINT = 10
SECONDS_TO_END_AFTER_CLOSE = 10   # the goodbye is about a second of speech

options = None


class MainWindowOnARealDesktop(unittest.TestCase):
    def test_shows_the_main_window_and_ends_when_it_is_closed(self):
        with XSession() as x:
            log = open(os.path.join(options.artifacts, "smoke-program.log"), "w")
            self.addCleanup(log.close)
            game = x.launch([options.program], stdout=log, stderr=subprocess.STDOUT)

            window = x.wait_for_window(TITLE, pid=game.pid, process=game)
            _, _, width, height = x.window_geometry(window)
            self.assertEqual((width, height), WINDOW_SIZE)
            self.assertIsNotNone(x.window_property(window, "_NET_WM_ICON"),
                                 "the window has no icon of its own")

            # Xvfb's own background is black: a window that never painted shows no grey at all, and
            # one that painted only its background shows nothing but grey.
            def painted():
                shot = x.capture(window)
                return shot if 0.5 < shot.share_of(BACKGROUND) < 0.99 else None
            try:
                shot = poll("the main window to be painted", painted, SECONDS_TO_PAINT, 0.2)
            finally:
                x.screenshot(os.path.join(options.artifacts, "smoke-main-window.png"), window)
            self.assertEqual((shot.width, shot.height), WINDOW_SIZE)

            x.close_window(window)
            try:
                status = game.wait(SECONDS_TO_END_AFTER_CLOSE)
            except subprocess.TimeoutExpired:
                self.fail(f"still running {SECONDS_TO_END_AFTER_CLOSE} s after the window was closed")
            self.assertEqual(status, 0)

    def test_a_screen_reader_finds_the_main_screen_its_labels_and_a_settings_problem(self):
        # Nothing asks for accessibility here: the game joins the accessibility bus by itself.
        with XSession(accessibility=True, force_qt_accessibility=False) as x:
            # A value written by hand in the settings file that the game cannot use.
            config = os.path.join(x.runtime_dir, "config", "onsei-mogura")
            os.makedirs(config)
            with open(os.path.join(config, "onsei-mogura.conf"), "w") as f:
                f.write("[General]\nspeed=fast\n")
            log_path = os.path.join(options.artifacts, "smoke-accessible-program.log")
            log = open(log_path, "w")
            self.addCleanup(log.close)
            game = x.launch([options.program], env={"LANG": "C.UTF-8", "LC_ALL": "", "LANGUAGE": ""},
                            stdout=log, stderr=subprocess.STDOUT)
            window = x.wait_for_window(TITLE, pid=game.pid, process=game)
            left, top, width, height = x.window_geometry(window)

            screen = x.accessible_window(game.pid, TITLE)
            labels = dict(poll("the main screen's labels", lambda: x.accessible_labels(screen), 10))
            for caption in ("アルファベット", "開 始 (Space)", "終 了 (E)"):
                self.assertIn(caption, labels)
                x0, y0, w, h = labels[caption]
                self.assertTrue(left <= x0 and x0 + w <= left + width
                                and top <= y0 and y0 + h <= top + height,
                                f"'{caption}' at {labels[caption]} is outside the window")

            # The settings problem is on the status line and on stderr; the game plays on.
            said = "speed: 'fast' is not a speed"
            status = poll("the status line", lambda: [text for text, _ in x.accessible_labels(screen)
                                                      if said in text], 10)
            self.assertIn("the default is used", status[0])
            with open(log_path) as f:
                self.assertIn(said, f.read())
            self.assertIsNone(game.poll())

def main():
    global options
    options, rest = parse_test_options()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
