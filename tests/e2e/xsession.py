"""A private X desktop for end-to-end tests and tools: Xvfb, optionally the accessibility buses and a
private sound server (PulseAudio null sink) with a recorder, the game, its window, screenshots, real
key presses and a desktop-style close.

Everything started here is stopped by its PID when the session ends, program first.

    with XSession() as x:
        game = x.launch([exe])
        win = x.wait_for_window("音声もぐらたたきゲーム", pid=game.pid)
        x.screenshot("shot.png", window=win)
        x.close_window(win)
        assert game.wait(5) == 0

Run with Debian's /usr/bin/python3 (python3-xlib and python3-pyatspi exist only for it).
"""

import argparse
import array
import collections
import math
import operator
import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time

from Xlib import X, XK, display as xdisplay, protocol
from Xlib.ext import xtest

XK.load_keysym_group("katakana")  # kana_A ... semivoicedsound: not loaded by default
XK.load_keysym_group("xkb")  # ISO_Left_Tab (Shift+Tab) and the like

_pyatspi_bus = None  # the accessibility bus pyatspi connected to; it cannot change afterwards

DEFAULT_SCREEN = "1280x1024x24"
IMPORT = "/usr/bin/import"  # ImageMagick's, by full path: other programs are called "import" too
PULSE_NULL_SINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools",
                               "pulse_null_sink.sh")


class HarnessError(RuntimeError):
    pass


def parse_test_options(argv=None):
    """The options every end-to-end test script takes: --program (the game to run) and --artifacts
    (where screenshots and recordings go). Returns (options, the rest for unittest)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", default=os.getcwd())
    options, rest = parser.parse_known_args(argv)
    os.makedirs(options.artifacts, exist_ok=True)
    return options, rest


def poll(what, condition, timeout, interval=0.05):
    """Calls condition() until it returns something true, and returns that; raises after timeout s."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class XSession:
    """Xvfb on a free display number (-noreset, so a keyboard layout survives clients leaving)."""

    def __init__(self, screen=DEFAULT_SCREEN, accessibility=False, sound=False,
                 force_qt_accessibility=True):
        """accessibility starts the session bus and the accessibility buses. Qt joins them only
        when something asks for accessibility at its start (a running screen reader sets
        org.a11y.Status.IsEnabled), or when QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set:
        force_qt_accessibility sets it for every program started here. A test that checks that the
        game joins the bus by itself, or that runs a screen reader first, turns it off."""
        self.screen = screen
        self.accessibility = accessibility
        self.sound = sound
        self.force_qt_accessibility = force_qt_accessibility
        self.runtime_dir = None
        self.display_name = None
        self.atspi_bus = None
        self._sound_env = {}   # how programs reach the private sound server
        self._sound_dir = None
        self._processes = []  # (name, Popen), stopped in reverse order
        self._xlib = None

    # --- lifecycle --------------------------------------------------------------------------------

    def __enter__(self):
        try:
            self.runtime_dir = tempfile.mkdtemp(prefix="mogura-x-")  # mode 700
            for folder in ("data", "config", "cache"):
                os.mkdir(os.path.join(self.runtime_dir, folder))
            self._start_xvfb()
            if self.accessibility:
                self._start_accessibility_buses()
            if self.sound:
                self._start_sound_server()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        if self._xlib is not None:
            self._xlib.close()
            self._xlib = None
        for name, process in reversed(self._processes):
            stop_process(process)
        self._processes.clear()
        if self._sound_dir:
            subprocess.run([PULSE_NULL_SINK, "stop", self._sound_dir], check=False, timeout=30)
            self._sound_dir = None
        if self.runtime_dir:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)
            self.runtime_dir = None

    def _start_xvfb(self):
        # -displayfd lets the server pick a free display number itself: parallel tests never collide.
        read_end, write_end = os.pipe()
        try:
            xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                 "-noreset", "-nolisten", "tcp"],
                pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            self._processes.append(("Xvfb", xvfb))
            os.close(write_end)
            write_end = None
            with os.fdopen(read_end, "r") as reader:
                read_end = None
                number = reader.readline().strip()
        finally:
            for fd in (read_end, write_end):
                if fd is not None:
                    os.close(fd)
        if not number.isdigit():
            raise HarnessError(f"Xvfb did not start (status {xvfb.poll()})")
        self.display_name = f":{number}"
        self._xlib = xdisplay.Display(self.display_name)

    def _start_accessibility_buses(self):
        bus_socket = os.path.join(self.runtime_dir, "bus")
        self._spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork",
                                    f"--address=unix:path={bus_socket}"])
        poll("the session bus", lambda: os.path.exists(bus_socket), 10)
        self._spawn("at-spi-bus-launcher",
                    ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        self.atspi_bus = poll("the accessibility bus", self._accessibility_bus_address, 10, 0.1)
        self._spawn("at-spi2-registryd", ["/usr/libexec/at-spi2-registryd"],
                    env={"AT_SPI_BUS_ADDRESS": self.atspi_bus})
        poll("the accessibility registry", self._registry_is_up, 10, 0.1)
        # pyatspi reads these when it is first imported, in this process.
        os.environ.update(self.accessibility_env())

    def _accessibility_bus_address(self):
        reply = self._dbus_call(self.env(), "org.a11y.Bus", "/org/a11y/bus",
                                "org.a11y.Bus.GetAddress")
        return reply.split('"')[1] if reply.count('"') >= 2 else None

    def _registry_is_up(self):
        env = self.env()
        env["DBUS_SESSION_BUS_ADDRESS"] = self.atspi_bus
        reply = self._dbus_call(env, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.NameHasOwner",
                                "string:org.a11y.atspi.Registry")
        return "boolean true" in reply

    @staticmethod
    def _dbus_call(env, destination, path, method, *args):
        result = subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest={destination}",
                                 path, method, *args],
                                env=env, capture_output=True, text=True, timeout=10)
        return result.stdout if result.returncode == 0 else ""

    def _start_sound_server(self):
        # The script prints "export NAME=value" lines for the clients; the server outlives it and is
        # stopped through the script with the folder it names.
        exports = subprocess.run([PULSE_NULL_SINK, "start"], check=True, capture_output=True,
                                 text=True, timeout=30).stdout
        for line in exports.splitlines():
            name, _, value = line.removeprefix("export ").partition("=")
            self._sound_env[name] = shlex.split(value)[0] if value else ""
        self._sound_dir = self._sound_env["MOGURA_PULSE_DIR"]
        # The desktop's own runtime folder stays: the buses live there. PULSE_SERVER names the socket.
        del self._sound_env["XDG_RUNTIME_DIR"]

    def add_null_sink(self, name):
        """Another null sink on the private sound server, to keep a second program's sound apart
        from the game's (which plays on the default sink). Returns its name."""
        if not self.sound:
            raise HarnessError("the session was started without the sound server")
        self.run(["pactl", "load-module", "module-null-sink", f"sink_name={name}",
                  f"rate={Recording.RATE}", "channels=2"])
        return name

    def record(self, path, sink=None):
        """Records a sink of the sound server (by default the one the game plays on) as mono,
        16 bit, 48 kHz raw samples into path from now on.

        A null sink that has been idle delivers its first sound late: start the recorder at least two
        seconds before the program speaks (see Recording.wait_until_steady)."""
        if not self.sound:
            raise HarnessError("the session was started without the sound server")
        sink = sink or self._sound_env["MOGURA_PULSE_SINK"]
        output = open(path, "wb")
        recorder = self._spawn("parec", ["parec", "-d", f"{sink}.monitor",
                                         f"--rate={Recording.RATE}", "--channels=1", "--format=s16le",
                                         "--latency-msec=10"], stdout=output)
        output.close()
        return Recording(path, recorder)

    # --- environment and programs -----------------------------------------------------------------

    def env(self, extra=None):
        """The environment of a program on this desktop: this display, private runtime directory."""
        # A Qt program given AT_SPI_BUS_ADDRESS never shows up on that bus (Qt 6.4): programs find
        # the accessibility bus through the session bus; only pyatspi, in this process, is told.
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SESSION_MANAGER",
                            "AT_SPI_BUS_ADDRESS")}
        env.update(DISPLAY=self.display_name, XDG_RUNTIME_DIR=self.runtime_dir,
                   QT_QPA_PLATFORM="xcb")
        # Private data, config and cache folders: an installed program never touches the real home.
        for name, folder in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                             ("XDG_CACHE_HOME", "cache")):
            env[name] = os.path.join(self.runtime_dir, folder)
        if self.accessibility:
            env.update(self.accessibility_env())
            del env["AT_SPI_BUS_ADDRESS"]
            if self.force_qt_accessibility:
                env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
            else:
                env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        env.update(self._sound_env)
        if extra:
            env.update(extra)
        return env

    @property
    def data_home(self):
        """XDG_DATA_HOME of the programs on this desktop (an installed game keeps its scores here)."""
        return os.path.join(self.runtime_dir, "data")

    def accessibility_env(self):
        bus = f"unix:path={os.path.join(self.runtime_dir, 'bus')}"
        return {"DBUS_SESSION_BUS_ADDRESS": bus, "DISPLAY": self.display_name,
                "XDG_RUNTIME_DIR": self.runtime_dir, "AT_SPI_BUS_ADDRESS": self.atspi_bus or ""}

    def spawn(self, name, argv, env=None, **popen_args):
        """Starts a helper (a server, a recorder, a screen reader) on this desktop with env added
        to the desktop's environment; stopped with the session, in the reverse order of starting.
        Output goes nowhere unless stdout/stderr are given."""
        return self._spawn(name, argv, env, **popen_args)

    def _spawn(self, name, argv, env=None, **popen_args):
        popen_args.setdefault("stdout", subprocess.DEVNULL)
        popen_args.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(argv, env=self.env(env), stdin=subprocess.DEVNULL,
                                   start_new_session=True, **popen_args)
        self._processes.append((name, process))
        return process

    def service(self, name):
        """The process of one of the session's own services ("at-spi2-registryd", ...)."""
        return next(process for started, process in self._processes if started == name)

    def launch(self, argv, env=None, **popen_args):
        """Starts a program on this desktop; it is stopped with the session if still running."""
        return self._spawn(os.path.basename(argv[0]), argv, env, **popen_args)

    def run(self, argv, **run_args):
        """Runs a short X client (xdotool, setxkbmap, ...) to its end on this desktop."""
        run_args.setdefault("timeout", 30)
        return subprocess.run(argv, env=self.env(), check=True, capture_output=True, text=True,
                              **run_args)

    # --- windows ----------------------------------------------------------------------------------

    def find_windows(self, title, pid=None):
        """Visible windows whose title is exactly `title` (and, if given, owned by process pid)."""
        argv = ["xdotool", "search", "--onlyvisible", "--name", f"^{_regex_escape(title)}$"]
        result = subprocess.run(argv, env=self.env(), capture_output=True, text=True, timeout=10)
        # xdotool's regular expressions do not always hold with non-ASCII titles: compare exactly.
        # Its --pid is one more alternative (any condition matches), not a filter: compare the PID
        # here too, for tests that run two copies of a program.
        return [w for w in (int(line) for line in result.stdout.split())
                if self.window_title(w) == title and (pid is None or self.window_pid(w) == pid)]

    def window_pid(self, window):
        """The process that owns the window (_NET_WM_PID), or None."""
        try:
            value = self.window_property(window, "_NET_WM_PID")
        except Exception:  # the window went away meanwhile
            return None
        return None if not value else int(value[0])

    def window_title(self, window):
        """The window's title (_NET_WM_NAME, UTF-8), or None."""
        try:
            value = self.window_property(window, "_NET_WM_NAME")
        except Exception:  # the window went away meanwhile
            return None
        return None if value is None else bytes(value).decode("utf-8", "replace")

    def wait_for_window(self, title, pid=None, timeout=20, process=None):
        """The one visible window titled `title`; fails early if `process` ends meanwhile."""
        def found():
            if process is not None and process.poll() is not None:
                raise HarnessError(f"the program ended with status {process.returncode} "
                                   f"before showing '{title}'")
            return self.find_windows(title, pid)
        windows = poll(f"a window titled '{title}'", found, timeout, 0.1)
        if len(windows) != 1:
            raise HarnessError(f"{len(windows)} windows titled '{title}'")
        return windows[0]

    def wait_for_window_shown(self, title, timeout=20, interval=0.01):
        """Watches the screen closely for a window titled `title` to be mapped, and returns
        (window, the moment on the monotonic clock it was first seen), within `interval` of its
        mapping: for tests that time what happens when a window appears."""
        d = self._xlib
        root = d.screen().root
        name_atom = d.intern_atom("_NET_WM_NAME")
        wanted = title.encode("utf-8")

        def shown():
            for child in root.query_tree().children:
                try:
                    if child.get_attributes().map_state != X.IsViewable:
                        continue
                    name = child.get_full_property(name_atom, X.AnyPropertyType)
                except Exception:  # gone meanwhile
                    continue
                if name is not None and bytes(name.value) == wanted:
                    return child.id, time.monotonic()
            return None
        return poll(f"the window '{title}' to be shown", shown, timeout, interval)

    def window_geometry(self, window):
        """(x, y, width, height) of the window on the screen, in pixels."""
        w = self._xlib.create_resource_object("window", window)
        geometry = w.get_geometry()
        origin = w.translate_coords(self._xlib.screen().root, 0, 0)
        return (-origin.x, -origin.y, geometry.width, geometry.height)

    def window_property(self, window, name):
        """The raw value of an X property of the window, or None."""
        w = self._xlib.create_resource_object("window", window)
        value = w.get_full_property(self._xlib.intern_atom(name), X.AnyPropertyType)
        return None if value is None else value.value

    def close_window(self, window):
        """Asks the window to close as a desktop's close button does (WM_DELETE_WINDOW).

        `xdotool windowclose` destroys the window instead, which a Qt program survives."""
        d = self._xlib
        w = d.create_resource_object("window", window)
        message = protocol.event.ClientMessage(
            window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
            data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        w.send_event(message, event_mask=X.NoEventMask)
        d.flush()

    def focus(self, window):
        # There is no window manager: the focus has to be put on the window explicitly.
        self.run(["xdotool", "windowfocus", "--sync", str(window)])

    def press(self, window, *keys, delay_ms=50):
        """Real key presses (XTEST) into the window, by keysym name: "h", "space", "kana_A"."""
        self.focus(window)
        self.run(["xdotool", "key", "--delay", str(delay_ms), *keys])

    def press_keys(self, window, *keysyms, delay=0.05):
        """Real key presses by keysym name ("kana_A", "space", "A"), each sent as the keycode that
        carries it in the current layout (with Shift where it sits on the shifted level), as a
        keyboard does. Unlike `xdotool key`, it never borrows a spare keycode for a keysym the
        layout lacks: such a keysym is an error."""
        self.focus(window)
        d = self._xlib
        shift = d.keysym_to_keycode(XK.XK_Shift_L)
        for name in keysyms:
            keycode, shifted = self._key_of(name)
            steps = [(X.KeyPress, keycode), (X.KeyRelease, keycode)]
            if shifted:
                steps = [(X.KeyPress, shift), *steps, (X.KeyRelease, shift)]
            for event, code in steps:
                xtest.fake_input(d, event, code)
            d.sync()
            time.sleep(delay)

    def timed_press(self, window, name):
        """One real press and release of a plain key into the window, sent once the focus is there;
        returns the moment on the monotonic clock the press went out, for timing what answers it."""
        keycode, shifted = self._key_of(name)
        if shifted:
            raise HarnessError(f"'{name}' needs Shift: a timed press takes a plain key only")
        self.focus(window)
        pressed = time.monotonic()
        xtest.fake_input(self._xlib, X.KeyPress, keycode)
        xtest.fake_input(self._xlib, X.KeyRelease, keycode)
        self._xlib.sync()
        return pressed

    def key_storm(self, window, keysyms, count, seconds):
        """count real key presses into the window, evenly over `seconds`, taking keysyms in turn
        (each must be on its key's plain level). Returns the seconds it took."""
        self.focus(window)
        d = self._xlib
        keycodes = []
        for name in keysyms:
            keycode, shifted = self._key_of(name)
            if shifted:
                raise HarnessError(f"'{name}' needs Shift: a storm takes plain keys only")
            keycodes.append(keycode)
        batch = 20
        started = time.monotonic()
        for n in range(count):
            keycode = keycodes[n % len(keycodes)]
            xtest.fake_input(d, X.KeyPress, keycode)
            xtest.fake_input(d, X.KeyRelease, keycode)
            if n % batch == batch - 1 or n == count - 1:
                d.sync()
                ahead = started + seconds * (n + 1) / count - time.monotonic()
                if ahead > 0:
                    time.sleep(ahead)
        return time.monotonic() - started

    def _key_of(self, name):
        keysym = XK.string_to_keysym(name)
        if keysym == X.NoSymbol:
            raise HarnessError(f"no keysym is called '{name}'")
        # Columns 0 and 1 of the core map are the first group's plain and shifted levels.
        for keycode, column in sorted(self._xlib.keysym_to_keycodes(keysym), key=lambda k: k[1]):
            if column in (0, 1):
                return keycode, column == 1
        raise HarnessError(f"no key of the current layout gives '{name}'")

    def click(self, window, x, y):
        """A real left click at (x, y) inside the window."""
        self.focus(window)
        self.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"])

    def set_keyboard_layout(self, layout, variant=None):
        """For example ("jp", "kana"): keys then give kana keysyms as a kana keyboard does."""
        argv = ["setxkbmap", "-layout", layout]
        if variant:
            argv += ["-variant", variant]
        self.run(argv)
        # This connection keeps the key map it read first: a new one sees the new layout.
        self._xlib.close()
        self._xlib = xdisplay.Display(self.display_name)

    # --- pictures ---------------------------------------------------------------------------------

    def screenshot(self, path, window=None):
        """A PNG of one window (or of the whole screen)."""
        # Without the date chunks the same picture gives the same file.
        self.run([IMPORT, "-window", _target(window), "-define", "png:exclude-chunk=date,time", path])
        return path

    def capture(self, window=None):
        """The pixels of one window (or of the whole screen), to look at in the test."""
        ppm = subprocess.run([IMPORT, "-window", _target(window), "-depth", "8", "ppm:-"], env=self.env(),
                             check=True, capture_output=True, timeout=30).stdout
        return Picture.from_ppm(ppm)

    # --- accessibility ----------------------------------------------------------------------------

    def accessible_application(self, pid, timeout=20):
        """The pyatspi object of the program with that PID (needs accessibility=True)."""
        if not self.accessibility:
            raise HarnessError("the session was started without the accessibility buses")
        global _pyatspi_bus
        if _pyatspi_bus not in (None, self.atspi_bus):
            raise HarnessError("pyatspi is bound to an earlier desktop's bus: one accessible "
                               "session per process")
        _pyatspi_bus = self.atspi_bus
        import pyatspi  # only now: it connects to the bus named in the environment on import

        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            desktop.clear_cache()
            for app in desktop:
                if app is not None and app.get_process_id() == pid:
                    return app
            return None
        return poll(f"process {pid} on the accessibility bus", find, timeout, 0.2)

    def accessible_window(self, pid, title, timeout=20):
        """The program's showing window named `title`, as a screen reader finds it."""
        import pyatspi
        app = self.accessible_application(pid, timeout)

        def find():
            app.clear_cache()
            for window in app:
                if (window is not None and window.name == title
                        and window.getState().contains(pyatspi.STATE_SHOWING)):
                    return window
            return None
        return poll(f"a showing window '{title}' on the accessibility bus", find, timeout, 0.2)

    @staticmethod
    def accessible_objects(window):
        """[(accessible, its extents (x, y, width, height) on the screen)] of every object below the
        window, read afresh."""
        import pyatspi
        window.clear_cache()
        found = []

        def visit(node):
            for child in node:
                if child is None:
                    continue
                box = child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                found.append((child, (box.x, box.y, box.width, box.height)))
                visit(child)
        visit(window)
        return found

    @staticmethod
    def accessible_labels(window, attempts=5):
        """[(text, (x, y, width, height) on the screen)] of the window's showing labels, read afresh.
        Qt does not export object names: tell labels apart by text or by place. A read the program
        does not answer in time is read again: on a loaded machine a busy moment is no fault."""
        import pyatspi
        from gi.repository import GLib
        for attempt in range(attempts):
            try:
                return [(child.name, box) for child, box in XSession.accessible_objects(window)
                        if child.getRole() == pyatspi.ROLE_LABEL and child.getState().contains(pyatspi.STATE_SHOWING)]
            except GLib.GError as error:
                if "Did not receive a reply" not in str(error) or attempt == attempts - 1:
                    raise


class Recording:
    """What a recorder wrote so far: raw mono 16-bit samples, looked at in frames of 10 ms.

    Times are seconds from the recording's first sample. position() is how much has been recorded
    up to now, which ties a moment of the test to a place in the recording (within the recorder's
    10 ms latency once the sink is steady)."""

    RATE = 48000
    FRAME_SECONDS = 0.01
    SPEECH_DBFS = -40.0  # quieter than any voiced sound of the game, far above a silent sink's zeros

    def __init__(self, path, recorder):
        self.path, self.recorder = path, recorder
        self._levels = []  # of the frames read so far: the file only grows
        self._readings = collections.deque()  # (monotonic moment, recorded seconds) of position()

    def position(self):
        recorded = os.path.getsize(self.path) / (2 * self.RATE)
        self._readings.append((time.monotonic(), recorded))
        return recorded

    def _lead(self):
        """The recording's place minus the monotonic clock. The recorder writes in blocks of about
        10 ms, so one reading lags the sink by up to a block: the least lagging reading of the last
        two seconds is taken (older ones would hide a recorder that fell behind)."""
        self.position()
        newest = self._readings[-1][0]
        while self._readings[0][0] < newest - 2:
            self._readings.popleft()
        return max(recorded - at for at, recorded in self._readings)

    def position_at(self, moment):
        """The place in the recording of an earlier moment on the monotonic clock (the recording
        keeps pace with it)."""
        return moment + self._lead()

    def moment_of(self, place):
        """The moment on the monotonic clock of a place in the recording (the inverse of
        position_at); only while the recorder runs."""
        if self.recorder.poll() is not None:
            raise HarnessError("the recorder has stopped: its places no longer follow the clock")
        return place - self._lead()

    def wait_until_steady(self, seconds=2.5):
        """An idle null sink hands out its first blocks two seconds late: wait that out."""
        poll("the recorder to start", lambda: self.position() > 0, 10, 0.02)
        time.sleep(seconds)

    def levels(self):
        """The RMS level of each 10 ms frame recorded so far, in dBFS."""
        frame = int(self.RATE * self.FRAME_SECONDS)
        with open(self.path, "rb") as f:
            f.seek(len(self._levels) * frame * 2)
            data = f.read()
        samples = array.array("h")
        samples.frombytes(data[:len(data) // (2 * frame) * 2 * frame])
        for start in range(0, len(samples), frame):
            chunk = samples[start:start + frame]
            rms = math.sqrt(sum(map(operator.mul, chunk, chunk)) / frame)
            self._levels.append(20 * math.log10(rms / 32768) if rms > 0 else -150.0)
        return self._levels

    def speech_frames(self, start, end):
        """Times of the frames in [start, end) loud enough to be speech."""
        levels = self.levels()
        first = max(0, int(start / self.FRAME_SECONDS))
        last = min(len(levels), int(math.ceil(end / self.FRAME_SECONDS)))
        return [i * self.FRAME_SECONDS for i in range(first, last) if levels[i] > self.SPEECH_DBFS]

    def speech_onset(self, start, end, min_seconds=0.05):
        """The start of the first stretch of speech (at least min_seconds long) in [start, end), or
        None: a click or a stray frame is not speech."""
        needed = max(1, round(min_seconds / self.FRAME_SECONDS))
        run_start, run = None, 0
        previous = None
        for t in self.speech_frames(start, end):
            if previous is not None and t - previous < self.FRAME_SECONDS * 1.5:
                run += 1
            else:
                run_start, run = t, 1
            if run >= needed:
                return run_start
            previous = t
        return None

    def first_audible_sample(self, start, end):
        """The place of the first sample of the first stretch of speech in [start, end) that is
        louder than SPEECH_DBFS, or None: speech_onset to the sample rather than to its 10 ms
        frame, so that a sound that starts at once and one that swells are timed alike."""
        onset = self.speech_onset(start, end)
        if onset is None:
            return None
        threshold = 32768 * 10 ** (self.SPEECH_DBFS / 20)
        first = max(int(start * self.RATE), int((onset - self.FRAME_SECONDS) * self.RATE))
        last = int((onset + self.FRAME_SECONDS) * self.RATE)
        with open(self.path, "rb") as f:
            f.seek(first * 2)
            samples = array.array("h")
            samples.frombytes(f.read((last - first) * 2))
        for i, sample in enumerate(samples):
            if abs(sample) > threshold:
                return (first + i) / self.RATE
        return onset

    def silence_after(self, start, seconds):
        """The start of the first stretch of silence at least `seconds` long after start, as far as
        recorded; None if there is none yet."""
        levels = self.levels()
        needed = max(1, round(seconds / self.FRAME_SECONDS))
        quiet_since = None
        for i in range(max(0, int(start / self.FRAME_SECONDS)), len(levels)):
            if levels[i] > self.SPEECH_DBFS:
                quiet_since = None
                continue
            if quiet_since is None:
                quiet_since = i
            if i - quiet_since + 1 >= needed:
                return quiet_since * self.FRAME_SECONDS
        return None

    def speech_seconds(self, start, end):
        """How long speech sounded in [start, end)."""
        return len(self.speech_frames(start, end)) * self.FRAME_SECONDS


class Picture:
    """RGB pixels of a screenshot."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @classmethod
    def from_ppm(cls, data):
        # Binary PPM: "P6", width, height, maximum value, each followed by one whitespace, then RGB.
        fields, position = [], 0
        while len(fields) < 4:
            match = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(data, position)
            if not match:
                raise HarnessError("not a PPM picture")
            fields.append(match.group(2))
            position = match.end()
        magic, width, height, maximum = fields
        if magic != b"P6" or maximum != b"255":
            raise HarnessError(f"unexpected PPM header {fields}")
        width, height = int(width), int(height)
        rgb = data[position + 1:position + 1 + 3 * width * height]
        if len(rgb) != 3 * width * height:
            raise HarnessError("truncated PPM picture")
        return cls(width, height, rgb)

    def pixels(self):
        rgb = self.rgb
        return (rgb[i:i + 3] for i in range(0, len(rgb), 3))

    def colour_counts(self):
        """{(r, g, b): number of pixels}."""
        counts = {}
        for pixel in self.pixels():
            counts[pixel] = counts.get(pixel, 0) + 1
        return {tuple(key): value for key, value in counts.items()}

    def share_of(self, colour):
        """The fraction of the pixels that have exactly this (r, g, b) colour."""
        return self.colour_counts().get(tuple(colour), 0) / (self.width * self.height)


def stop_process(process, grace=3.0):
    """Ends one process we started: SIGTERM to its own process group, SIGKILL after `grace` s."""
    if process.poll() is not None:
        return process.returncode
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        return process.wait(grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        return process.wait()


def _target(window):
    return "root" if window is None else str(window)


def _regex_escape(text):
    # xdotool takes POSIX extended regular expressions.
    return "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in text)
