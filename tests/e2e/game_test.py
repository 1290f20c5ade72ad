#!/usr/bin/python3
"""The built game on a real X server with real key events: the main screen as drawn, the switch of
the character set with the digit key and with the kana key ﾜ, and a whole game in the kana set
played through a kana keyboard layout, reading each drawn character over the accessibility bus.

usage: game_test.py --program PATH [--artifacts DIR]
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, parse_test_options, poll  # noqa: E402
from game_screens import (ALPHABET_CAPTION, KANA_CAPTION, ROMAJI_CAPTION, EMPTY_MARK, GameScreen,  # noqa: E402
                          MainScreen, copy_program, counter_value, key_for, play_game,
                          wrong_key_for)

BACKGROUND = (0x40, 0x40, 0x40)
BLACK, WHITE, YELLOW = (0, 0, 0), (0xFF, 0xFF, 0xFF), (0xFF, 0xFF, 0x00)
# The bordered labels: (x, y, width, height) inside the window and their text colour.
BOXES = {
    "アルファベット": ((8, 8, 227, 38), YELLOW),
    "ゲームの説明 (Ｈ)": ((295, 11, 241, 29), WHITE),
    "開 始 (Space)": ((96, 62, 261, 38), WHITE),
    "終 了 (E)": ((414, 62, 171, 38), WHITE),
    "ハイスコアのクリア(C)": ((205, 448, 263, 28), WHITE),
}
LINE_ROWS, LINE_FROM, LINE_TO = (111, 112), 19, 612  # the white line under the commands
SECONDS_TO_PAINT = 10
SWITCH_PAUSE = 3.0       # after a switch the main screen ignores commands this long
WRONG_TURN = 3

options = None


def pixel(picture, x, y):
    i = 3 * (y * picture.width + x)
    return tuple(picture.rgb[i:i + 3])


class KanaGameOnARealDesktop(unittest.TestCase):
    def test_main_screen_switch_and_a_whole_kana_game_with_kana_keys(self):
        private = tempfile.TemporaryDirectory(prefix="mogura-game-test-")
        self.addCleanup(private.cleanup)
        program = copy_program(options.program, private.name)
        with XSession(accessibility=True, sound=True) as x:
            log = open(os.path.join(options.artifacts, "game-test-program.log"), "w")
            self.addCleanup(log.close)
            game = x.launch([program], stdout=log, stderr=subprocess.STDOUT)
            main = MainScreen(x, game.pid, process=game)

            self.check_layout(x, main)
            self.switch_sets(x, main)

            started = time.monotonic()
            main.press("space")
            screen = GameScreen(x, game.pid)
            turns = play_game(screen, lambda turn: wrong_key_for(turn.character)
                              if turn.number == WRONG_TURN else key_for(turn.character), started)
            final = screen.counters()
            self.check_turns(turns, final)
            screen.wait_until_closed(20)

            # The result took rank 1 on the main screen.
            poll("the new row", lambda: main.score_rows()[0][0] != EMPTY_MARK, 10)
            self.assertEqual(main.score_rows()[0][0], final["score"])

            x.close_window(main.window)
            self.assertEqual(game.wait(10), 0)

    def check_layout(self, x, main):
        def painted():
            shot = x.capture(main.window)
            return shot if 0.5 < shot.share_of(BACKGROUND) < 0.99 else None
        try:
            shot = poll("the main window to be painted", painted, SECONDS_TO_PAINT, 0.2)
        finally:
            x.screenshot(os.path.join(options.artifacts, "game-test-main-window.png"), main.window)
        self.assertEqual(max(shot.colour_counts().items(), key=lambda item: item[1])[0], BACKGROUND)
        for caption, ((left, top, width, height), text_colour) in BOXES.items():
            with self.subTest(box=caption):
                middle_x, middle_y = left + width // 2, top + height // 2
                # The border is the outermost pixel of the box on each side; outside is background.
                for outside, edge in (((left - 1, middle_y), (left, middle_y)),
                                      ((left + width, middle_y), (left + width - 1, middle_y)),
                                      ((middle_x, top - 1), (middle_x, top)),
                                      ((middle_x, top + height), (middle_x, top + height - 1))):
                    self.assertEqual(pixel(shot, *outside), BACKGROUND, f"outside at {outside}")
                    self.assertNotEqual(pixel(shot, *edge), BACKGROUND, f"border at {edge}")
                inside = [pixel(shot, px, py) for py in range(top + 2, top + height - 2)
                          for px in range(left + 2, left + width - 2)]
                self.assertGreater(inside.count(BLACK) / len(inside), 0.5, "a black box")
                self.assertGreater(inside.count(text_colour), 20, "text in its colour")
        for row in LINE_ROWS:
            for column in (LINE_FROM, 300, LINE_TO):
                self.assertEqual(pixel(shot, column, row), WHITE, f"line at {column},{row}")
        for column, row in ((LINE_FROM - 1, LINE_ROWS[0]), (LINE_TO + 1, LINE_ROWS[0]),
                            (300, LINE_ROWS[0] - 1), (300, LINE_ROWS[-1] + 1)):
            self.assertEqual(pixel(shot, column, row), BACKGROUND, f"beside the line at {column},{row}")

    def switch_sets(self, x, main):
        """"0" on a Latin layout, then ﾜ three times round the sets on the kana layout: kana set in
        the end."""
        self.assertEqual(main.caption(), ALPHABET_CAPTION)
        main.press("0")
        main.wait_for_caption(KANA_CAPTION)
        time.sleep(SWITCH_PAUSE + 0.4)
        x.set_keyboard_layout("jp", "kana")
        for caption in (ROMAJI_CAPTION, ALPHABET_CAPTION, KANA_CAPTION):
            main.press(key_for("ﾜ"))
            main.wait_for_caption(caption)
            time.sleep(SWITCH_PAUSE + 0.4)

    def check_turns(self, turns, final):
        shown = [turn.character for turn in turns]
        self.assertEqual(len(set(shown)), 10, f"ten different characters: {shown}")
        for character in shown:
            self.assertTrue("ｰ" <= character <= "ﾟ", f"'{character}' is not a kana sign of the game")
        self.assertEqual(turns[0].counters_before, {"correct": "", "deduction": "", "score": ""},
                         "counters are empty until first set")
        for turn in turns:
            with self.subTest(turn=turn.number, character=turn.character, key=turn.key):
                before = {k: counter_value(v) for k, v in turn.counters_before.items()}
                after = {k: counter_value(v) for k, v in turn.counters_after.items()}
                self.assertEqual(after["score"], after["correct"] - after["deduction"])
                if turn.number == WRONG_TURN:
                    self.assertEqual(after["correct"], before["correct"])
                    self.assertEqual(after["deduction"], before["deduction"] + 2)
                else:
                    self.assertEqual(after["correct"], before["correct"] + 10)
                    # A key during the prompt counts from the start of speaking, in whole seconds;
                    # speaking started after the last read that did not show the character.
                    longest = int(turn.counters_seen - turn.not_yet_shown) + 1
                    self.assertGreaterEqual(after["deduction"], before["deduction"])
                    self.assertLessEqual(after["deduction"] - before["deduction"], longest)
        last = turns[-1].counters_after
        self.assertEqual(final, last, "the counters stay while the result is spoken")
        self.assertEqual(counter_value(final["correct"]), 90)
        self.assertGreaterEqual(counter_value(final["deduction"]), 2)
        print(f"kana game: {' '.join(shown)}; counters {final}", flush=True)


def main():
    global options
    options, rest = parse_test_options()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
