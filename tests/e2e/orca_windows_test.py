#!/usr/bin/python3
"""The game's windows opened, used and closed with Orca running, as a blind player meets them.
Orca is started first, then the game; Orca's speech and the game's are recorded on two null sinks.

Each case runs in a process of its own (the accessibility library stays bound to the first
desktop's bus):
  OrcaWindows.test_twenty_openings_each_wait_for_orca
      the main window, the help and the report opened in turn: each waits for Orca before it
      speaks; how long the game's voice and Orca's overlapped at each opening is printed;
  OrcaWindows.test_space_in_the_main_screens_wait_starts_a_game
      space pressed 1 s into the main screen's wait for Orca, at start and coming back from a game,
      starts a game at once;
  OrcaWindows.test_the_close_button_closes_every_time
      the desktop's close button on the game (in its wait, a prompt, a mark and the result), the
      help and the report (in their wait and while they read) and the main window (in its first
      wait, and 1 s after coming back from the report): each window is gone at once; closing the
      main window shows the goodbye at once, says it once and the game ends with status 0.

The figures seen are printed and kept in the artifacts.

usage: orca_windows_test.py --program PATH [--artifacts DIR] [OrcaWindows.test_...]
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, parse_test_options, poll  # noqa: E402
from game_screens import (GAME_TITLE, GOODBYE_TITLE, HELP_TITLE, MAIN_TITLE, REPORT_TITLE,  # noqa: E402
                          GameScreen, copy_program, key_for)
from screen_reader import Orca  # noqa: E402

OPENINGS = 20
LONGEST_OVERLAP = 0.3
LEAD_IN = 3.5  # the default wait: Orca reads the main window's title for about 3 s
WINDOW_MARGIN = 0.2  # the game may start speaking just before its window is seen mapped
AFTER_CHANGE = 0.15  # the device's last block of the window left may sound this long
# What the sound server still holds of the window left: it enlarges its buffer when a busy machine
# lets it run dry, and a clear of the game's queue does not reach what it already holds.
TAIL = 0.8
CLOSES = 20
# Generous limits for a busy machine: none of them is a measured figure.
WORDS_WITHIN = 15  # from a window's showing to the game's first words
GONE_WITHIN = 5    # from the close button to the window unmapped
PROMPT_END = 0.35  # silence that ends a prompt
GOODBYE_PAUSE = 0.3  # silence between two sayings of the goodbye

options = None


class Desktop:
    """A private desktop with Orca running and the game's sound recorded."""

    def __init__(self, test, name):
        self.test = test
        private = tempfile.TemporaryDirectory(prefix="mogura-orca-windows-")
        test.addCleanup(private.cleanup)
        self.program = copy_program(options.program, private.name)
        self.folder = os.path.join(options.artifacts, "orca-windows", name)
        os.makedirs(self.folder, exist_ok=True)
        self.x = XSession(accessibility=True, sound=True, force_qt_accessibility=False)
        self.x.__enter__()
        test.addCleanup(self.x.stop)
        self.game = self.x.record(os.path.join(self.folder, "game-speech.raw"))
        self.orca = Orca(self.x, self.folder)
        self.orca.start()  # also lets the game's recorder settle
        test.addCleanup(self.orca.stop)
        self.lines = []
        self.process = None

    def say(self, line):
        print(line, flush=True)
        self.lines.append(line)

    def keep_report(self):
        with open(os.path.join(self.folder, "report.txt"), "w") as f:
            f.write("\n".join(self.lines) + "\n")

    def launch(self):
        """Starts the game; returns (its main window, the moment it was seen mapped)."""
        log = open(os.path.join(self.folder, "program.log"), "a")
        self.test.addCleanup(log.close)
        self.process = self.x.launch([self.program], stdout=log, stderr=subprocess.STDOUT)
        return self.shown(MAIN_TITLE)

    def shown(self, title):
        return self.x.wait_for_window_shown(title, timeout=30)

    def gone(self, window, title):
        """Waits until the window is unmapped; the moment it was seen so."""
        poll(f"'{title}' to be gone", lambda: window not in self.x.find_windows(title), GONE_WITHIN, 0.02)
        return time.monotonic()

    def press(self, window, *keys):
        self.x.press_keys(window, *keys)
        return time.monotonic()

    def game_words_after(self, moment, within=WORDS_WITHIN):
        """The moment the game's first speech after `moment` starts."""
        rec = self.game
        since = rec.position_at(moment)
        onset = poll("the game's words", lambda: rec.speech_onset(since, rec.position()), within, 0.02)
        return rec.moment_of(onset)

    def window_words_after(self, moment):
        """The moment the first words of the window shown at `moment` start. A stretch of speech
        that starts just after the change and ends within TAIL of it is the tail of the window left."""
        words = self.game_words_after(moment + AFTER_CHANGE)
        if words - moment >= TAIL:
            return words
        rec = self.game
        end = poll("a pause in the game's speech", lambda: rec.silence_after(rec.position_at(words), 0.25), 30, 0.02)
        if rec.moment_of(end) - moment > TAIL:
            return words
        return self.game_words_after(rec.moment_of(end))

    def speech_moments(self, rec, start, end):
        """The 10 ms frames of speech in a recording between two moments, as indices of moments."""
        places = rec.speech_frames(rec.position_at(start), rec.position_at(end))
        return {round(rec.moment_of(place) / rec.FRAME_SECONDS) for place in places}

    def overlap(self, start, end):
        """How long both voices sounded at once between two moments (both recorders running)."""
        poll("the recordings to catch up", lambda: self.game.position() >= self.game.position_at(end)
             and self.orca.recording.position() >= self.orca.recording.position_at(end), 10, 0.05)
        both = self.speech_moments(self.game, start, end) & self.speech_moments(self.orca.recording, start, end)
        return len(both) * self.game.FRAME_SECONDS

    def goodbyes_until_exit(self, closed):
        """Waits for the program to end with status 0; the stretches of the game's speech from
        `closed` to its end (each saying of the goodbye is one)."""
        self.test.assertEqual(self.process.wait(20), 0)
        ended = time.monotonic()
        rec = self.game
        frames = sorted(rec.speech_frames(rec.position_at(closed), rec.position_at(ended) + 0.2))
        stretches = 0
        previous = None
        for t in frames:
            if previous is None or t - previous > GOODBYE_PAUSE:
                stretches += 1
            previous = t
        return stretches


class OrcaWindows(unittest.TestCase):
    def test_twenty_openings_each_wait_for_orca(self):
        d = Desktop(self, "openings")
        main, shown = d.launch()
        openings = []

        def opened(title, moment):
            # The last block of the window left may still sound just after it is gone.
            words = d.window_words_after(moment)
            # Orca's announcement and the game's first words: a second and a half of them.
            time.sleep(max(0.0, words + 1.5 - time.monotonic()))
            openings.append((title, moment, words))
            return words

        opened(MAIN_TITLE, shown)
        child_titles = {"h": HELP_TITLE, "s": REPORT_TITLE}
        while len(openings) < OPENINGS:
            key = "h" if len(openings) % 4 == 1 else "s"
            d.press(main, key)
            window, moment = d.shown(child_titles[key])
            opened(child_titles[key], moment)
            d.press(window, "space")
            opened(MAIN_TITLE, d.gone(window, child_titles[key]))
        overlaps = [(title, moment, words, d.overlap(moment - 0.2, words + 1.5)) for title, moment, words in openings]
        d.say(f"{len(overlaps)} openings: window, its first words after its showing, overlap with Orca (s)")
        for title, moment, words, both in overlaps:
            d.say(f"  {title:<12} {words - moment:5.2f}  {both:5.2f}")
        d.say(f"longest overlap {max(both for *_, both in overlaps):.2f} s; over {LONGEST_OVERLAP} s: "
              f"{sum(both > LONGEST_OVERLAP for *_, both in overlaps)} of {len(overlaps)}")
        d.keep_report()
        # Every window waited for the screen reader: none spoke at once because the desktop was slow
        # to say that one runs, and none spoke over Orca's announcement of it.
        for title, moment, words, both in overlaps:
            self.assertGreater(words - moment, LEAD_IN - WINDOW_MARGIN, f"'{title}' spoke before its wait was over")
            self.assertLessEqual(both, LONGEST_OVERLAP, f"'{title}' spoke over Orca for {both:.2f} s")

    def test_space_in_the_main_screens_wait_starts_a_game(self):
        d = Desktop(self, "space-in-the-wait")
        main, shown = d.launch()
        for case in ("at start", "coming back from a game"):
            time.sleep(max(0.0, shown + 1.0 - time.monotonic()))
            pressed = d.press(main, "space")
            game, game_shown = d.shown(GAME_TITLE)
            words = d.game_words_after(shown)
            d.say(f"{case}: space {pressed - shown:.2f} s into the wait; the game's first words "
                  f"{words - pressed:.2f} s after it, its window {game_shown - pressed:.2f} s after it")
            # "ゲーム、スタート" and the game's window 2 s later, and no menu before them.
            self.assertGreater(words, pressed - 0.05, f"{case}: the game spoke before the key")
            self.assertLess(game_shown - pressed, 2.0 + GONE_WITHIN, f"{case}: the game's window came late")
            d.x.close_window(game)
            shown = d.gone(game, GAME_TITLE)
        d.keep_report()

    def test_the_close_button_closes_every_time(self):
        d = Desktop(self, "close-button")
        main, shown = d.launch()
        d.game_words_after(shown)
        closes = []

        def close(window, title, moment, when):
            """The close button at `moment`; returns the moment it was pressed. The main window's
            answer is the goodbye window (the game ends after the goodbye); the others are gone."""
            time.sleep(max(0.0, moment - time.monotonic()))
            asked = time.monotonic()
            d.x.close_window(window)
            if title == MAIN_TITLE:
                _, answered = d.x.wait_for_window_shown(GOODBYE_TITLE, timeout=GONE_WITHIN)
                what = "the goodbye window shown"
            else:
                answered = d.gone(window, title)
                what = "gone"
            closes.append((f"{title}, {when}", answered - asked))
            d.say(f"  {title}, {when}: {what} {answered - asked:.2f} s after the close button")
            return asked

        def menu_back(since):
            """The main screen speaks again: the game went on after the close."""
            d.game_words_after(since)

        def open_game():
            d.press(main, "space")
            return d.shown(GAME_TITLE)

        def first_prompt(game_shown):
            return d.game_words_after(game_shown + 0.5)

        for round_number in range(3):
            game, moment = open_game()
            menu_back(close(game, GAME_TITLE, moment + 1.0, "in its wait"))
            game, moment = open_game()
            menu_back(close(game, GAME_TITLE, first_prompt(moment) + 0.2, "in a prompt"))
            game, moment = open_game()
            prompt = first_prompt(moment)
            screen = GameScreen(d.x, d.process.pid)
            rec = d.game
            poll("the prompt's end", lambda: rec.silence_after(rec.position_at(prompt), PROMPT_END), 10, 0.02)
            pressed = d.press(game, key_for(screen.drawn_character()))
            menu_back(close(game, GAME_TITLE, d.game_words_after(pressed) + 0.2, "in a mark"))
            for key, title in (("h", HELP_TITLE), ("s", REPORT_TITLE)):
                d.press(main, key)
                window, moment = d.shown(title)
                menu_back(close(window, title, moment + 1.0, "in its wait"))
            d.press(main, "s")
            window, moment = d.shown(REPORT_TITLE)
            menu_back(close(window, REPORT_TITLE, d.game_words_after(moment) + 0.5, "while it reads"))

        # A whole game, closed while its result is said.
        game, moment = open_game()
        screen = GameScreen(d.x, d.process.pid)
        since = moment
        for turn in range(10):
            prompt = d.game_words_after(since + (0.5 if turn == 0 else 0.0))
            rec = d.game
            poll("the prompt's end", lambda: rec.silence_after(rec.position_at(prompt), PROMPT_END), 10, 0.02)
            pressed = d.press(game, key_for(screen.drawn_character()))
            # The mark, then the next prompt (or the result) after the mark's pause.
            mark = d.game_words_after(pressed)
            poll("the mark's end", lambda: rec.silence_after(rec.position_at(mark), PROMPT_END), 10, 0.02)
            since = rec.moment_of(rec.silence_after(rec.position_at(mark), PROMPT_END))
        menu_back(close(game, GAME_TITLE, d.game_words_after(since) + 0.5, "in its result"))

        # The main window 1 s after coming back from the report: the goodbye, once, and the end.
        d.press(main, "s")
        window, moment = d.shown(REPORT_TITLE)
        d.press(window, "space")
        back = d.gone(window, REPORT_TITLE)
        closed = close(main, MAIN_TITLE, back + 1.0, "1 s after coming back from the report")
        goodbyes = d.goodbyes_until_exit(closed)
        d.say(f"  goodbye said {goodbyes} time(s)")
        self.assertEqual(goodbyes, 1)

        # The main window in its first wait.
        main, shown = d.launch()
        closed = close(main, MAIN_TITLE, shown + 1.0, "in its first wait")
        goodbyes = d.goodbyes_until_exit(closed)
        d.say(f"  goodbye said {goodbyes} time(s)")
        self.assertEqual(goodbyes, 1)

        d.say(f"{len(closes)} closes, the longest {max(seconds for _, seconds in closes):.2f} s from the close "
              f"button to the window gone (or the goodbye shown)")
        d.keep_report()
        self.assertGreaterEqual(len(closes), CLOSES)


if __name__ == "__main__":
    options, rest = parse_test_options()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
