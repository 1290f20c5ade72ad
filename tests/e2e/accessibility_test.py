#!/usr/bin/python3
"""The game's windows as a screen reader explores them, read over AT-SPI with nothing forcing Qt's
accessibility bridge on: nothing on any screen is an editable text, what a player cannot see is no
object, separators are drawn rather than objects, the big character says what it is, each
counter is one object named by its caption and value, and the report's and the lesson window's whole
texts are one label each (the lesson's follows the keys explored).

usage: accessibility_test.py --program PATH [--artifacts DIR]
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from game_screens import (COUNTERS_AT, DRAWN_CHARACTER_AT, GAME_TITLE, LESSON_TITLE, MAIN_TITLE,  # noqa: E402
                          REPORT_TITLE, STATUS_AT, GameScreen, MainScreen, Screen, copy_program, key_for,
                          record_bytes, EMPTY_MARK)
from xsession import HarnessError, XSession, parse_test_options, poll  # noqa: E402

options = None

EMPTY_FILE = record_bytes([(EMPTY_MARK,) * 3] * 11)


def objects_of(window):
    """[(role name, name, description, editable, (x, y, width, height))] of every object below the
    window, read afresh."""
    import pyatspi
    return [(o.getRoleName(), o.name, o.description, o.getState().contains(pyatspi.STATE_EDITABLE), box)
            for o, box in XSession.accessible_objects(window)]


class AccessibilityTree(unittest.TestCase):
    def assert_tidy(self, x, screen, title):
        """No editable text, nothing outside the window, no object without a name."""
        objects = objects_of(screen.accessible)
        self.assertTrue(objects, f"'{title}' shows no objects")
        left, top, width, height = x.window_geometry(screen.window)
        for role, name, _, editable, (x0, y0, w, h) in objects:
            self.assertFalse(editable, f"'{title}': {role} '{name}' is editable")
            self.assertNotIn(role, ("text", "entry", "password text", "separator"), f"'{title}': a {role}")
            self.assertTrue(name, f"'{title}': a {role} without a name at {(x0, y0)}")
            self.assertTrue(left <= x0 and y0 + h <= top + height + 1,
                            f"'{title}': {role} '{name}' at {(x0, y0, w, h)} lies outside the window")
        return objects

    def test_each_screen_shows_a_screen_reader_only_what_a_player_sees(self):
        private = tempfile.TemporaryDirectory(prefix="mogura-accessibility-")
        self.addCleanup(private.cleanup)
        program = copy_program(options.program, private.name)
        # A table that is there already: the status line has nothing to say.
        with open(os.path.join(os.path.dirname(program), "data2.txt"), "wb") as f:
            f.write(EMPTY_FILE)
        with XSession(accessibility=True, force_qt_accessibility=False) as x:
            log = open(os.path.join(options.artifacts, "accessibility-program.log"), "w")
            self.addCleanup(log.close)
            game = x.launch([program], env={"LANG": "C.UTF-8"}, stdout=log, stderr=subprocess.STDOUT)
            x.wait_for_window(MAIN_TITLE, pid=game.pid, process=game)
            main = MainScreen(x, game.pid, process=game)
            poll("the main screen's labels", lambda: len(main.labels()) > 40, 10)
            objects = self.assert_tidy(x, main, MAIN_TITLE)
            print(f"main screen: {len(objects)} objects, roles {sorted({o[0] for o in objects})}", flush=True)
            self.assertEqual(main.status(), "", "an empty status line is no object")
            self.assertEqual(len([o for o in objects if o[1] == EMPTY_MARK]), 30,
                             "ten rows of three empty cells: the eleventh row is no object")

            main.press("space")
            x.wait_for_window(GAME_TITLE, pid=game.pid, process=game)
            screen = GameScreen(x, game.pid)
            names = {counter: screen.text_at(place) for counter, place in COUNTERS_AT.items()}
            self.assertEqual(names, {"correct": "正解点", "deduction": "減点", "score": "得点"},
                             "a counter without a value is named by its caption alone")
            # The big label's caption is "A" until the first draw, and A may be the letter drawn (one
            # game in 26): a label that still says "A" after the wait is taken as A drawn. A game that
            # drew nothing is still caught below, since its key would not count ten points.
            try:
                poll("a character drawn", lambda: screen.text_at(DRAWN_CHARACTER_AT) != "A" or None, 15)
            except HarnessError:
                print("the label still says A: taken as A drawn", flush=True)
            objects = self.assert_tidy(x, screen, GAME_TITLE)
            big = [o for o in objects if o[1] == screen.text_at(DRAWN_CHARACTER_AT)]
            self.assertEqual([o[2] for o in big], ["押すキーの文字"], "the big character says what it is")
            character = screen.drawn_character()
            screen.press(key_for(character))
            counted = poll("the counters to change", lambda: screen.text_at(COUNTERS_AT["correct"]) != "正解点"
                           and screen.text_at(COUNTERS_AT["correct"]), 10)
            self.assertEqual(counted, "正解点 10")
            self.assertRegex(screen.text_at(COUNTERS_AT["score"]), r"^得点 (10|9|8)$")
            self.assertRegex(screen.text_at(COUNTERS_AT["deduction"]), r"^減点 [0-2]$")
            print(f"drawn {character}; counters {counted!r}", flush=True)
            x.close_window(screen.window)
            screen.wait_until_closed(10)

            # The report of that game (its one judged turn): its whole text is one label.
            main.press("s")
            report = Screen(x, game.pid, REPORT_TITLE, process=game)
            text = poll("the report's text", lambda: next(
                (t for t in report.labels().values() if "アルファベットの成績です。" in t), None), 10)
            objects = self.assert_tidy(x, report, REPORT_TITLE)
            self.assertEqual(sorted(o[1] for o in objects), sorted([text, "ＯＫ"]), "the report and its ＯＫ")
            # The weak characters (none), the heading, the lessons and the keys; the fast ones only when
            # the key came after the prompt's end (a key while it sounds counts in no reaction-time mean).
            lines = text.split("\n")
            self.assertGreaterEqual(len(lines), 3, text)
            self.assertTrue(lines[-1].startswith("練習は、Ｐ。"), text)
            report.press("space")
            report.wait_until_closed(10)

            # The lesson window: its whole text is one label, which follows the lesson as it goes.
            main.press("f")
            lesson = Screen(x, game.pid, LESSON_TITLE, process=game)
            opening = poll("the lesson's opening", lambda: next(
                (t for t in lesson.labels().values() if t.startswith("レッスン 1。")), None), 10)
            objects = self.assert_tidy(x, lesson, LESSON_TITLE)
            self.assertEqual([o[1] for o in objects], [opening], "the lesson window's text is one label")
            self.assertTrue(opening.endswith("ほかの キーを 押すと、その キーの 場所を 言います。"), opening)
            lesson.press("d")
            explored = "デンマーク Ｄ。左手 中指の、ホームの段です。"
            poll("the explored key's place", lambda: [o[1] for o in objects_of(lesson.accessible)] == [explored], 10)
            self.assert_tidy(x, lesson, LESSON_TITLE)
            lesson.press("Escape")
            lesson.wait_until_closed(10)


def main():
    global options
    options, rest = parse_test_options()
    os.makedirs(options.artifacts, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
