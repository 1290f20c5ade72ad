#!/usr/bin/python3
"""The real program on a player's bad day: a full disk at the save and at the record of play, two
copies of the game saving a second apart, a damaged high-score file, a clear that fails, keys that type nothing, markup in the
file and a damaged clip in the speech cache. Nothing may be lost, and every failure is shown on the
status line and heard.

usage: fault_test.py --program PATH [--artifacts DIR] [Faults.test_...]

Each test runs in a process of its own: the accessibility library stays bound to the first
desktop's bus. Without a test name, all run one after the other, each in a child process.
"""

import os
import random
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import XSession, parse_test_options, poll  # noqa: E402
from game_screens import (CLEAR_TITLE, EMPTY_MARK, MAIN_TITLE, GameScreen, MainScreen,  # noqa: E402
                          Screen, copy_program, counter_value, key_for, play_game,
                          play_games_together, record_bytes)
from fault_tools import (Tmpfs, any_heard, heard, require_speech, sentence_samples,  # noqa: E402
                         sentence_stretches, stretches_of, wait_until_speech_is_prepared)

ROW_85 = ("85", "2001年5月12日", "15:44:47")
ROW_60 = ("60", "2001年5月3日", " 9:05:03")
TWO_ROWS = record_bytes([ROW_85, ROW_60])
EMPTY_FILE = record_bytes([])

SAVE_FAILED = "ハイスコアを保存できませんでした。"
# The record of play after one game of one right answer, as the game writes it.
ONE_GAME_RECORD = (
    '{\n  "version": 1,\n  "alphabet": {\n    "games": 1,\n    "recentGames": [{"meanMs":400}],\n'
    '    "characters": {\n      "A": {"drawn":1,"pressedInstead":{},"recent":"R","recentRightMs":[400],'
    '"right":1,"unanswered":0,"wrong":0}\n    }\n  },\n'
    '  "kana": {\n    "games": 0,\n    "recentGames": [],\n    "characters": {}\n  }\n}\n').encode()
CLEARING = "ハイスコアをクリアします。"
CLEAR_FAILED = "ハイスコアをクリアできませんでした。"
DAMAGED_FILE = "ハイスコアのファイルが壊れています。"
MENU_FIRST_SENTENCE = "音声 モグラ叩き ゲームです。"
SPARE_BYTES = 256 * 1024  # the tmpfs holds the executable and this much more

options = None


def file_rows(data):
    """The filled records of data2.txt as (score, date, time)."""
    rows = []
    for line in data.decode("cp932").split("\r\n"):
        fields = tuple(field.strip('"') for field in line.split(","))
        if len(fields) == 3 and fields[0] != EMPTY_MARK:
            rows.append(fields)
    return rows


class Faults(unittest.TestCase):
    def setUp(self):
        self.private = tempfile.TemporaryDirectory(prefix="mogura-fault-")
        self.addCleanup(self.private.cleanup)

    def log(self, name):
        log = open(os.path.join(options.artifacts, f"fault-{name}-program.log"), "w")
        self.addCleanup(log.close)
        return log

    def launch(self, x, argv, name):
        game = x.launch(argv, stdout=self.log(name), stderr=subprocess.STDOUT)
        return game, MainScreen(x, game.pid, process=game)

    def recording(self, x):
        recording = x.record(os.path.join(self.private.name, "sound.raw"))
        recording.wait_until_steady()
        return recording

    @staticmethod
    def heard(recording, sentence, since, timeout=15):
        """When the sentence was heard to its end after `since` (recording seconds): the moment of
        its last quarter second, waiting for it up to timeout seconds; None if it never was."""
        middle, tail = sentence_stretches(sentence)

        def whole():
            return heard(recording.path, middle, since) is not None and heard(recording.path, tail, since)
        try:
            return poll(f"'{sentence}' on the recording", whole, timeout, 0.2)
        except Exception:
            return None

    @staticmethod
    def status_when(main, condition, timeout):
        """The status line once condition(its text) holds, or as it is after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            text = main.status()
            if condition(text) or time.monotonic() >= deadline:
                return text
            time.sleep(0.1)

    # --- a full disk at the save ---------------------------------------------------------------

    def full_disk_at_save(self, name, free_pages):
        require_speech(self)
        with Tmpfs(os.path.getsize(options.program) + SPARE_BYTES) as fs, \
                XSession(accessibility=True, sound=True) as x:
            program = fs.copy_in(options.program)
            fs.write("data2.txt", TWO_ROWS)
            recording = self.recording(x)
            game, main = self.launch(x, fs.command([program]), name)
            fs.fill()
            fs.free_pages(free_pages)
            self.assertEqual(fs.free_bytes(), free_pages * 4096, "the disk is not as full as it should be")

            started = time.monotonic()
            main.press("space")
            screen = GameScreen(x, game.pid)
            turns = play_game(screen, lambda turn: key_for(turn.character), started)
            last_key = recording.position_at(max(turn.pressed for turn in turns))
            final = screen.counters()
            screen.wait_until_closed(20)

            after = fs.read("data2.txt")
            status = main.status()
            heard = self.heard(recording, SAVE_FAILED, last_key)
            print(f"\nfull disk{' with room for the lock alone' if free_pages else ''}: data2.txt "
                  f"{len(TWO_ROWS)} bytes before, {len(after)} after; score {final['score']}; "
                  f"status '{status}'; '{SAVE_FAILED}' heard to its end "
                  f"{'%.2f s after the last key' % (heard - last_key) if heard else 'never'}", flush=True)
            self.assertEqual(after, TWO_ROWS, "the old table must stay whole")
            # Why, in the game's language, whether the lock or the table found the disk full.
            self.assertEqual(status, "ハイスコアを保存できませんでした: ディスクに空きがありません。")
            self.assertIsNotNone(heard, f"'{SAVE_FAILED}' was not heard")
            # The table on the screen keeps the result for the rest of the session.
            self.assertEqual(main.score_rows()[0][0], final["score"])

    def test_full_disk_at_save(self):
        # Not even the lock beside the file can be made.
        self.full_disk_at_save("full-disk", free_pages=0)

    def test_full_disk_at_save_with_room_for_the_lock_alone(self):
        # The lock takes the last page of the disk; the new table's write then fails.
        self.full_disk_at_save("full-disk-but-a-page", free_pages=1)

    def test_full_disk_at_record(self):
        """The record of play on a full disk: the game goes on, the old record stays whole, and the
        status line says so."""
        program = copy_program(options.program, self.private.name)
        with Tmpfs(SPARE_BYTES) as fs, XSession(accessibility=True) as x:
            fs.run(["mkdir", "-p", fs.path("onsei-mogura")])
            fs.write("onsei-mogura/record.json", ONE_GAME_RECORD)
            game = x.launch(fs.command([program]), env={"XDG_DATA_HOME": fs.dir},
                            stdout=self.log("full-disk-record"), stderr=subprocess.STDOUT)
            main = MainScreen(x, game.pid, process=game)
            fs.fill()
            fs.free_pages(1)  # room for the lock alone

            started = time.monotonic()
            main.press("space")
            screen = GameScreen(x, game.pid)
            play_game(screen, lambda turn: key_for(turn.character), started)
            screen.wait_until_closed(20)
            status = self.status_when(main, lambda text: text.startswith("記録を保存できませんでした"), 10)
            after = fs.run(["cat", fs.path("onsei-mogura/record.json")])
            print(f"\nfull disk at the record: record.json {len(ONE_GAME_RECORD)} bytes before, "
                  f"{len(after or b'')} after; status '{status}'", flush=True)
            self.assertEqual(after, ONE_GAME_RECORD, "the old record must stay whole")
            self.assertEqual(status, "記録を保存できませんでした: ディスクに空きがありません。")
            self.assertEqual(fs.run(["ls", "-A", fs.path("onsei-mogura")]).decode().split(), ["record.json"],
                             "no damaged copy, no lock left behind")
            self.assertNotEqual(main.score_rows()[0][0], EMPTY_MARK, "the game's score is kept as ever")

    # --- two copies of the game ------------------------------------------------------------------

    def test_two_copies_saving_a_second_apart(self):
        program = copy_program(options.program, self.private.name)
        data_file = os.path.join(os.path.dirname(program), "data2.txt")
        with XSession(accessibility=True) as x:
            first, first_main = self.launch(x, [program], "two-copies-first")
            second, second_main = self.launch(x, [program], "two-copies-second")
            self.assertEqual(second_main.score_rows()[0][0], EMPTY_MARK)

            first_main.press("space")
            first_game = GameScreen(x, first.pid)
            time.sleep(1.0)
            second_main.press("space")
            second_game = GameScreen(x, second.pid)
            play_games_together([first_game, second_game], key_for)
            scores = [first_game.counters()["score"], second_game.counters()["score"]]
            first_game.wait_until_closed(20)
            second_game.wait_until_closed(20)

            with open(data_file, "rb") as f:
                rows = file_rows(f.read())
            print(f"\ntwo copies: scores {scores}; data2.txt keeps {[row[0] for row in rows]}", flush=True)
            self.assertEqual(sorted(row[0] for row in rows), sorted(scores), "both scores are kept")
            # The copy that saved last (usually the second, which started a second later; a busy
            # machine may swap them) shows the table as the file has it, both scores in it.
            def shows_the_file(main):
                return [row for row in main.score_rows() if row[0] != EMPTY_MARK] == rows
            poll("a copy showing the file's table", lambda: shows_the_file(second_main) or shows_the_file(first_main), 10)

    # --- a damaged file --------------------------------------------------------------------------

    def test_damaged_file_kept(self):
        require_speech(self)
        damaged = TWO_ROWS.replace(b"\r\n", b"\n")  # as an editor may save it
        program = copy_program(options.program, self.private.name)
        folder = os.path.dirname(program)
        with open(os.path.join(folder, "data2.txt"), "wb") as f:
            f.write(damaged)
        with XSession(accessibility=True, sound=True) as x:
            recording = self.recording(x)
            launched = recording.position()
            game, main = self.launch(x, [program], "damaged")
            status = self.status_when(main, lambda text: "壊れ" in text, 10)
            heard = self.heard(recording, DAMAGED_FILE, launched)
            print(f"\ndamaged file: status at start '{status}'; told "
                  f"{'%.2f s after the start' % (heard - launched) if heard else 'never'}", flush=True)
            self.assertIn("壊れ", status)
            self.assertIsNotNone(heard, f"'{DAMAGED_FILE}' was not heard")

            main.press("c")
            Screen(x, game.pid, CLEAR_TITLE).wait_until_closed(20)
            poll("the cleared file", lambda: open(os.path.join(folder, "data2.txt"), "rb").read() == EMPTY_FILE, 5)
            kept = sorted(name for name in os.listdir(folder) if name.startswith("data2.txt."))
            self.assertEqual(kept, ["data2.txt.damaged"])
            with open(os.path.join(folder, "data2.txt.damaged"), "rb") as f:
                self.assertEqual(f.read(), damaged, "the damaged file's bytes are kept as they were")
            status = self.status_when(main, lambda text: "data2.txt.damaged" in text, 5)
            print(f"after the clear: {kept}; status '{status}'", flush=True)
            self.assertIn("data2.txt.damaged", status)

    # --- a clear that fails ----------------------------------------------------------------------

    def test_failed_clear_shown_and_heard(self):
        require_speech(self)
        with Tmpfs(os.path.getsize(options.program) + SPARE_BYTES) as fs, \
                XSession(accessibility=True, sound=True) as x:
            program = fs.copy_in(options.program)
            fs.write("data2.txt", TWO_ROWS)
            recording = self.recording(x)
            game, main = self.launch(x, fs.command([program]), "failed-clear")
            wait_until_speech_is_prepared(os.path.join(x.runtime_dir, "cache", "onsei-mogura", "speech"))
            fs.remount_read_only()

            pressed = recording.position()
            main.press("c")
            screen = Screen(x, game.pid, CLEAR_TITLE)
            screen.wait_until_closed(30)
            closed = recording.position_at(time.monotonic())
            clearing = self.heard(recording, CLEARING, pressed)
            failed = self.heard(recording, CLEAR_FAILED, pressed, timeout=3)
            status = main.status()
            print(f"\nfailed clear: the clear screen closed {closed - pressed:.2f} s after 'c'; heard to "
                  f"their ends: '{CLEARING}' {clearing and clearing - pressed} s, '{CLEAR_FAILED}' "
                  f"{failed and failed - pressed} s after 'c'; status '{status}'", flush=True)
            self.assertIsNotNone(clearing, f"'{CLEARING}' was not heard to its end")
            # Closing the screen stops the speech: heard to its end, the failure kept the screen open.
            self.assertIsNotNone(failed, f"'{CLEAR_FAILED}' was not heard to its end")
            self.assertGreater(failed, clearing, "the failure follows the first sentence")
            self.assertEqual(status, CLEAR_FAILED)
            self.assertEqual(fs.read("data2.txt"), TWO_ROWS)
            self.assertEqual(main.score_rows()[0], ROW_85)

    # --- keys that type nothing ------------------------------------------------------------------

    def test_delete_and_tab_not_judged(self):
        program = copy_program(options.program, self.private.name)
        with XSession(accessibility=True) as x:
            game, main = self.launch(x, [program], "delete-tab")
            started = time.monotonic()
            main.press("space")
            screen = GameScreen(x, game.pid)
            after_keys = {}

            def keys_that_type_nothing(turn):
                if turn.number == 1:
                    screen.press("Delete", "Tab", "ISO_Left_Tab")
                    time.sleep(0.5)
                    after_keys.update(screen.counters())
            turns = play_game(screen, lambda turn: key_for(turn.character), started,
                              before_key=keys_that_type_nothing)
            final = screen.counters()
            print(f"\nDelete, Tab and Shift+Tab in turn 1, then right keys: counters after those keys "
                  f"{after_keys}, at the end {final}", flush=True)
            self.assertEqual(after_keys, turns[0].counters_before, "Delete or Tab was judged")
            self.assertEqual(counter_value(turns[0].counters_after["correct"]), 10)
            self.assertEqual(counter_value(final["correct"]), 100)

    # --- markup in the file ----------------------------------------------------------------------

    def test_markup_shown_as_text(self):
        rows = [("85", "<font size=7>2001年5月12日</font>", "15:44:47"), ("<b>60</b>", "2001年5月3日", "<i>9</i>")]
        program = copy_program(options.program, self.private.name)
        with open(os.path.join(os.path.dirname(program), "data2.txt"), "wb") as f:
            f.write(record_bytes(rows))
        with XSession(accessibility=True) as x:
            game, main = self.launch(x, [program], "markup")
            shown = poll("the table", lambda: main.score_rows()[0][0] != EMPTY_MARK and main.score_rows(), 10)
            print(f"\nmarkup in data2.txt: the table shows {shown[:2]}", flush=True)
            self.assertEqual(shown[:2], rows)

    # --- a damaged clip in the speech cache ------------------------------------------------------

    def test_corrupted_cache_clip_synthesized_again(self):
        require_speech(self)
        program = copy_program(options.program, self.private.name)
        first_sentence = stretches_of(sentence_samples(MENU_FIRST_SENTENCE))
        with XSession(sound=True) as x:
            cache = os.path.join(x.runtime_dir, "cache", "onsei-mogura", "speech")
            recording = self.recording(x)

            # A first run fills the cache; the clip of the menu's first sentence is found by its sound.
            game = x.launch([program], stdout=self.log("cache-first"), stderr=subprocess.STDOUT)
            window = x.wait_for_window(MAIN_TITLE, pid=game.pid, process=game)

            def clip_of_the_first_sentence():
                for name in os.listdir(cache) if os.path.isdir(cache) else []:
                    with open(os.path.join(cache, name), "rb") as f:
                        data = f.read()
                    if sum(stretch in data for stretch in first_sentence) * 2 > len(first_sentence):
                        return name, data
                return None
            name, original = poll("the first sentence's clip in the cache", clip_of_the_first_sentence, 30, 0.2)
            x.close_window(window)
            self.assertEqual(game.wait(10), 0)

            # Noise over the middle of the clip, the file's length unchanged.
            damaged_from, damaged_to = len(original) * 3 // 10 // 2 * 2, len(original) * 7 // 10 // 2 * 2
            noise = random.Random(11).randbytes(damaged_to - damaged_from)
            with open(os.path.join(cache, name), "r+b") as f:
                f.seek(damaged_from)
                f.write(noise)
            original_sound = stretches_of(original[damaged_from:damaged_to], start=0.1, end=0.9)
            noise_sound = stretches_of(noise, start=0.1, end=0.9)

            start = recording.position()
            game = x.launch([program], stdout=self.log("cache-second"), stderr=subprocess.STDOUT)
            x.wait_for_window(MAIN_TITLE, pid=game.pid, process=game)
            onset = poll("the menu", lambda: recording.speech_onset(start, recording.position()), 20)
            poll("the first sentence to be over", lambda: recording.position() > onset + 4, 10)

            def restored():
                try:
                    with open(os.path.join(cache, name), "rb") as f:
                        return f.read() == original
                except FileNotFoundError:
                    return False
            try:
                poll("the clip made again", restored, 30, 0.2)
                made_again = True
            except Exception:
                made_again = False
            sentence_heard = heard(recording.path, original_sound, start)
            noise_heard = any_heard(recording.path, noise_sound, start)
            print(f"\ncorrupted clip {name[:12]}…: made again {made_again}; the damaged part heard as "
                  f"{'speech' if sentence_heard else 'noise' if noise_heard else 'nothing'}", flush=True)
            self.assertFalse(noise_heard, "the damaged clip was played")
            self.assertIsNotNone(sentence_heard, "the sentence was not heard whole")
            self.assertTrue(made_again, "the clip in the cache was not synthesized again")


def main():
    global options
    options, rest = parse_test_options()
    if rest:
        unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
    names = unittest.TestLoader().getTestCaseNames(Faults)
    failed = [name for name in names
              if subprocess.run([sys.executable, os.path.abspath(__file__), "--program", options.program,
                                 "--artifacts", options.artifacts, f"Faults.{name}"]).returncode]
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
