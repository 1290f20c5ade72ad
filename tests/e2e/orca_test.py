#!/usr/bin/python3
"""A whole game with Orca running, as a blind player plays it: Orca is started first (so the game
joins the accessibility bus because a screen reader asks for it, not because the test forces it),
then the game; the player starts a game with Space and answers every prompt after hearing it.

Orca's speech and the game's are recorded on two null sinks. Read from the recordings: Orca's
announcement of the game window has ended before the game's first prompt starts, and Orca never
says "テキスト" (the role of an editable text). The transcript, the overlap and how long Orca's
announcement took are printed and kept in the artifacts.

usage: orca_test.py --program PATH [--artifacts DIR] [--rate 0-99]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, parse_test_options, poll  # noqa: E402
from game_screens import (GAME_TITLE, GameScreen, MainScreen, copy_program, counter_value,  # noqa: E402
                          key_for, play_game)
from screen_reader import DEFAULT_RATE, Orca  # noqa: E402

# The two recorders are tied to the clock separately: their places agree within about this much.
ALIGNMENT = 0.03
# The game may start speaking just before its window is seen mapped.
WINDOW_MARGIN = 0.2
PROMPT_END = 0.35  # silence that ends a prompt (longer than the pause between its words)
ORCA_PAUSE = 0.5   # silence that ends Orca's announcement (longer than between its phrases)
EDITABLE_TEXT_ROLE = "テキスト"

options = None
rate = DEFAULT_RATE


class GameWithOrca(unittest.TestCase):
    def test_orca_is_silent_before_the_first_prompt_and_never_says_text(self):
        private = tempfile.TemporaryDirectory(prefix="mogura-orca-")
        self.addCleanup(private.cleanup)
        program = copy_program(options.program, private.name)
        folder = os.path.join(options.artifacts, "orca")
        with XSession(accessibility=True, sound=True, force_qt_accessibility=False) as x:
            os.makedirs(folder, exist_ok=True)
            game_sound = x.record(os.path.join(folder, "game-speech.raw"))
            orca = Orca(x, folder, rate=rate)
            orca.start()  # also lets the game's recorder settle
            log = open(os.path.join(options.artifacts, "orca-test-program.log"), "w")
            self.addCleanup(log.close)

            launched = time.monotonic()
            process = x.launch([program], stdout=log, stderr=subprocess.STDOUT)
            main = MainScreen(x, process.pid, process=process)
            # A new player hears the menu to its end (meanwhile the game prepares its speech).
            menu = poll("the menu", lambda: game_sound.speech_onset(game_sound.position_at(launched),
                                                                   game_sound.position()), 10, 0.05)
            poll("the menu's end", lambda: game_sound.silence_after(menu, 1.0), 90, 0.1)
            main.press("space")
            _, shown = x.wait_for_window_shown(GAME_TITLE)
            game = GameScreen(x, process.pid)
            announcement = {}

            def listen(turn):
                """As a player: the prompt is heard to its end; at the first turn also whatever
                Orca says about the window (a key would cut it off)."""
                since = game_sound.position_at(turn.not_yet_shown)
                turn.prompt_heard = poll(f"the prompt of turn {turn.number}",
                                         lambda: game_sound.speech_onset(since, game_sound.position()), 5, 0.02)
                poll("the prompt's end", lambda: game_sound.silence_after(turn.prompt_heard, PROMPT_END), 5, 0.02)
                if turn.number == 1:
                    announcement["heard"] = orca.speech_after(shown - WINDOW_MARGIN, gap=ORCA_PAUSE)

            # "ゲーム、スタート" has ended a second before the window: the first prompt is the
            # game's first speech from the window's showing.
            turns = play_game(game, lambda turn: key_for(turn.character), shown - WINDOW_MARGIN,
                              before_key=listen)
            final = game.counters()
            game.wait_until_closed(20)
            x.close_window(main.window)
            self.assertEqual(process.wait(10), 0)
            exited = time.monotonic()
            time.sleep(3.0)  # Orca's last words, about the goodbye window
            orca.stop()
            transcript = orca.transcript()
            # Places in the recordings become moments while both recorders still run.
            # The first prompt: the game's first speech from its window's showing.
            prompt_onset = turns[0].prompt_heard
            prompt = (game_sound.moment_of(prompt_onset),
                      game_sound.moment_of(game_sound.silence_after(prompt_onset, PROMPT_END)))
            # Orca's announcement of the game window: its first speech from the window's showing
            # to a pause.
            heard = tuple(orca.recording.moment_of(place) for place in announcement["heard"])
        announced = [u for u in transcript if shown - WINDOW_MARGIN <= u.moment < heard[1]]

        self.report(transcript, launched, shown, prompt, heard, announced, final, exited)
        self.assertTrue(announced, "no announcement of the game window in Orca's transcript")
        self.assertLessEqual(heard[1], prompt[0] + ALIGNMENT,
                             f"Orca's announcement of the game window ended {heard[1] - prompt[0]:.2f} s "
                             f"after the first prompt began")
        said = [u.text for u in transcript]
        self.assertFalse([t for t in said if EDITABLE_TEXT_ROLE in t],
                         f"Orca announced an editable text: {said}")
        self.assertEqual(counter_value(final["correct"]), 100)

    def report(self, transcript, launched, shown, prompt, heard, announced, final, exited):
        lines = [f"Orca rate {rate}; times in seconds from the game's start"]
        lines += [f"  {u.moment - launched:7.2f}  {u.text}" for u in transcript if u.moment >= launched - 1]
        lines.append(f"game window shown by {shown - launched:.2f}")
        lines.append(f"first prompt heard {prompt[0] - launched:.2f} to {prompt[1] - launched:.2f} "
                     f"({prompt[1] - prompt[0]:.2f} s)")
        onset, end = heard
        overlap = max(0.0, min(end, prompt[1]) - max(onset, prompt[0]))
        lines.append(f"Orca's announcement of the game window {[u.text for u in announced]}: heard "
                     f"{onset - launched:.2f} to {end - launched:.2f}: began {onset - shown:.2f} s and "
                     f"ended {end - shown:.2f} s after the window was shown ({end - onset:.2f} s of speech)")
        lines.append(f"overlap of Orca's announcement and the first prompt: {overlap:.2f} s")
        lines.append(f"counters at the end: {final}; the game exited by {exited - launched:.2f}")
        text = "\n".join(lines)
        with open(os.path.join(options.artifacts, "orca-test-report.txt"), "w") as f:
            f.write(text + "\n")
        print("\n" + text, flush=True)


def main():
    global options, rate
    options, rest = parse_test_options()
    extra = argparse.ArgumentParser()
    extra.add_argument("--rate", type=int, default=DEFAULT_RATE)
    more, rest = extra.parse_known_args(rest)
    rate = more.rate
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
