#!/usr/bin/python3
"""The lessons on a real X server with real keys and recorded speech, as a beginner takes them:
"f" (in the kana set "ﾊ", with the kana keyboard layout) opens "レッスン", which names the first
lesson's keys; a key pressed before space is heard with its place and shown; space starts the
lesson, whose new keys are introduced (one wrong key answered with the wanted key's finger and row)
and then drilled on the game screen, all right; the lesson screen comes back naming the second lesson
(the alphabet's also after a restart), and data2.txt is left byte for byte as it was. With the screen
reader's lead-in forced on, the lesson window waits before it speaks, space in that wait starts the
lesson, and the window waits again before it says the drill's result.

Each case runs in a process of its own (the accessibility library stays bound to the first
desktop's bus):
  LessonsOnARealDesktop.test_alphabet_first_lesson_passed
  LessonsOnARealDesktop.test_kana_first_lesson_passed_with_kana_keys
  LessonsOnARealDesktop.test_lead_in_before_the_lesson_window_speaks
  LessonsOnARealDesktop.test_drill_answered_by_ear
  LessonsOnARealDesktop.test_japanese_keys_named_and_escape_leaves_a_drill

usage: lesson_test.py --program PATH [--artifacts DIR] [LessonsOnARealDesktop.test_...]
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import HarnessError, XSession, parse_test_options, poll  # noqa: E402
from game_screens import (GAME_TITLE, KANA_CAPTION, LESSON_TITLE, GameScreen, MainScreen,  # noqa: E402
                          Screen, copy_program, key_for, record_bytes)

SCREEN_KEYS = "始めるのは、スペース。戻るのは、エスケープ。ほかの キーを 押すと、その キーの 場所を 言います。"
# Said before the first lesson's first key.
COLUMNS_SLANT = ("指は それぞれ 自分の 列を 上下に 動きます。"
                 "列は 斜めで、上の段は 少し 左、下の段は 少し 右に ずれています。")
PASSED = "合格です。次の レッスンです。"
DRILL_TURNS = 10
# A table with one score in it: a lesson must leave it as it is.
SCORES = record_bytes([("95", "2026/12/01", "10:00:00")])

# What each set's first two lessons say and the keys the beginner presses. The wrong key in the
# first introduction is the one left of the wanted key, typed by the same hand.
ALPHABET = {
    "set": "alphabet",
    "open": "f",
    "first": "レッスン 1。新しい キーは、Ｆ、Ｊです。",
    "second": "レッスン 2。新しい キーは、Ｄ、Ｋです。",
    "introductions": [("F", COLUMNS_SLANT + "フランス Ｆ。左手 人差し指の、ホームの段です。押して ください。"),
                      ("J", "ジャパン Ｊ。右手 人差し指の、ホームの段です。押して ください。")],
    "explored": [("d", "デンマーク Ｄ。左手 中指の、ホームの段です。"),
                 ("Tab", "タブ キーです。")],
    "wrong": ("d", "左手 人差し指の、ホームの段です。"),
}
KANA = {
    "set": "kana",
    "open": "kana_HA",
    "first": "レッスン 1。新しい キーは、葉書の ハ、マッチの まです。",
    "second": "レッスン 2。新しい キーは、新聞の し、野原の のです。",
    "introductions": [("ﾊ", COLUMNS_SLANT + "葉書の ハ。左手 人差し指の、ホームの段です。押して ください。"),
                      ("ﾏ", "マッチの ま。右手 人差し指の、ホームの段です。押して ください。")],
    "explored": [("kana_SHI", "新聞の し。左手 中指の、ホームの段です。"),
                 ("kana_RO", "ローマの ろ。右手 小指の、下の段の 一つ 右です。")],
    "wrong": ("kana_SHI", "左手 人差し指の、ホームの段です。"),
}

# Generous limits for a busy machine: none of them is a measured figure.
HEARD_WITHIN = 10    # from a key (or a window) to the first words it brings
SAID_WITHIN = 30     # for a sentence to be said to its end
QUIET = 1.2          # silence longer than any pause inside one of the lesson's sayings
LEAD_IN = 2.5
WINDOW_MARGIN = 0.2  # the game may start speaking just before its window is seen mapped
AFTER_CHANGE = 0.15  # the device's last block of the window left may sound this long
GONE_SEEN_LATE = 0.5  # a window is seen gone up to a poll of the window list late
SWITCH_PAUSE = 3.4   # after a switch the main screen ignores commands 3 s
BETWEEN_SAYINGS = 0.5  # silence that ends a mark: the game pauses 1 s after it, its words far less
FRAME = 0.01
# The first lesson's result and opening of the second, said whole, last about 12 s; cut by a key and
# followed by that key's place, no more than 5.
RESULT_SAID_WHOLE = 8.0
options = None


def unless_busy(read):
    """What read() finds over the accessibility bus, or None when the program did not answer in
    time: on a loaded machine a busy moment is no fault, and the caller asks again."""
    from gi.repository import GLib
    try:
        return read()
    except GLib.GError as error:
        if "Did not receive a reply" not in str(error):
            raise
        return None


class Beginner:
    """A player on a private desktop with the game's sound recorded, who listens to each saying
    before the next key."""

    def __init__(self, test, x, folder, lead_in="off"):
        self.test, self.x = test, x
        self.recording = x.record(os.path.join(folder, "sound.raw"))
        self.recording.wait_until_steady()
        program = copy_program(options.program, folder)
        self.scores_path = os.path.join(os.path.dirname(program), "data2.txt")
        with open(self.scores_path, "wb") as f:
            f.write(SCORES)
        name = test.id().rsplit(".", 1)[-1]
        self.log = open(os.path.join(options.artifacts, f"{name}-program.log"), "w")
        test.addCleanup(self.log.close)
        self.argv = [program, "--lead-in", lead_in]
        if lead_in == "on":
            self.argv += ["--lead-in-seconds", str(LEAD_IN)]
        self.start()

    def start(self):
        self.process = self.x.launch(self.argv, stdout=self.log, stderr=subprocess.STDOUT)
        self.main = MainScreen(self.x, self.process.pid, process=self.process)
        self.lesson = None

    def end(self):
        """Closes the main window: the program ends, well."""
        self.x.close_window(self.main.window)
        self.test.assertEqual(self.process.wait(30), 0)

    def now(self):
        return self.recording.position_at(time.monotonic())

    def heard(self, since, what):
        """The place in the recording where speech starts after `since`."""
        rec = self.recording
        return poll(what, lambda: rec.speech_onset(since, rec.position()), HEARD_WITHIN, 0.02)

    def said_to_its_end(self, onset, what):
        rec = self.recording
        return poll(f"{what} to end", lambda: rec.silence_after(onset, QUIET), SAID_WITHIN, 0.05)

    def shows(self, text, what, timeout=HEARD_WITHIN):
        """Waits until the lesson window's one label reads `text`."""
        seen = []

        def showing():
            labels = unless_busy(lambda: list(self.lesson.labels().values()))
            if labels is not None:
                seen[:] = labels
            return labels == [text]
        try:
            poll(f"the lesson window to show {what}: '{text}'", showing, timeout)
        except HarnessError as error:
            raise HarnessError(f"{error}; it shows {seen}") from None

    def open_lessons(self, key):
        """Opens the lesson window with a key on the main screen; returns the place in the
        recording from which its words are listened for."""
        self.main.press(key)
        _, shown = self.x.wait_for_window_shown(LESSON_TITLE)
        self.lesson = Screen(self.x, self.process.pid, LESSON_TITLE, process=self.process)
        # The menu it covers is cut as it opens; the device's last block may still sound.
        return self.recording.position_at(shown) + AFTER_CHANGE

    def press_and_hear(self, keysym, text, what):
        """Presses a key once the lesson's voice is quiet; it is shown and heard."""
        pressed = self.now()
        self.lesson.press(keysym)
        self.shows(text, what)
        self.said_to_its_end(self.heard(pressed, what), what)
        print(f"{keysym}: '{text}'", flush=True)

    def drill_record(self, set_name, *keys):
        """What the record of play holds of the last game and of the keys drilled: why a drill
        failed, when it did (a machine too busy to read the characters in time, say)."""
        path = os.path.join(self.x.data_home, "onsei-mogura", "record.json")
        with open(path, encoding="utf-8") as f:
            record = json.load(f)[set_name]
        characters = record["characters"]
        return {"last game": record["recentGames"][-1],
                **{key: {field: characters[key].get(field) for field in ("right", "wrong", "recentRightMs",
                                                                          "recentRightDuringPrompt")}
                   for key in keys if key in characters}}

    def scores_unchanged(self):
        with open(self.scores_path, "rb") as f:
            self.test.assertEqual(f.read(), SCORES, "a lesson never writes data2.txt")


def fresh_onset(player, since, what):
    """The start of the first saying that begins after `since`: a sound already going on then (the
    tail of an earlier saying) does not count."""
    rec = player.recording
    start = since
    if rec.speech_onset(since, since + 2 * FRAME, min_seconds=FRAME) is not None:
        start = poll(f"the sound going on before {what} to end",
                     lambda: rec.silence_after(since, BETWEEN_SAYINGS / 2), SAID_WITHIN, 0.02)
    return player.heard(start, what)


def answer_drill(player, drill, keys, since):
    """Answers the drill by ear, as a blind player does: each turn's prompt is waited for (the first
    one after `since`, the place in the recording where its window was shown; the others after the
    last mark), its character read then and its key pressed. The first prompt must start after its
    character can be read. A key may come twice in a row. Returns the characters."""
    def shown():
        text = unless_busy(drill.drawn_character)
        return text if text in keys else None
    characters = []
    for turn in range(1, DRILL_TURNS + 1):
        if turn == 1:
            character = poll("the first character", shown, HEARD_WITHIN, 0.02)
            read = player.now()
            prompt = fresh_onset(player, read, "the first prompt")
            print(f"turn 1: {character} read {read - since:.2f} s after the window was shown, "
                  f"its prompt heard {prompt - read:.2f} s later", flush=True)
        else:
            prompt = fresh_onset(player, since, f"the prompt of turn {turn}")
            character = poll(f"the character of turn {turn}", shown, HEARD_WITHIN, 0.02)
            print(f"turn {turn}: {character}, heard {prompt - since:.2f} s after the mark", flush=True)
        characters.append(character)
        pressed = player.now()
        drill.press(key_for(character))
        if turn < DRILL_TURNS:
            mark = player.heard(pressed, f"the mark of turn {turn}")
            since = poll(f"the mark of turn {turn} to end",
                         lambda: player.recording.silence_after(mark, BETWEEN_SAYINGS), SAID_WITHIN, 0.02)
    return characters


class LessonsOnARealDesktop(unittest.TestCase):
    def setUp(self):
        self.private = tempfile.TemporaryDirectory(prefix="mogura-lesson-test-")
        self.addCleanup(self.private.cleanup)

    def pass_first_lesson(self, player, lessons):
        """Opens the lessons, explores keys, takes the first lesson all right and returns to the
        main screen."""
        opening = player.heard(player.open_lessons(lessons["open"]), "the opening")
        player.shows(lessons["first"] + SCREEN_KEYS, "the first lesson")
        player.said_to_its_end(opening, "the opening")

        for keysym, place in lessons["explored"]:
            player.press_and_hear(keysym, place, f"the place of {keysym}")

        # Space: the first key's place; a wrong key, the way from it; the right key, "まる".
        (first, first_place), (second, second_place) = lessons["introductions"]
        player.press_and_hear("space", first_place, "the first new key")
        wrong, way = lessons["wrong"]
        player.press_and_hear(wrong, way, "the way to the first key")
        player.lesson.press(key_for(first))
        player.shows(second_place, "the second new key", SAID_WITHIN)
        player.lesson.press(key_for(second))

        _, shown = player.x.wait_for_window_shown(GAME_TITLE, timeout=SAID_WITHIN)
        drill = GameScreen(player.x, player.process.pid, timeout=SAID_WITHIN)
        characters = answer_drill(player, drill, {first, second}, player.recording.position_at(shown))
        drill.wait_until_closed(30)
        print(f"drill: {' '.join(characters)}; recorded: {player.drill_record(lessons['set'], first, second)}",
              flush=True)
        self.assertEqual(set(characters), {first, second}, "the first lesson drills its two keys")

        back = player.now()
        player.lesson = Screen(player.x, player.process.pid, LESSON_TITLE, timeout=SAID_WITHIN,
                               process=player.process)
        player.shows(PASSED + lessons["second"] + SCREEN_KEYS, "the second lesson", SAID_WITHIN)
        player.heard(back, "the result")
        player.scores_unchanged()

        player.lesson.press("Escape")
        player.lesson.wait_until_closed(10)

    def test_alphabet_first_lesson_passed(self):
        with XSession(accessibility=True, sound=True) as x:
            player = Beginner(self, x, self.private.name)
            self.pass_first_lesson(player, ALPHABET)
            # The lesson reached is kept: the next start offers the second lesson.
            player.end()
            player.start()
            player.heard(player.open_lessons(ALPHABET["open"]), "the opening after a restart")
            player.shows(ALPHABET["second"] + SCREEN_KEYS, "the second lesson after a restart")
            player.lesson.press("Escape")
            player.lesson.wait_until_closed(10)
            player.scores_unchanged()
            player.end()

    def test_kana_first_lesson_passed_with_kana_keys(self):
        with XSession(accessibility=True, sound=True) as x:
            player = Beginner(self, x, self.private.name)
            player.main.press("0")
            player.main.wait_for_caption(KANA_CAPTION)
            time.sleep(SWITCH_PAUSE)
            x.set_keyboard_layout("jp", "kana")
            self.pass_first_lesson(player, KANA)
            player.end()

    def test_lead_in_before_the_lesson_window_speaks(self):
        with XSession(accessibility=True, sound=True) as x:
            player = Beginner(self, x, self.private.name, lead_in="on")
            opened = player.open_lessons("f")
            words = player.heard(opened, "the opening") - (opened - AFTER_CHANGE)
            print(f"the lesson window spoke {words:.2f} s after it was shown", flush=True)
            self.assertGreater(words, LEAD_IN - WINDOW_MARGIN, "the lesson window spoke before its wait was over")
            player.shows(ALPHABET["first"] + SCREEN_KEYS, "the first lesson")
            player.lesson.press("Escape")
            player.lesson.wait_until_closed(10)

            # Space in the wait starts the lesson: its first key is introduced. After the drill, the
            # lesson window waits again before it says the result.
            opened = player.open_lessons("f")
            time.sleep(max(0.0, player.recording.moment_of(opened) + 1.0 - time.monotonic()))
            pressed = player.now()
            player.lesson.press("space")
            (first, first_place), (second, second_place) = ALPHABET["introductions"]
            player.shows(first_place, "the first new key", SAID_WITHIN)
            player.heard(pressed, "the first new key")
            player.lesson.press(key_for(first))
            player.shows(second_place, "the second new key", SAID_WITHIN)
            player.lesson.press(key_for(second))
            _, shown = x.wait_for_window_shown(GAME_TITLE, timeout=SAID_WITHIN)
            drill = GameScreen(x, player.process.pid, timeout=SAID_WITHIN)
            answer_drill(player, drill, {first, second}, player.recording.position_at(shown))
            drill.wait_until_closed(30)
            back = player.now()
            words = player.heard(back, "the result") - back
            print(f"the result was said {words:.2f} s after the drill's window was seen gone", flush=True)
            self.assertGreater(words, LEAD_IN - GONE_SEEN_LATE, "the result was said before the wait was over")
            player.shows(PASSED + ALPHABET["second"] + SCREEN_KEYS, "the second lesson", SAID_WITHIN)
            player.lesson.press("Escape")
            player.lesson.wait_until_closed(10)
            player.end()

    def introduce_first_lesson(self, player):
        """Opens the lessons, starts the first lesson and presses its two new keys, each once its
        instruction has been heard; returns when the drill's window is shown, with the place in the
        recording of its showing."""
        player.said_to_its_end(player.heard(player.open_lessons("f"), "the opening"), "the opening")
        (first, first_place), (second, second_place) = ALPHABET["introductions"]
        for key, place, what in (("space", first_place, "the first new key"),
                                 (key_for(first), second_place, "the second new key")):
            pressed = player.now()
            player.lesson.press(key)
            player.shows(place, what, SAID_WITHIN)
            player.said_to_its_end(player.heard(pressed, what), what)
        player.lesson.press(key_for(second))
        _, shown = player.x.wait_for_window_shown(GAME_TITLE, timeout=SAID_WITHIN)
        return player.recording.position_at(shown)

    def test_drill_answered_by_ear(self):
        with XSession(accessibility=True, sound=True) as x:
            player = Beginner(self, x, self.private.name)
            since = self.introduce_first_lesson(player)
            drill = GameScreen(x, player.process.pid, timeout=SAID_WITHIN)
            characters = answer_drill(player, drill, {"F", "J"}, since)
            print(f"drill: {' '.join(characters)}", flush=True)
            closed = drill.wait_until_closed(30)

            # A key explored as the result begins is answered after it, not in its place.
            result = player.heard(player.recording.position_at(closed), "the result")
            player.lesson = Screen(x, player.process.pid, LESSON_TITLE, timeout=SAID_WITHIN, process=player.process)
            player.lesson.press("d")
            end = player.said_to_its_end(result, "the result and the key explored")
            heard_for = player.recording.speech_seconds(result, end)
            print(f"the result and the key's place sounded {heard_for:.1f} s", flush=True)
            self.assertGreater(heard_for, RESULT_SAID_WHOLE, "the key cut the result short")
            player.shows(PASSED + ALPHABET["second"] + SCREEN_KEYS, "the result", SAID_WITHIN)
            player.scores_unchanged()
            player.lesson.press("Escape")
            player.lesson.wait_until_closed(10)
            player.end()

    def test_japanese_keys_named_and_escape_leaves_a_drill(self):
        with XSession(accessibility=True, sound=True) as x:
            x.set_keyboard_layout("jp")
            player = Beginner(self, x, self.private.name)
            player.said_to_its_end(player.heard(player.open_lessons("f"), "the opening"), "the opening")
            for keysym, said in (("Eisu_toggle", "英数 キーです。"), ("Hiragana_Katakana", "かな キーです。"),
                                 ("semicolon", "セミコロン。右手 小指の、ホームの段です。")):
                player.press_and_hear(keysym, said, f"the name of {keysym}")
            player.lesson.press("Escape")
            player.lesson.wait_until_closed(10)

            # Escape in the drill: back to the lesson window, which names the same lesson, and the
            # record is as it was.
            record = os.path.join(x.data_home, "onsei-mogura", "record.json")
            before = open(record, "rb").read() if os.path.exists(record) else None
            since = self.introduce_first_lesson(player)
            drill = GameScreen(x, player.process.pid, timeout=SAID_WITHIN)
            fresh_onset(player, since, "the first prompt")
            drill.press("Escape")
            drill.wait_until_closed(10)
            player.lesson = Screen(x, player.process.pid, LESSON_TITLE, timeout=SAID_WITHIN, process=player.process)
            player.shows(ALPHABET["first"] + SCREEN_KEYS, "the same lesson again", SAID_WITHIN)
            after = open(record, "rb").read() if os.path.exists(record) else None
            self.assertEqual(after, before, "a drill left by Escape is not recorded")
            player.lesson.press("Escape")
            player.lesson.wait_until_closed(10)
            player.end()



def main():
    global options
    options, rest = parse_test_options()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
