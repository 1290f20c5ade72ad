#!/usr/bin/python3
"""Guards of the real program's liveness: after a storm of keys the game still answers at once and
idles, and without the speech synthesizer it still starts, says why, and plays silently with its
timings.

usage: guard_test.py --program PATH [--artifacts DIR] [Guards.test_...]

Each test runs in a process of its own (the accessibility library stays bound to the first
desktop's bus); without a test name, all run one after the other, each in a child process.
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, parse_test_options, poll  # noqa: E402
from game_screens import (HELP_TITLE, GameScreen, MainScreen, copy_program,  # noqa: E402
                          counter_value, key_for, play_game)
from fault_tools import OPEN_JTALK, cpu_seconds, without_files  # noqa: E402

GAME_STORM = (3000, 5.0)  # keys, seconds
MAIN_STORM = (1000, 5.0)
# Generous liveness bounds: a machine busy with builds must still meet them.
NEXT_COMMAND_WITHIN = 5.0
IDLE_SECONDS = 5.0
IDLE_CPU_AT_MOST = 0.5
# Letters of every kind: right and wrong answers, commands of the main screen included.
GAME_STORM_KEYS = list("qwertyuiopasdfghjklzxcvbnm")
# Keys that are no command on the main screen (space, 0, h, c, e, s, f, o and their kana are).
MAIN_STORM_KEYS = list("123456789qwrtyuipadgjklzxvbnm") + ["Left", "F1", "Delete", "Tab", "Escape"]
START_PAUSE = 2.0  # "ゲーム、スタート" and its pause before the game screen opens
MARK_PAUSE = 1.0   # the mark after an answer
RESULT_PAUSE = 5.0

options = None


class Guards(unittest.TestCase):
    def launch(self, x, argv, name):
        log_path = os.path.join(options.artifacts, f"guard-{name}-program.log")
        log = open(log_path, "w")
        self.addCleanup(log.close)
        game = x.launch(argv, stdout=log, stderr=subprocess.STDOUT)
        return game, MainScreen(x, game.pid, process=game), log_path

    def idle_cpu(self, pid):
        before = cpu_seconds(pid)
        time.sleep(IDLE_SECONDS)
        return cpu_seconds(pid) - before

    def test_key_storms_on_the_game_and_the_main_screen(self):
        private = tempfile.TemporaryDirectory(prefix="mogura-guard-")
        self.addCleanup(private.cleanup)
        program = copy_program(options.program, private.name)
        with XSession(accessibility=True) as x:
            game, main, _ = self.launch(x, [program], "storms")
            main.press("space")
            screen = GameScreen(x, game.pid)
            poll("the first character", screen.drawn_character, 20)

            keys, seconds = GAME_STORM
            took = x.key_storm(screen.window, GAME_STORM_KEYS, keys, seconds)
            stormed = screen.drawn_character()
            # The next command of the game: the right key of the next turn.
            character = poll("the next turn", lambda: screen.drawn_character() != stormed
                             and screen.drawn_character(), 40, 0.03)
            before = screen.counters()
            pressed = time.monotonic()
            screen.press(key_for(character))
            poll("the key to be judged", lambda: screen.counters() != before, 30, 0.02)
            game_answer = time.monotonic() - pressed
            game_cpu = self.idle_cpu(game.pid)
            print(f"\ngame screen: {keys} keys in {took:.2f} s; the next right key judged after "
                  f"{game_answer:.2f} s; CPU over the next {IDLE_SECONDS:.0f} s: {game_cpu:.2f} s", flush=True)

            # The rest of the game, however many turns the storm took, then the main screen.
            previous = character
            deadline = time.monotonic() + 120
            while screen.is_open() and time.monotonic() < deadline:
                try:
                    shown = screen.drawn_character()
                except Exception:  # the window is closing
                    continue
                if shown and shown != previous:
                    screen.press(key_for(shown))
                    previous = shown
                time.sleep(0.05)
            screen.wait_until_closed(10)

            keys, seconds = MAIN_STORM
            time.sleep(1.0)
            took = x.key_storm(main.window, MAIN_STORM_KEYS, keys, seconds)
            pressed = time.monotonic()
            main.press("h")
            x.wait_for_window(HELP_TITLE, pid=game.pid, timeout=30)
            help_opened = time.monotonic() - pressed
            main_cpu = self.idle_cpu(game.pid)
            print(f"main screen: {keys} keys in {took:.2f} s; help opened {help_opened:.2f} s after 'h'; "
                  f"CPU over the next {IDLE_SECONDS:.0f} s: {main_cpu:.2f} s", flush=True)

            self.assertLess(game_answer, NEXT_COMMAND_WITHIN)
            self.assertLess(game_cpu, IDLE_CPU_AT_MOST, "the game spins after the storm")
            self.assertLess(help_opened, NEXT_COMMAND_WITHIN)
            self.assertLess(main_cpu, IDLE_CPU_AT_MOST, "the game spins after the storm")

    def test_without_the_synthesizer_the_game_plays_silently_with_its_timings(self):
        private = tempfile.TemporaryDirectory(prefix="mogura-guard-")
        self.addCleanup(private.cleanup)
        program = copy_program(options.program, private.name)
        with XSession(accessibility=True) as x:
            game, main, log_path = self.launch(x, without_files([program], [OPEN_JTALK]), "no-speech")
            status = poll("the status line", lambda: "open-jtalk" in main.status() and main.status(), 10)
            with open(log_path, encoding="utf-8", errors="replace") as f:
                told = [line.strip() for line in f if OPEN_JTALK in line]
            print(f"\nwithout {OPEN_JTALK}: status '{status}'; stderr {told}", flush=True)
            self.assertTrue(told, f"stderr does not name {OPEN_JTALK}")
            self.assertIn("open-jtalk", told[0], "stderr does not name the package")

            pressed = time.monotonic()
            main.press("space")
            screen = GameScreen(x, game.pid)
            opened = time.monotonic() - pressed
            turns = play_game(screen, lambda turn: key_for(turn.character), pressed)
            last_key = turns[-1].pressed
            screen.wait_until_closed(20)
            closed = time.monotonic() - last_key
            gaps = [next_turn.shown - turn.pressed for turn, next_turn in zip(turns, turns[1:])]
            final = turns[-1].counters_after
            print(f"game window {opened:.2f} s after space; from a key to the next character "
                  f"{min(gaps):.2f}-{max(gaps):.2f} s; closed {closed:.2f} s after the last key; "
                  f"counters {final}", flush=True)
            self.assertGreaterEqual(opened, START_PAUSE - 0.1)
            self.assertLess(opened, START_PAUSE + 3)
            for gap in gaps:
                self.assertGreaterEqual(gap, MARK_PAUSE - 0.1)
                self.assertLess(gap, MARK_PAUSE + 3)
            self.assertGreaterEqual(closed, MARK_PAUSE + RESULT_PAUSE - 0.1)
            self.assertLess(closed, MARK_PAUSE + RESULT_PAUSE + 3)
            self.assertEqual(counter_value(final["correct"]), 100)


def main():
    global options
    options, rest = parse_test_options()
    if rest:
        unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
    names = unittest.TestLoader().getTestCaseNames(Guards)
    failed = [name for name in names
              if subprocess.run([sys.executable, os.path.abspath(__file__), "--program", options.program,
                                 "--artifacts", options.artifacts, f"Guards.{name}"]).returncode]
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
