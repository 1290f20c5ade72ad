"""Orca, the desktop's screen reader, on a private desktop of xsession.XSession: what a blind player
hears besides the game.

Orca speaks through speech-dispatcher and eSpeak NG into a null sink of its own on the session's
sound server, recorded apart from the game's sink, so that both voices can be placed in time. Orca
runs with a home, data, config and cache folder of its own, a settings file written here (the rate
fixed, everything else as Orca ships it, key echo included) and a Japanese locale, as a Japanese
player runs it. What it says is read from its debug file.

    with XSession(accessibility=True, sound=True, force_qt_accessibility=False) as x:
        orca = Orca(x, folder)
        orca.start()                 # Orca is up, has said it is on, and is silent again
        game = x.launch([program])   # Orca sets IsEnabled, so Qt joins the accessibility bus
        ...
        orca.stop()
        orca.transcript()            # [Utterance(moment, text)]

Everything runs as a child of the session and is stopped with it (Orca before the speech server).
"""

import collections
import datetime
import json
import os
import re
import subprocess
import time

from xsession import HarnessError, poll, stop_process

# Orca's rate, 0-99 (Orca's own default is 50). Players who hear their screen reader all day make it
# fast: 75 is speech-dispatcher rate +52, about 315 words a minute with eSpeak NG.
DEFAULT_RATE = 75
SINK = "orca"
LOCALE = "ja_JP.UTF-8"

Utterance = collections.namedtuple("Utterance", "moment text")

_SPEECH_LINE = re.compile(r"^(\d\d):(\d\d):(\d\d)\.(\d+) - SPEECH OUTPUT: '(.*)'\s*(\{.*\})?\s*$")


def orca_settings(rate):
    """Orca's user-settings.conf: only what differs from Orca's defaults. The voice's rate is fixed
    (and marked as chosen, so Orca sends it to the speech server); braille is off, since there is
    no display for it."""
    voice = {"established": True, "rate": rate}
    general = {"voices": {"default": voice}, "enableBraille": False,
               "profile": ["Default", "default"], "startingProfile": ["Default", "default"],
               "activeProfile": ["Default", "default"]}
    profile = {"profile": ["Default", "default"], "voices": {"default": voice},
               "pronunciations": {}, "keybindings": {}}
    return {"general": general, "profiles": {"default": profile},
            "pronunciations": {}, "keybindings": {}}


def speech_dispatcher_settings(log_dir):
    """speechd.conf: eSpeak NG in Japanese into the Orca sink, no idle shutdown."""
    return "\n".join([
        'AudioOutputMethod "pulse"',
        f'AudioPulseDevice "{SINK}"',
        'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"',
        "DefaultModule espeak-ng",
        'DefaultLanguage "ja"',
        "LogLevel 3",
        f'LogDir "{log_dir}"',
        "Timeout 0",
        "",
    ])


def compile_locale(folder):
    """ja_JP.UTF-8 compiled into folder (for LOCPATH), so Orca and the toolkit speak Japanese
    whether or not the machine has generated that locale. Needs Debian's locales package."""
    target = os.path.join(folder, LOCALE)
    if not os.path.isdir(target):
        os.makedirs(folder, exist_ok=True)
        result = subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8", target],
                                capture_output=True, text=True, timeout=120)
        # localedef exits 1 on mere warnings; the locale is there all the same.
        if not os.path.isfile(os.path.join(target, "LC_CTYPE")):
            raise HarnessError(f"localedef could not compile {LOCALE}: {result.stderr.strip()}")
    return folder


class Orca:
    def __init__(self, x, folder, rate=DEFAULT_RATE):
        """x: an XSession with accessibility and sound; folder: where Orca's files, its debug
        file and the recording go (kept for the report)."""
        if not (x.accessibility and x.sound):
            raise HarnessError("Orca needs a session with the accessibility buses and sound")
        self.x, self.folder, self.rate = x, folder, rate
        self.debug_file = os.path.join(folder, "orca-debug.out")
        self.recording = None
        self.process = None
        self._wall_minus_monotonic = time.time() - time.monotonic()

    # --- starting -------------------------------------------------------------------------------

    def start(self, timeout=60):
        """Starts the speech server and Orca, records Orca's sink, and returns once Orca has said
        that it is on and fallen silent."""
        os.makedirs(self.folder, exist_ok=True)
        self.x.add_null_sink(SINK)
        self.recording = self.x.record(os.path.join(self.folder, "orca-speech.raw"), sink=SINK)
        socket = self._start_speech_dispatcher()
        home = os.path.join(self.folder, "home")
        data = os.path.join(home, ".local", "share")
        os.makedirs(os.path.join(data, "orca"), exist_ok=True)
        with open(os.path.join(data, "orca", "user-settings.conf"), "w") as f:
            json.dump(orca_settings(self.rate), f, indent=4)
        env = {"HOME": home, "XDG_DATA_HOME": data,
               "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "XDG_CACHE_HOME": os.path.join(home, ".cache"),
               "SPEECHD_ADDRESS": f"unix_socket:{socket}",
               "LANG": LOCALE, "LANGUAGE": "ja", "LOCPATH": compile_locale(os.path.join(self.folder, "locale"))}
        for name in ("LC_ALL", "LC_MESSAGES"):
            env[name] = LOCALE
        self.recording.wait_until_steady()
        log = open(os.path.join(self.folder, "orca.log"), "w")
        # Orca refuses to start while another process of the same user is called "orca", which it asks
        # pgrep: tests that run side by side, each with its own desktop, would stop each other. Orca
        # finds a pgrep of the test's first, which knows of no other Orca on this desktop.
        env["PATH"] = self._no_other_orcas() + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        self.process = self.x.spawn("orca", ["orca", "--debug-file", self.debug_file],
                                    env=env, stdout=log, stderr=subprocess.STDOUT)
        log.close()

        # Orca's debug file is written in blocks: it is complete only once Orca has ended (stop()).
        # Orca is ready when it has said that it is on.
        rec = self.recording

        def greeted():
            if self.process.poll() is not None:
                raise HarnessError(f"Orca ended with status {self.process.returncode}")
            return rec.speech_onset(0, rec.position())
        onset = poll("Orca's first words", greeted, timeout, 0.1)
        poll("Orca to fall silent", lambda: rec.silence_after(onset, 1.0), 20, 0.1)

    def stop(self, grace=15):
        """Ends Orca as a desktop does (SIGTERM: it says goodbye and writes out its debug file)."""
        if self.process is not None:
            stop_process(self.process, grace)

    def _no_other_orcas(self):
        folder = os.path.join(self.folder, "bin")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "pgrep"), "w") as f:
            f.write("#!/bin/sh\n# No other Orca runs on this test's desktop.\nexit 1\n")
        os.chmod(os.path.join(folder, "pgrep"), 0o755)
        return folder

    def _start_speech_dispatcher(self):
        config = os.path.join(self.folder, "speech-dispatcher")
        os.makedirs(os.path.join(config, "modules"), exist_ok=True)
        os.makedirs(os.path.join(config, "log"), exist_ok=True)
        module = os.path.join(config, "modules", "espeak-ng.conf")
        if not os.path.exists(module):
            os.symlink("/etc/speech-dispatcher/modules/espeak-ng.conf", module)
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write(speech_dispatcher_settings(os.path.join(config, "log")))
        # Unix socket paths are short: in the session's runtime folder rather than the artifacts.
        socket = os.path.join(self.x.runtime_dir, "speechd.sock")
        self.x.spawn("speech-dispatcher",
                     ["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", config,
                      "--communication-method", "unix_socket", "--socket-path", socket],
                     env={"PULSE_SINK": SINK})
        poll("speech-dispatcher's socket", lambda: os.path.exists(socket), 20, 0.05)
        return socket

    # --- what Orca said ---------------------------------------------------------------------------

    def transcript(self):
        """What Orca handed to the speech server, in order, each with the moment (on this
        process's monotonic clock) at which Orca logged it. Complete only after stop()."""
        try:
            with open(self.debug_file, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        spoken = []
        for line in lines:
            match = _SPEECH_LINE.match(line)
            if match:
                hours, minutes, seconds, fraction, text = match.groups()[:5]
                spoken.append(Utterance(self._monotonic(int(hours), int(minutes),
                                                        float(f"{seconds}.{fraction}")), text))
        return spoken

    def _monotonic(self, hours, minutes, seconds):
        # The debug file has the local time of day only: the day is the one that puts it nearest now.
        now = datetime.datetime.now()
        moment = now.replace(hour=hours, minute=minutes, second=0, microsecond=0) \
            + datetime.timedelta(seconds=seconds)
        for day in (-1, 1):
            other = moment + datetime.timedelta(days=day)
            if abs((other - now).total_seconds()) < abs((moment - now).total_seconds()):
                moment = other
        return moment.timestamp() - self._wall_minus_monotonic

    def place(self, moment):
        """The place of a monotonic moment in Orca's recording (seconds from its start)."""
        return self.recording.position_at(moment)

    def speech_after(self, moment, gap=0.4, timeout=20):
        """(onset, end) in Orca's recording of the first stretch of Orca's speech heard after
        moment, ended by at least `gap` s of silence; waits for it up to timeout s."""
        rec = self.recording
        start = self.place(moment)
        onset = poll("Orca's speech", lambda: rec.speech_onset(start, rec.position()), timeout, 0.05)
        end = poll("the end of Orca's speech", lambda: rec.silence_after(onset, gap), timeout, 0.05)
        return onset, end

