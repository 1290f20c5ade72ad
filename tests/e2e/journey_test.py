#!/usr/bin/python3
"""The whole journey of a new player with the installed game, on a real X server with real key
events and a real sound server that is recorded: the menu is heard, the help is heard and closed,
a whole game is played (by ear: each key after its prompt has sounded), the result is heard and
kept on the screen and in data2.txt, the table is cleared, and the goodbye ends the program.

Once in the kana set through a kana keyboard layout, all keys right; once in the alphabet set with
one wrong key and one unanswered turn.

usage: journey_test.py --program PATH [--artifacts DIR] [WholeJourney.test_...]

Each journey runs in a process of its own: the accessibility library stays bound to the first
desktop's bus. Without a test name, the journeys run one after the other, each in a child process.
"""

import datetime
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, parse_test_options, poll  # noqa: E402
from game_screens import (CLEAR_TITLE, EMPTY_MARK, GOODBYE_TITLE, HELP_TITLE,  # noqa: E402
                          KANA_CAPTION, MAIN_TITLE, GameScreen, MainScreen, Screen, copy_program,
                          counter_value, key_for, play_game, wrong_key_for)

EMPTY_RECORD = '" -"," -"," -"\r\n'.encode("cp932")
EMPTY_FILE = EMPTY_RECORD * 11
HEARD_WITHIN = 1.0           # from the main window appearing to the menu on the recording
# The help is long and its sentences may still be in synthesis on a busy machine: heard, but later.
HELP_HEARD_WITHIN = 3.0
SWITCH_PAUSE = 3.0
ANSWER_WAIT = 30.0
GOODBYE_EXIT_WITHIN = 2.0

options = None


def record_bytes(row):
    return ('"%s","%s","%s"\r\n' % row).encode("cp932")


def date_text(day):
    return f"{day.year}年{day.month}月{day.day}日"


class Journey:
    """One player's way through the game, with what was checked, for the report."""

    menu_heard_within = HEARD_WITHIN

    def __init__(self, test, x, recording, program, data_file=None):
        self.test, self.x, self.recording, self.program = test, x, recording, program
        self.data_file = data_file or os.path.join(os.path.dirname(program), "data2.txt")
        self.checked = []
        self.process = None
        self.main = None

    def note(self, what):
        self.checked.append(what)

    def file_bytes(self):
        with open(self.data_file, "rb") as f:
            return f.read()

    def wait_for_file(self, expected, what):
        try:
            poll(what, lambda: self.file_bytes() == expected, 5)
        except Exception:
            self.test.assertEqual(self.file_bytes(), expected, what)

    def heard_after(self, window_position, what, within):
        """Speech starts within `within` s of a window's appearing (at window_position)."""
        rec = self.recording
        poll("the recording to catch up", lambda: rec.position() >= window_position + within, within + 5)
        onset = rec.speech_onset(window_position - 0.5, window_position + within)
        self.test.assertIsNotNone(onset, f"{what}: nothing heard within {within} s")
        self.note(f"{what} heard {onset - window_position:+.2f} s from its window")
        return onset

    def wait_for_silence(self, start, seconds, timeout):
        rec = self.recording
        return poll("a silence", lambda: rec.silence_after(start, seconds), timeout, 0.1)

    # --- the steps ---------------------------------------------------------------------------

    def start(self, log):
        rec = self.recording
        launched = rec.position()
        self.process = self.x.launch([self.program], stdout=log, stderr=subprocess.STDOUT)
        self.x.wait_for_window(MAIN_TITLE, pid=self.process.pid, process=self.process)
        window = rec.position()
        self.main = MainScreen(self.x, self.process.pid, process=self.process)
        onset = self.heard_after(window, "menu", self.menu_heard_within)
        self.test.assertGreaterEqual(onset, launched)
        self.wait_for_file(EMPTY_FILE, "a fresh data2.txt of 11 empty records")
        # A new player listens to the whole menu first.
        self.wait_for_silence(onset, 1.0, 60)

    def help(self):
        self.main.press("h")
        self.x.wait_for_window(HELP_TITLE, pid=self.process.pid)
        window = self.recording.position()
        screen = Screen(self.x, self.process.pid, HELP_TITLE)
        onset = self.heard_after(window, "help", HELP_HEARD_WITHIN)
        poll("a little of the help", lambda: self.recording.position() >= onset + 2, 5)
        self.test.assertGreater(self.recording.speech_seconds(onset, onset + 2), 1.0,
                                "the help is read on")
        screen.press("space")
        screen.wait_until_closed(2)
        self.note("help closed by space")

    def switch_to_kana(self):
        self.main.press("0")
        self.main.wait_for_caption(KANA_CAPTION)
        time.sleep(SWITCH_PAUSE + 0.4)
        self.x.set_keyboard_layout("jp", "kana")
        self.note("'0' switched to the kana set; kana layout on")

    def play(self, choose_key):
        started = time.monotonic()
        self.main.press("space")
        game = GameScreen(self.x, self.process.pid)
        turns = play_game(game, choose_key, started, before_key=self.listen_to_prompt)
        final = game.counters()
        last_key = self.recording.position_at(max(t.pressed for t in turns if t.pressed))
        game.wait_until_closed(20)
        closed = self.recording.position_at(time.monotonic())

        # The result: after the last mark and its 1 s pause, while the window stays 5 s.
        # The announcement is made for this game (its score): synthesis delays its start a little.
        onset = self.recording.speech_onset(last_key + 0.9, closed)
        self.test.assertIsNotNone(onset, "the end announcement was not heard")
        self.test.assertGreater(self.recording.speech_seconds(onset, closed), 1.0)
        self.test.assertTrue(2.5 <= closed - onset <= 7.0, f"window closed {closed - onset:.1f} s after it")
        self.note(f"end announcement heard {onset - last_key:.2f} s after the last key; "
                  f"window closed {closed - onset:.1f} s later")
        return turns, final

    def listen_to_prompt(self, turn):
        """Waits, as a player does, until the prompt has sounded (at most a few seconds)."""
        rec = self.recording
        since = rec.position_at(turn.not_yet_shown)
        turn.prompt_heard = poll(f"the prompt of turn {turn.number}",
                                 lambda: rec.speech_onset(since, rec.position()), 4, 0.02)
        poll("the prompt's end", lambda: rec.silence_after(turn.prompt_heard, 0.15), 5, 0.02)

    def check_new_row(self, final, finished):
        poll("the new row on the main screen", lambda: self.main.score_rows()[0][0] != EMPTY_MARK, 10)
        rows = self.main.score_rows()
        score, date, clock = rows[0]
        self.test.assertEqual(score, final["score"])
        self.test.assertEqual(date, date_text(finished.date()))
        self.test.assertRegex(clock, r"^[ 1-2]\d:\d\d:\d\d$")
        made = datetime.datetime.combine(finished.date(), datetime.time(*map(int, clock.split(":"))))
        self.test.assertLess(abs((made - finished).total_seconds()), 15, f"time {clock!r}")
        self.test.assertEqual(rows[1:], [(EMPTY_MARK,) * 3] * 9)
        # The file also holds the eleventh row, which is never shown: still empty.
        expected = b"".join(record_bytes(row) for row in rows + [(EMPTY_MARK,) * 3])
        self.wait_for_file(expected, "data2.txt holds the table on the screen")
        self.note(f"new row {rows[0]} on the screen and in data2.txt ({len(expected)} bytes)")

    def clear(self):
        self.main.press("c")
        screen = Screen(self.x, self.process.pid, CLEAR_TITLE)
        screen.wait_until_closed(6)
        self.wait_for_file(EMPTY_FILE, "data2.txt cleared to 11 empty records")
        poll("the empty table", lambda: self.main.score_rows()[0][0] == EMPTY_MARK, 5)
        self.test.assertEqual(self.main.score_rows(), [(EMPTY_MARK,) * 3] * 10)
        self.note("'c' cleared the table and data2.txt")

    def goodbye(self):
        pressed = time.monotonic()
        self.main.press("e")
        self.x.wait_for_window(GOODBYE_TITLE, pid=self.process.pid, timeout=GOODBYE_EXIT_WITHIN)
        shown = self.recording.position_at(time.monotonic())
        try:
            status = self.process.wait(max(0.01, pressed + GOODBYE_EXIT_WITHIN - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.test.fail(f"still running {GOODBYE_EXIT_WITHIN} s after 'e'")
        ended = time.monotonic()
        self.test.assertEqual(status, 0)
        gone = self.recording.position_at(ended)
        # The menu was cut when the goodbye screen came: what sounds from then on is the goodbye.
        self.test.assertGreater(self.recording.speech_seconds(shown + 0.05, gone), 0.2,
                                "the goodbye was not heard")
        self.note(f"'e' said goodbye; exit status 0 after {ended - pressed:.2f} s")


class WholeJourney(unittest.TestCase):
    def program_to_play(self, folder):
        """A copy of the program in folder: its high-score file, beside it, is its own."""
        return copy_program(options.program, folder)

    def new_journey(self, x, recording, program):
        return Journey(self, x, recording, program)

    def run_journey(self, name, kana, choose_key):
        private = tempfile.TemporaryDirectory(prefix=f"mogura-journey-{name}-")
        self.addCleanup(private.cleanup)
        program = self.program_to_play(private.name)
        began = time.monotonic()
        with XSession(accessibility=True, sound=True) as x:
            recording = x.record(os.path.join(private.name, "sound.raw"))
            recording.wait_until_steady()
            log = open(os.path.join(options.artifacts, f"journey-{name}-program.log"), "w")
            self.addCleanup(log.close)
            journey = self.new_journey(x, recording, program)
            journey.start(log)
            journey.help()
            if kana:
                journey.switch_to_kana()
            turns, final = journey.play(choose_key)
            finished = datetime.datetime.now()
            if kana:
                x.set_keyboard_layout("us")  # kana input mode off again for the commands
            journey.check_new_row(final, finished)
            journey.clear()
            journey.goodbye()
        print(f"\njourney '{name}': {time.monotonic() - began:.1f} s; "
              f"characters {' '.join(t.character for t in turns)}; counters {final}", flush=True)
        for line in journey.checked:
            print(f"  - {line}", flush=True)
        return turns, final

    def check_turn(self, turn, next_turn):
        """Right keys add 10 and a deduction of whole seconds never below 0; a wrong key adds a
        deduction of 2; an unanswered turn changes nothing and lasts the 30 s answer wait."""
        before = {k: counter_value(v) for k, v in turn.counters_before.items()}
        if turn.key is None:
            self.assertEqual(next_turn.counters_before, turn.counters_before)
            lasted = next_turn.shown - turn.shown
            self.assertTrue(ANSWER_WAIT - 0.2 <= lasted <= ANSWER_WAIT + 6, f"lasted {lasted:.1f} s")
            return
        after = {k: counter_value(v) for k, v in turn.counters_after.items()}
        self.assertEqual(after["score"], after["correct"] - after["deduction"])
        if turn.key == key_for(turn.character) or turn.key == key_for(turn.character, capital=True):
            self.assertIsNotNone(turn.prompt_heard, "the prompt was not heard")
            self.assertEqual(after["correct"], before["correct"] + 10)
            # Delays count in whole seconds from the start of speaking at the earliest.
            longest = int(turn.counters_seen - turn.not_yet_shown) + 1
            self.assertTrue(0 <= after["deduction"] - before["deduction"] <= longest,
                            f"deduction {before['deduction']} -> {after['deduction']}")
        else:
            self.assertEqual(after["correct"], before["correct"])
            self.assertEqual(after["deduction"], before["deduction"] + 2)

    def check_turns(self, turns):
        self.assertEqual(len({t.character for t in turns}), 10, "ten different characters")
        self.assertEqual(turns[0].counters_before, {"correct": "", "deduction": "", "score": ""})
        for turn, next_turn in zip(turns, turns[1:] + [None]):
            with self.subTest(turn=turn.number, character=turn.character, key=turn.key):
                self.check_turn(turn, next_turn)

    def test_kana_set_all_right_with_kana_keys(self):
        turns, final = self.run_journey("kana", True, lambda turn: key_for(turn.character))
        self.check_turns(turns)
        for turn in turns:
            self.assertTrue("ｰ" <= turn.character <= "ﾟ", turn.character)
        self.assertEqual(counter_value(final["correct"]), 100)
        self.assertEqual(counter_value(final["score"]), 100 - counter_value(final["deduction"]))

    def test_alphabet_set_with_a_wrong_key_and_an_unanswered_turn(self):
        # Turn 1 wrong, turn 2 unanswered; the right keys alternate small and capital letters.
        def choose(turn):
            if turn.number == 1:
                return wrong_key_for(turn.character)
            if turn.number == 2:
                return None
            return key_for(turn.character, capital=turn.number % 2 == 1)
        turns, final = self.run_journey("alphabet", False, choose)
        self.check_turns(turns)
        for turn in turns:
            self.assertTrue("A" <= turn.character <= "Z", turn.character)
        # Only a wrong key so far: the right-points counter was never set; the score is negative.
        self.assertEqual(turns[0].counters_after, {"correct": "", "deduction": "2", "score": "-2"})
        self.assertEqual(counter_value(final["correct"]), 80)
        self.assertGreaterEqual(counter_value(final["deduction"]), 2)
        self.assertEqual(counter_value(final["score"]), 80 - counter_value(final["deduction"]))
        self.assertTrue(re.fullmatch(r"-?\d+", final["score"]))


def main():
    global options
    options, rest = parse_test_options()
    if rest:
        unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
    names = unittest.TestLoader().getTestCaseNames(WholeJourney)
    failed = [name for name in names
              if subprocess.run([sys.executable, os.path.abspath(__file__), "--program", options.program,
                                 "--artifacts", options.artifacts, f"WholeJourney.{name}"]).returncode]
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
