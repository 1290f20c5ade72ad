#!/usr/bin/python3
"""The romaji set on a real X server with real keys and recorded speech: "0" twice chooses ローマ字
(said and shown); a game in which each syllable, read off the big label once its prompt is heard, is
typed letter by letter, with another accepted spelling than the taught one wherever the input
methods have one, and one turn answered wrong on purpose, whose "ばつ" is heard to run on into the
spelling; the score is kept in data2.txt like any game's, and the report names that syllable first.

usage: romaji_test.py --program PATH [--artifacts DIR]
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
from game_screens import (EMPTY_MARK, KANA_CAPTION, REPORT_TITLE, ROMAJI_CAPTION, GameScreen,  # noqa: E402
                          MainScreen, Screen, copy_program, counter_value, romaji_keysyms, romaji_spellings)

# The spellings the game teaches where the input methods accept more than one.
TAUGHT = {"う": "u", "か": "ka", "け": "ke", "し": "shi", "ち": "chi", "つ": "tsu", "ふ": "fu", "じ": "ji",
          "ん": "nn", "しゃ": "sha", "しゅ": "shu", "しょ": "sho", "ちゃ": "cha", "ちゅ": "chu",
          "ちょ": "cho", "じゃ": "ja", "じゅ": "ju", "じょ": "jo"}
WRONG_TURN = 3
WRONG_KEY = "q"          # no spelling of any syllable begins with q
SWITCH_PAUSE = 3.0       # after a switch the main screen ignores commands this long
HEARD_WITHIN = 10
QUIET = 0.6              # longer than any pause inside the mark and the spelling after it

options = None


class RomajiOnARealDesktop(unittest.TestCase):
    def test_romaji_game_by_ear_with_every_spelling_and_the_report(self):
        spellings = romaji_spellings()
        private = tempfile.TemporaryDirectory(prefix="mogura-romaji-test-")
        self.addCleanup(private.cleanup)
        program = copy_program(options.program, private.name)
        scores_path = os.path.join(os.path.dirname(program), "data2.txt")
        with XSession(accessibility=True, sound=True) as x:
            recording = x.record(os.path.join(private.name, "sound.raw"))
            recording.wait_until_steady()
            log = open(os.path.join(options.artifacts, "romaji-test-program.log"), "w")
            self.addCleanup(log.close)
            game = x.launch([program, "--lead-in", "off"], stdout=log, stderr=subprocess.STDOUT)
            main = MainScreen(x, game.pid, process=game)

            # "0" twice: かな, then ローマ字, each said and shown.
            for caption in (KANA_CAPTION, ROMAJI_CAPTION):
                since = recording.position()
                main.press("0")
                poll(f"the caption {caption}", lambda: main.caption() == caption or None, 5, 0.05)
                poll(f"the switch to {caption} heard",
                     lambda: recording.speech_onset(since, recording.position(), 0.3), HEARD_WITHIN, 0.05)
                time.sleep(SWITCH_PAUSE + 0.5)

            main.press("space")
            screen = GameScreen(x, game.pid)
            played = []
            previous = None
            for number in range(1, 11):
                syllable = poll(f"the syllable of turn {number}",
                                lambda: (lambda t: t if t and t != previous else None)(screen.drawn_character()),
                                45, 0.03)
                shown = recording.position()
                prompt = poll(f"the prompt of turn {number}",
                              lambda: recording.speech_onset(shown - 0.5, recording.position(), 0.1),
                              HEARD_WITHIN, 0.03)
                # Wait for the prompt's end, as a player who listens to it would.
                poll(f"the end of the prompt of turn {number}",
                     lambda: recording.silence_after(prompt, 0.3), HEARD_WITHIN, 0.03)
                accepted = spellings[syllable]
                taught = TAUGHT.get(syllable, accepted[0])
                others = sorted(s for s in accepted if s != taught)
                typed = WRONG_KEY if number == WRONG_TURN else (others[0] if others else taught)
                before = screen.counters()
                pressed = recording.position()
                screen.press(*romaji_keysyms(typed))
                after = poll(f"the counters of turn {number}",
                             lambda: (lambda c: c if c != before and c == screen.counters() else None)(
                                 screen.counters()), 10, 0.03)
                mark_onset = poll(f"the mark of turn {number}",
                                  lambda: recording.speech_onset(pressed, recording.position(), 0.1),
                                  HEARD_WITHIN, 0.03)
                mark_end = poll(f"the end of the mark of turn {number}",
                                lambda: recording.silence_after(mark_onset, QUIET), 20, 0.05)
                played.append((number, syllable, typed, taught, before, after, mark_end - mark_onset))
                previous = syllable
            screen.wait_until_closed(40)

            for number, syllable, typed, taught, before, after, heard in played:
                print(f"turn {number}: {syllable} typed {typed} (taught {taught}), "
                      f"counters {after}, heard {heard:.2f} s after the key", flush=True)
            rights = [p for p in played if p[0] != WRONG_TURN]
            wrong = played[WRONG_TURN - 1]
            for number, syllable, typed, taught, before, after, heard in rights:
                self.assertEqual(counter_value(after["correct"]), counter_value(before["correct"]) + 10,
                                 f"{syllable} typed {typed}")
            self.assertEqual(counter_value(wrong[5]["deduction"]), counter_value(wrong[4]["deduction"]) + 2)
            self.assertEqual(wrong[5]["correct"], wrong[4]["correct"])
            other_spellings = [p for p in rights if p[2] != p[3]]
            print(f"{len(other_spellings)} of {len(rights)} right turns typed with a spelling "
                  "other than the taught one", flush=True)
            for number, syllable, typed, taught, *_ in rights:
                if len(spellings[syllable]) > 1:
                    self.assertNotEqual(typed, taught, f"{syllable} has another spelling to type")
            # "ばつ" runs on into the spelling ("か は、ケー、エー。"); "まる" alone is short.
            longest_right_mark = max(p[6] for p in rights)
            self.assertGreater(wrong[6], longest_right_mark + 1.0,
                               "the wrong turn's mark is followed by the spelling")

            # The score is kept as any game's.
            final = played[-1][5]
            poll("the new row", lambda: main.score_rows()[0][0] != EMPTY_MARK or None, 10)
            self.assertEqual(main.score_rows()[0][0], final["score"])
            with open(scores_path, "rb") as f:
                self.assertIn(f'"{final["score"]}",'.encode("cp932"), f.read())
            record_path = os.path.join(x.data_home, "onsei-mogura", "record.json")
            with open(record_path, encoding="utf-8") as f:
                record = json.load(f)
            self.assertEqual(record["version"], 3)
            self.assertEqual(record["romaji"]["characters"][wrong[1]]["pressedInstead"], {WRONG_KEY: 1})

            # The report of the romaji set names the wrong syllable first.
            time.sleep(1.0)
            main.press("s")
            report = Screen(x, game.pid, REPORT_TITLE, process=game)
            text = poll("the report's text", lambda: next(
                (t for t in report.labels().values() if "ローマ字の成績です。" in t), None), 10)
            lines = text.split("\n")
            print("the report reads:\n" + "\n".join(lines), flush=True)
            self.assertEqual(lines[0], f"苦手なのは「{wrong[1]}」です。")
            report.press("space")
            report.wait_until_closed(5)

            x.close_window(main.window)
            self.assertEqual(game.wait(15), 0)


def main():
    global options
    options, rest = parse_test_options()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
