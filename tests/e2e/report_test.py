#!/usr/bin/python3
"""The report and the practice round on a real X server with real keys and recorded speech: two
games in which one character is always answered wrong, then "s": the "成績" window's text names it
in its first sentence and its reading is heard; "p": the practice round's first character is that
one, and the high-score file is left as it was.

usage: report_test.py --program PATH [--artifacts DIR]
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, parse_test_options, poll  # noqa: E402
from game_screens import (REPORT_TITLE, GameScreen, MainScreen, Screen, copy_program,  # noqa: E402
                          key_for, play_game, wrong_key_for)

GAMES = 2
# The mnemonics of the alphabet, as the game's prompts say them.
PROMPTS = dict(zip("ABCDEFGHIJKLMNOPQRSTUVWXYZ", [
    "アメリカ Ａ。", "ボンベイ Ｂ。", "チャイナ Ｃ。", "デンマーク Ｄ。", "イングランド Ｅ。", "フランス Ｆ。",
    "ジャーマニー Ｇ。", "ホンコン Ｈ。", "アイス Ｉ。", "ジャパン Ｊ。", "神戸 Ｋ。", "ロンドン Ｌ。",
    "メキシコ Ｍ。", "ニューヨーク Ｎ。", "大阪 Ｏ。", "ペキン Ｐ。", "クィーン Ｑ。", "ローマ Ｒ。",
    "シャンハイ Ｓ。", "東京 Ｔ。", "ユニオン Ｕ。", "ヴィクトリー Ｖ。", "ワシントン Ｗ。",
    "エックスレイ Ｘ。", "横浜 Ｙ。", "ゼブラ Ｚ。"]))

options = None


class ReportOnARealDesktop(unittest.TestCase):
    def test_weak_character_reported_first_and_practised_first(self):
        private = tempfile.TemporaryDirectory(prefix="mogura-report-test-")
        self.addCleanup(private.cleanup)
        program = copy_program(options.program, private.name)
        scores_path = os.path.join(os.path.dirname(program), "data2.txt")
        with XSession(accessibility=True, sound=True) as x:
            recording = x.record(os.path.join(private.name, "sound.raw"))
            recording.wait_until_steady()
            log = open(os.path.join(options.artifacts, "report-test-program.log"), "w")
            self.addCleanup(log.close)
            game = x.launch([program, "--lead-in", "off"], stdout=log, stderr=subprocess.STDOUT)
            main = MainScreen(x, game.pid, process=game)

            # The first character of the first game is the one always answered wrong.
            weak = None
            for number in range(GAMES):
                started = time.monotonic()
                main.press("space")
                screen = GameScreen(x, game.pid)

                def choose(turn):
                    nonlocal weak
                    if weak is None:
                        weak = turn.character
                    return wrong_key_for(turn.character) if turn.character == weak else key_for(turn.character)
                play_game(screen, choose, started)
                screen.wait_until_closed(30)
                time.sleep(1.0)
            with open(scores_path, "rb") as f:
                scores_before = f.read()
            record_path = os.path.join(x.data_home, "onsei-mogura", "record.json")
            with open(record_path, encoding="utf-8") as f:
                record = json.load(f)
            self.assertEqual(record["alphabet"]["games"], GAMES)

            # The report names it first, with its mnemonic, and its reading is heard.
            pressed = time.monotonic()
            main.press("s")
            report = Screen(x, game.pid, REPORT_TITLE, process=game)
            # Heard once the window is there: the menu it covered is cut off as it opens.
            opened = recording.position_at(time.monotonic()) + 0.15
            text = poll("the report's text", lambda: next(
                (t for t in report.labels().values() if "アルファベットの成績です。" in t), None), 10)
            lines = text.split("\n")
            print(f"\nweak character {weak}; the report reads:\n" + "\n".join(lines), flush=True)
            # What to practise first, then the figures, the lessons reached and the keys.
            self.assertTrue(lines[0].startswith("苦手なのは" + chr(ord(weak) - ord("A") + ord("Ａ"))), lines[0])
            self.assertEqual(lines[1], f"アルファベットの成績です。記録したゲームは、{GAMES}回です。")
            self.assertTrue(lines[2].startswith(PROMPTS[weak] + "最近の"), lines[2])
            self.assertIn("正解は0回。", lines[2])
            self.assertEqual(lines[-2], "アルファベットはレッスン1、かなはレッスン1です。")
            self.assertTrue(lines[-1].startswith("練習は、Ｐ。"), lines[-1])
            onset = poll("the report's first sentence",
                         lambda: recording.speech_onset(opened, recording.position(), min_seconds=0.3), 15, 0.05)
            print(f"the report was heard {recording.moment_of(onset) - pressed:.2f} s after 's'", flush=True)
            # Its first sentence names the one weak character with no pause inside ("苦手なのはＱです。"):
            # the pause between sentences ends it, and the weak character has been heard by then.
            first_end = poll("the end of the report's first sentence",
                             lambda: recording.silence_after(onset, 0.25), 15, 0.05)
            print(f"its first sentence ended {first_end - onset:.2f} s after its first word", flush=True)
            self.assertLess(first_end - onset, 3.0, "the weakest character is heard within 3 s")

            # P: the practice round starts with the weak character.
            report.press("p")
            report.wait_until_closed(5)
            started = time.monotonic()
            practice = GameScreen(x, game.pid)
            turns = play_game(practice, lambda turn: key_for(turn.character), started)
            practice.wait_until_closed(30)
            self.assertEqual(turns[0].character, weak)
            self.assertEqual(len({turn.character for turn in turns}), 10)
            time.sleep(1.0)
            with open(scores_path, "rb") as f:
                self.assertEqual(f.read(), scores_before, "a practice round never writes the high scores")
            with open(record_path, encoding="utf-8") as f:
                record = json.load(f)
            self.assertEqual(record["alphabet"]["games"], GAMES + 1)
            self.assertTrue(record["alphabet"]["recentGames"][-1].get("practice"))

            x.close_window(main.window)
            self.assertEqual(game.wait(15), 0)


def main():
    global options
    options, rest = parse_test_options()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
