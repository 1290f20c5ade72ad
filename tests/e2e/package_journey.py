#!/usr/bin/python3
"""The game installed from its Debian package, played on a private desktop: run by package_test.py,
as the test user for the whole journey of a new player (InstalledJourney) and as root for a first
start (FirstStartAsRoot). In both, the scores go to the player's own data folder
($XDG_DATA_HOME/onsei-mogura/data2.txt), and the start that creates the file says where, on
stderr and on the main screen's status line; nothing is written beside the installed executable.

usage: package_journey.py --program /usr/games/onsei-mogura --artifacts DIR TEST_NAME
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journey_test  # noqa: E402
from game_screens import MainScreen  # noqa: E402
from xsession import HarnessError, XSession, parse_test_options, poll  # noqa: E402

STATUS_AT = (8, 480)  # the status line at the bottom of the main screen
CREATED_STATUS = "ハイスコアのファイルを作りました: "

options = None


def score_file_of(x):
    return os.path.join(x.data_home, "onsei-mogura", "data2.txt")


def status_line(main):
    """The status line's text, or None while it is empty (or not exposed while empty)."""
    try:
        return main.text_at(STATUS_AT) or None
    except HarnessError:
        return None


def check_first_start(test, x, main, log_path):
    """The score file was made in the data folder, not beside the executable, and both stderr and
    the status line name it."""
    data_file = score_file_of(x)
    poll("the new score file", lambda: os.path.isfile(data_file), 10)
    beside = os.path.join(os.path.dirname(os.path.realpath(options.program)), "data2.txt")
    test.assertFalse(os.path.exists(beside), f"{beside} was written")
    status = poll("the status line", lambda: status_line(main), 10)
    test.assertEqual(status, CREATED_STATUS + data_file)
    with open(log_path, encoding="utf-8", errors="replace") as f:
        test.assertIn(data_file, f.read(), "stderr does not say where the scores are")
    return data_file


class InstalledGameJourney(journey_test.Journey):
    # The package test plays right after building the package, with an empty speech cache: the
    # first menu may still be in synthesis on a busy machine. How soon it is heard is the journey
    # test's business; here it must be heard.
    menu_heard_within = 3.0

    def __init__(self, test, x, recording, program):
        super().__init__(test, x, recording, program, data_file=score_file_of(x))

    def start(self, log):
        super().start(log)
        check_first_start(self.test, self.x, self.main, log.name)
        self.note(f"scores kept in {self.data_file}, as the status line and stderr say")


class InstalledJourney(journey_test.WholeJourney):
    """The e2e suite's journey of a new player, with the installed program itself."""

    def program_to_play(self, folder):
        return options.program

    def new_journey(self, x, recording, program):
        return InstalledGameJourney(self, x, recording, program)


class FirstStartAsRoot(unittest.TestCase):
    def test_root_too_keeps_the_scores_in_its_data_folder(self):
        self.assertEqual(os.geteuid(), 0, "run this one as root")
        with XSession(accessibility=True, sound=True) as x:
            log_path = os.path.join(options.artifacts, "first-start-as-root-program.log")
            with open(log_path, "w") as log:
                game = x.launch([options.program], stdout=log, stderr=subprocess.STDOUT)
            main = MainScreen(x, game.pid, process=game)
            data_file = check_first_start(self, x, main, log_path)
            with open(data_file, "rb") as f:
                self.assertEqual(f.read(), journey_test.EMPTY_FILE)
            main.press("e")
            self.assertEqual(game.wait(10), 0)
        print(f"\nroot's first start: scores in {data_file}", flush=True)


def main():
    global options
    options, rest = parse_test_options()
    journey_test.options = options
    if not rest:
        sys.exit("name the test to run: InstalledJourney.test_... or FirstStartAsRoot")
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
