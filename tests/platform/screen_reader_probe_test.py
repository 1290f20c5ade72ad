#!/usr/bin/python3
"""The screen-reader probe against real D-Bus: the game's question asked by a small program
(screen_reader_probe_check) on a private desktop.

- the accessibility buses without a screen reader: no;
- a client sets org.a11y.Status.ScreenReaderEnabled, as desktops do when the player turns the
  screen reader on: yes, and no again once it is cleared;
- Orca itself running (it does not set that flag; it is found by name on the registry): yes;
- the watch the game keeps: no at first, yes soon after Orca is started later, still yes while the
  registry is too busy to answer, no again once Orca ends;
- no bus at all, or a session bus without the accessibility services: no, at once;
- a bus that takes the connection and never answers: no, within the bound rather than D-Bus's own
  25 s timeout, and the next question does not pile up behind it.

usage: screen_reader_probe_test.py --program PATH [--artifacts DIR]
"""

import contextlib
import os
import queue
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xsession import XSession, parse_test_options, poll  # noqa: E402
from screen_reader import Orca  # noqa: E402

BOUND_MS = 50
# A generous limit for "within the bound" on a busy machine: far below D-Bus's 25 s.
WITHIN = 1.0
# The bound of the questions of the game's watch (DBusScreenReaderProbe::kWatchBound): the answers
# that must be "yes" are asked with it, since a busy machine can outlast 50 ms.
WATCH_BOUND_MS = 3000
# How long a new answer of the watch may take to come on a busy machine (it asks 0.3 s after a change).
WATCH_LIMIT = 20

options = None


def ask(env, times=3, address=None, bound_ms=BOUND_MS):
    """[(running, milliseconds)] of `times` questions asked by one process."""
    argv = [options.program, "--times", str(times), "--bound-ms", str(bound_ms)]
    if address:
        argv += ["--address", address]
    out = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=60, check=True).stdout
    answers = []
    for line in out.splitlines():
        fields = dict(field.split("=") for field in line.split())
        answers.append((fields["running"] == "1", float(fields["ms"])))
    print(f"  {answers}", flush=True)
    return answers


class Watch:
    """The probe's watch in a process of its own, its answers read as they come."""

    def __init__(self, env, seconds):
        self.process = subprocess.Popen([options.program, "--watch", str(seconds)], env=env,
                                        stdout=subprocess.PIPE, text=True)
        self.answers = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            fields = dict(field.split("=") for field in line.split())
            self.answers.put(fields["running"] == "1")

    def next_answer(self, timeout):
        """The next new answer within timeout s, or None."""
        try:
            answer = self.answers.get(timeout=timeout)
        except queue.Empty:
            return None
        print(f"  watch: {answer}", flush=True)
        return answer

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()


def screen_reader_flag(x):
    out = x.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                 "org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status",
                 "string:ScreenReaderEnabled"]).stdout
    return "boolean true" in out


def set_screen_reader_flag(x, value):
    x.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
           "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
           "string:ScreenReaderEnabled", f"variant:boolean:{'true' if value else 'false'}"])


@contextlib.contextmanager
def registry_stopped(x):
    """The accessibility registry stopped (as a desktop too busy to answer), then let go on."""
    registry = x.service("at-spi2-registryd")
    registry.send_signal(signal.SIGSTOP)
    try:
        yield
    finally:
        registry.send_signal(signal.SIGCONT)


def join_accessibility_bus(x):
    env = dict(x.env(), DBUS_SESSION_BUS_ADDRESS=x.atspi_bus)
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"],
                   env=env, capture_output=True, timeout=30, check=True)


class SilentBus:
    """A Unix socket that accepts connections and never says a word."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "silent-bus")
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(self.path)
        self.server.listen(8)
        self.clients = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            self.clients.append(client)

    def close(self):
        for client in self.clients:
            client.close()
        self.server.close()


class ScreenReaderProbe(unittest.TestCase):
    def test_on_a_desktop_with_the_accessibility_buses(self):
        folder = os.path.join(options.artifacts, "probe")
        with XSession(accessibility=True, sound=True) as x:
            env = x.env()
            with self.subTest("no screen reader"):
                self.assertEqual([running for running, _ in ask(env)], [False] * 3)
            with self.subTest("the desktop's screen-reader flag"):
                set_screen_reader_flag(x, True)
                self.assertEqual([running for running, _ in ask(env, bound_ms=WATCH_BOUND_MS)], [True] * 3)
                set_screen_reader_flag(x, False)
                self.assertEqual([running for running, _ in ask(env)], [False] * 3)
            with self.subTest("Orca running"):
                orca = Orca(x, folder)
                orca.start()
                self.assertFalse(screen_reader_flag(x), "Orca is found without the desktop's flag")
                # As the game's watch asks: without a bound that a busy desktop can outlast.
                self.assertEqual([running for running, _ in ask(env, bound_ms=WATCH_BOUND_MS)], [True] * 3)
                orca.stop()
                poll("Orca to leave the registry", lambda: not ask(env, 1)[0][0], 10, 0.2)

    def test_the_watch_finds_a_screen_reader_started_later(self):
        folder = os.path.join(options.artifacts, "probe-watch")
        with XSession(accessibility=True, sound=True) as x:
            watch = Watch(x.env(), 300)
            try:
                self.assertIs(watch.next_answer(WATCH_LIMIT), False, "the first answer, before Orca")
                orca = Orca(x, folder)
                orca.start()
                self.assertIs(watch.next_answer(WATCH_LIMIT), True, "Orca started after the watch")
                with registry_stopped(x):
                    # A program joining the accessibility bus makes the watch ask again; the
                    # registry cannot answer in time. Orca still runs: no new answer.
                    join_accessibility_bus(x)
                    self.assertIsNone(watch.next_answer(2 * WATCH_BOUND_MS / 1000 + 2),
                                      "a question left unanswered changed the answer")
                orca.stop()
                self.assertIs(watch.next_answer(WATCH_LIMIT), False, "Orca ended")
                set_screen_reader_flag(x, True)
                self.assertIs(watch.next_answer(WATCH_LIMIT), True, "the desktop's flag set")
                set_screen_reader_flag(x, False)
                self.assertIs(watch.next_answer(WATCH_LIMIT), False, "the desktop's flag cleared")
            finally:
                watch.stop()

    def test_without_an_answer(self):
        with tempfile.TemporaryDirectory(prefix="mogura-probe-") as folder:
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")}
            empty = os.path.join(folder, "empty")
            os.mkdir(empty)
            cases = {
                "no bus given": (dict(env, XDG_RUNTIME_DIR=empty), None),
                "a bus that is not there": (env, f"unix:path={folder}/nothing"),
            }
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                    f"--address=unix:path={folder}/bus"], env=dict(env, XDG_RUNTIME_DIR=folder),
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                   start_new_session=True)
            silent = SilentBus(folder)
            try:
                bus.stdout.readline()
                cases["a session bus without accessibility"] = (env, f"unix:path={folder}/bus")
                cases["a bus that never answers"] = (env, f"unix:path={silent.path}")
                for name, (case_env, address) in cases.items():
                    with self.subTest(name):
                        answers = ask(case_env, 2, address)
                        self.assertEqual([running for running, _ in answers], [False, False])
                        for _, ms in answers:
                            self.assertLess(ms / 1000, WITHIN)
            finally:
                silent.close()
                bus.terminate()
                bus.wait(10)
                bus.stdout.close()


def main():
    global options
    options, rest = parse_test_options()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
