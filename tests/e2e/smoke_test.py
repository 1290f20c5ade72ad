#!/usr/bin/python3
"""The built game on a real X server (Xvfb): its main window appears as the player sees it, and the
desktop's close button ends the program cleanly.

usage: smoke_test.py --program PATH [--artifacts DIR]
"""

import argparse
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession  # noqa: E402

TITLE = "音声もぐらたたきゲーム"
WINDOW_SIZE = (733, 514)          # 10995 x 7710 twips at 15 twips per pixel
BACKGROUND = (0x40, 0x40, 0x40)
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

            shot = x.capture(window)
            x.screenshot(os.path.join(options.artifacts, "smoke-main-window.png"), window)
            self.assertEqual((shot.width, shot.height), WINDOW_SIZE)
            # Xvfb's own background is black: a window that never painted shows no grey at all.
            self.assertGreater(shot.share_of(BACKGROUND), 0.5,
                               f"window not painted; colours: {len(shot.colour_counts())}")

            x.close_window(window)
            try:
                status = game.wait(SECONDS_TO_END_AFTER_CLOSE)
            except subprocess.TimeoutExpired:
                self.fail(f"still running {SECONDS_TO_END_AFTER_CLOSE} s after the window was closed")
            self.assertEqual(status, 0)


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", default=os.getcwd())
    options, rest = parser.parse_known_args()
    os.makedirs(options.artifacts, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
