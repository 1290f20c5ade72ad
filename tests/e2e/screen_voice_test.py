#!/usr/bin/python3
"""A window's voice ends when the window is left or covered: with the screen reader's lead-in forced
on (--lead-in on), the game's sound is recorded and nothing of the old window's voice may be heard
while the next window waits for the screen reader to announce it.

Each case runs in a process of its own (the accessibility library stays bound to the first
desktop's bus):
  ScreenVoices.test_help_left_by_space_and_by_ok
  ScreenVoices.test_menu_cut_when_h_c_and_e_open_their_windows
  ScreenVoices.test_game_closed_during_a_prompt
  ScreenVoices.test_ranked_result_heard_to_its_end

usage: screen_voice_test.py --program PATH [--artifacts DIR] [ScreenVoices.test_...]
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import HarnessError, XSession, parse_test_options, poll  # noqa: E402
from game_screens import (CLEAR_TITLE, GAME_TITLE, GOODBYE_TITLE, HELP_TITLE, MAIN_TITLE,  # noqa: E402
                          GameScreen, Screen, copy_program, key_for, play_game)

LEAD_IN = 2.5
# What is checked for silence: from a little after the change of window (the device's last block may
# still sound) to a little before the next window's first words may start.
AFTER_CHANGE = 0.15
BEFORE_NEXT_WORDS = 0.3
# Frames above the speech level that still count as silence (a click, one late block).
STRAY_SOUND = 0.03
# The shortest stretch worth checking: on a busy machine a window's change is seen late.
SHORTEST_CHECK = 1.0
HELP_OK_AT = (369, 468)  # the centre of the help's ＯＫ label, in pixels
options = None


class Player:
    """The program on a private desktop with a recorded sound server, its lead-in forced on."""

    def __init__(self, test, x, folder):
        self.test, self.x = test, x
        self.recording = x.record(os.path.join(folder, "sound.raw"))
        self.recording.wait_until_steady()
        program = copy_program(options.program, folder)
        log = open(os.path.join(options.artifacts, f"{test.id().rsplit('.', 1)[-1]}-program.log"), "w")
        test.addCleanup(log.close)
        self.process = x.launch([program, "--lead-in", "on", "--lead-in-seconds", str(LEAD_IN)],
                                stdout=log, stderr=subprocess.STDOUT)
        self.main = Screen(x, self.process.pid, MAIN_TITLE, process=self.process)

    def now(self):
        return self.recording.position_at(time.monotonic())

    def heard(self, since, what, within=LEAD_IN + 5):
        """The place where speech starts after `since` (a place in the recording)."""
        rec = self.recording
        return poll(what, lambda: rec.speech_onset(since, rec.position()), within, 0.02)

    def wait_for_menu(self, since):
        return self.heard(since, "the menu", LEAD_IN + 10)

    def open_window(self, title):
        return Screen(self.x, self.process.pid, title, process=self.process)

    def assert_silent_until_next_words(self, changed, what, not_before):
        """Nothing sounds from just after `changed` (a place in the recording where the window was
        seen left or covered) until the next window's lead-in runs out. Seeing a change can take
        a while on a busy machine, so the lead-in is counted from `not_before`, a place known to be
        no later than the change (the key, the click, the last look that found the window open):
        the next window's first words can never fall inside the stretch checked."""
        start, end = changed + AFTER_CHANGE, not_before + LEAD_IN - BEFORE_NEXT_WORDS
        if end - start < SHORTEST_CHECK:
            raise HarnessError(f"{what}: the change was seen {changed - not_before:.2f} s after it could have "
                               f"happened, too late to check the silence after it")
        rec = self.recording
        poll("the recording to catch up", lambda: rec.position() >= end, LEAD_IN + 5)
        frames = rec.speech_frames(start, end)
        heard = len(frames) * rec.FRAME_SECONDS
        where = f", from {frames[0] - changed:.2f} s to {frames[-1] - changed:.2f} s after it" if frames else ""
        self.test.assertLessEqual(heard, STRAY_SOUND, f"{what}: {heard:.2f} s of the old voice heard during "
                                                      f"the next window's lead-in{where}")
        print(f"{what}: {heard:.2f} s heard in the {end - start:.2f} s after it", flush=True)


class ScreenVoices(unittest.TestCase):
    def start(self, accessibility=True):
        private = tempfile.TemporaryDirectory(prefix="mogura-screen-voice-")
        self.addCleanup(private.cleanup)
        x = XSession(accessibility=accessibility, sound=True)
        x.__enter__()
        self.addCleanup(x.stop)
        return Player(self, x, private.name)

    def leave_help(self, player, leave):
        player.main.press("h")
        help_screen = player.open_window(HELP_TITLE)
        onset = player.heard(player.now(), "the help")
        poll("the help to read on", lambda: player.recording.position() >= onset + 1.5, 10)
        leaving = player.now()
        leave(help_screen)
        help_screen.wait_until_closed(5)
        return leaving, player.now()

    def test_help_left_by_space_and_by_ok(self):
        player = self.start()
        player.wait_for_menu(0)
        leaving, left = self.leave_help(player, lambda screen: screen.press("space"))
        player.assert_silent_until_next_words(left, "help left by space", leaving)
        player.wait_for_menu(left)
        leaving, left = self.leave_help(player, lambda screen: self.click_ok(player, screen))
        player.assert_silent_until_next_words(left, "help left by ＯＫ", leaving)

    def click_ok(self, player, screen):
        player.x.click(screen.window, *HELP_OK_AT)

    def test_menu_cut_when_h_c_and_e_open_their_windows(self):
        player = self.start()
        since = 0
        for key, title in (("h", HELP_TITLE), ("c", CLEAR_TITLE), ("e", GOODBYE_TITLE)):
            menu = player.wait_for_menu(since)
            poll("the menu to read on", lambda: player.recording.position() >= menu + 0.8, 10)
            pressed = player.now()
            player.main.press(key)
            screen = player.open_window(title)
            covered = player.now()
            player.assert_silent_until_next_words(covered, f"the menu covered by '{title}' ('{key}')", pressed)
            if title == HELP_TITLE:
                screen.press("space")
            screen.wait_until_closed(15)
            since = player.now()
        self.assertEqual(player.process.wait(10), 0)

    def test_game_closed_during_a_prompt(self):
        player = self.start()
        player.wait_for_menu(0)
        player.main.press("space")
        game = GameScreen(player.x, player.process.pid)
        shown = player.now()
        prompt = player.heard(shown + LEAD_IN - 0.5, "the first prompt")
        poll("a little of the prompt", lambda: player.recording.position() >= prompt + 0.3, 5)
        closing = player.now()
        player.x.close_window(game.window)
        game.wait_until_closed(5)
        player.assert_silent_until_next_words(player.now(), "the game closed during its first prompt", closing)

    def test_ranked_result_heard_to_its_end(self):
        player = self.start()
        player.wait_for_menu(0)
        started = time.monotonic()
        player.main.press("space")
        game = GameScreen(player.x, player.process.pid)
        rec = player.recording
        # The first prompt waits for the lead-in; the main screen's "game start" sounds before it.
        first_prompt_not_before = player.now() + LEAD_IN - 0.5

        def after_its_prompt(turn):
            since = max(rec.position_at(turn.not_yet_shown), first_prompt_not_before)
            player.heard(since, f"the prompt of turn {turn.number}")

        turns = play_game(game, lambda turn: key_for(turn.character), started, before_key=after_its_prompt)
        last_key = rec.position_at(turns[-1].pressed)
        still_open = rec.position_at(game.wait_until_closed(40))
        closed = player.now()
        result = rec.speech_onset(last_key + 0.9, closed)
        self.assertIsNotNone(result, "the result was not heard")
        # Synthesis may leave gaps within the result: its end is the last sound before the window closed.
        said_until = max(rec.speech_frames(result, closed + AFTER_CHANGE)) + rec.FRAME_SECONDS
        self.assertGreater(said_until - result, 5.0, "the result is a ranked one, longer than the 5 s pause")
        print(f"result heard for {said_until - result:.1f} s; the window closed {closed - result:.1f} s after "
              f"its start", flush=True)
        player.assert_silent_until_next_words(closed, "the game's window after its result", still_open)


if __name__ == "__main__":
    options, rest = parse_test_options()
    unittest.main(argv=[sys.argv[0]] + rest)
