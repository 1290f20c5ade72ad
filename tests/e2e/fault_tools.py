"""Tools for the fault and guard tests: a tiny filesystem of their own that can be filled or made
read-only, the CPU time of a process, a program run without a file it needs, and the game's own
sentences made by the synthesizer so that a recording can be searched for them.

A recording of the private sound server is bit-identical to what the game played, and the
synthesizer is deterministic: a stretch of a sentence's samples found in the recording shows that
exactly this sentence was heard.
"""

import array
import io
import math
import os
import shutil
import subprocess
import tempfile
import time
import wave

from xsession import HarnessError

OPEN_JTALK = "/usr/bin/open_jtalk"
DICTIONARY = "/var/lib/mecab/dic/open-jtalk/naist-jdic"
VOICE = "/usr/share/hts-voice/nitech-jp-atr503-m001/nitech_jp_atr503_m001.htsvoice"
# The arguments of the game's message voice (Open JTalk's own speed, pitch and volume).
MESSAGE_VOICE = ("-r", "1.000", "-fm", "0.000", "-g", "0.00")
RATE = 48000


# --- speech ------------------------------------------------------------------------------------

def speech_is_installed():
    return (os.access(OPEN_JTALK, os.X_OK) and os.path.isfile(os.path.join(DICTIONARY, "sys.dic"))
            and os.path.isfile(VOICE))


def require_speech(test):
    """Skips the test when Open JTalk or its voice is missing; fails instead when
    MOGURA_REQUIRE_SPEECH=1 (as ./test sets it), so that no run passes silently without speech."""
    if speech_is_installed():
        return
    reason = (f"Open JTalk, its dictionary or its voice is missing ({OPEN_JTALK}, {DICTIONARY}, "
              f"{VOICE}; Debian packages open-jtalk open-jtalk-mecab-naist-jdic "
              "hts-voice-nitech-jp-atr503-m001)")
    if os.environ.get("MOGURA_REQUIRE_SPEECH") == "1":
        test.fail(reason + " and MOGURA_REQUIRE_SPEECH=1")
    test.skipTest(reason)


def sentence_samples(sentence):
    """The raw samples (16-bit little-endian, mono, 48 kHz) of one sentence as the game's message
    voice says it, silences included. The game shortens the pauses at the sentence's half-width spaces
    by cutting out their quiet middle: every stretch of its words is still these samples exactly."""
    wav = subprocess.run([OPEN_JTALK, "-x", DICTIONARY, "-m", VOICE, *MESSAGE_VOICE, "-ow", "/dev/stdout"],
                         input=sentence.encode("utf-8"), capture_output=True, check=True, timeout=60).stdout
    with wave.open(io.BytesIO(wav)) as reader:
        if (reader.getframerate(), reader.getnchannels(), reader.getsampwidth()) != (RATE, 1, 2):
            raise HarnessError("the synthesizer's output is not 48 kHz 16-bit mono")
        return reader.readframes(reader.getnframes())


def _rms(samples):
    values = array.array("h")
    values.frombytes(samples)
    return math.sqrt(sum(v * v for v in values) / max(1, len(values)))


def speech_bounds(samples):
    """The fractions of the samples where the speech starts and ends (10 ms frames louder than
    -50 dBFS, as the game trims its clips)."""
    frame = RATE // 100 * 2
    loud = [at for at in range(0, len(samples) - frame + 1, frame)
            if _rms(samples[at:at + frame]) > 32768 * 0.0031622776601683794]
    if not loud:
        raise HarnessError("the synthesizer made nothing but silence")
    return loud[0] / len(samples), (loud[-1] + frame) / len(samples)


def sentence_stretches(sentence):
    """Stretches of a sentence as the game says it: from the middle of its speech, and from its
    last quarter of a second."""
    samples = sentence_samples(sentence)
    begin, end = speech_bounds(samples)
    tail = 0.25 * RATE * 2 / len(samples)
    middle = stretches_of(samples, start=begin + (end - begin) * 0.3, end=begin + (end - begin) * 0.7)
    return middle, stretches_of(samples, start=end - tail, end=end)


def stretches_of(samples, count=16, seconds=0.02, start=0.3, end=0.7):
    """Up to count short stretches of samples, evenly spread between the fractions start and end of
    them (by default over the middle of a sentence, inside its speech whatever silence the game trims
    from either end). Only stretches loud enough to be speech are taken: silence would match any
    silence."""
    length = int(RATE * seconds) * 2
    first, last = int(len(samples) * start) // 2 * 2, int(len(samples) * end) // 2 * 2 - length
    step = max(2, (last - first) // max(1, count - 1) // 2 * 2)
    stretches = [samples[at:at + length] for at in range(first, last + 1, step)]
    return [stretch for stretch in stretches if _rms(stretch) > 32768 * 0.01][:count]  # -40 dBFS


def find_samples(recording_path, stretch, from_seconds=0.0):
    """Where (in seconds) the stretch of samples starts in the recording, at or after from_seconds;
    None when it was not heard."""
    with open(recording_path, "rb") as f:
        data = f.read()
    at = max(0, int(from_seconds * RATE)) * 2
    while True:
        at = data.find(stretch, at)
        if at < 0:
            return None
        if at % 2 == 0:
            return at / 2 / RATE
        at += 1


def heard(recording_path, stretches, from_seconds=0.0):
    """When the sound made of these stretches was heard at or after from_seconds (the earliest
    stretch found), if a quarter of them are in the recording; None otherwise. On a busy machine a
    recording loses a few samples now and then, so no single stretch has to be found; no other
    sound holds even one of them."""
    if len(stretches) < 4:
        raise HarnessError(f"only {len(stretches)} stretches of speech to listen for")
    found = [at for at in (find_samples(recording_path, s, from_seconds) for s in stretches) if at is not None]
    return min(found) if len(found) * 4 >= len(stretches) else None


def any_heard(recording_path, stretches, from_seconds=0.0):
    """Whether any of the stretches is in the recording at or after from_seconds."""
    return any(find_samples(recording_path, s, from_seconds) is not None for s in stretches)


def wait_until_speech_is_prepared(cache_dir, quiet_seconds=2.0, timeout=300):
    """Waits until the game has synthesized what it prepares at start: its speech cache has not
    grown for quiet_seconds. On a busy machine this takes a while, and a screen that closes after a
    fixed pause cuts off a sentence still in synthesis."""
    deadline = time.monotonic() + timeout
    count, since = -1, time.monotonic()
    while time.monotonic() < deadline:
        now_count = len(os.listdir(cache_dir)) if os.path.isdir(cache_dir) else 0
        if now_count != count:
            count, since = now_count, time.monotonic()
        elif count > 0 and time.monotonic() - since >= quiet_seconds:
            return count
        time.sleep(0.2)
    raise HarnessError(f"the speech cache {cache_dir} kept growing for {timeout} s")


# --- processes ---------------------------------------------------------------------------------

def cpu_seconds(pid):
    """User and system CPU time of all the process's threads so far, from /proc/PID/stat."""
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()  # after the command name, which may hold blanks
    utime, stime = int(fields[11]), int(fields[12])
    return (utime + stime) / os.sysconf("SC_CLK_TCK")


def _can_sudo():
    return shutil.which("sudo") is not None and subprocess.run(
        ["sudo", "-n", "true"], capture_output=True, timeout=10).returncode == 0


def _private_namespace_works():
    return subprocess.run(["unshare", "-rm", "true"], capture_output=True, timeout=10).returncode == 0


def without_files(argv, paths):
    """The command line that runs argv where each of paths is /dev/null (so not a regular file), in
    a private mount namespace: as root, or through unshare -rm."""
    script = "".join(f'mount --bind /dev/null "${i + 1}" && ' for i in range(len(paths)))
    script += f'shift {len(paths)} && exec "$@"'
    if os.geteuid() == 0:
        prefix = ["unshare", "-m", "--propagation", "private"]
    elif _private_namespace_works():
        prefix = ["unshare", "-rm"]
    else:
        raise HarnessError("cannot hide a file from the program: not root, and unshare -rm fails "
                           "(unprivileged user namespaces are off)")
    return [*prefix, "sh", "-c", script, "sh", *paths, *argv]


# --- a tiny filesystem -------------------------------------------------------------------------

class Tmpfs:
    """A tmpfs of `size` bytes of its own, for a real full or read-only filesystem.

    Mounted as root, through passwordless sudo, or else inside a private mount namespace made with
    `unshare -rm` (programs and commands then enter it with nsenter). Where none works, entering
    fails with a message saying why: a test that needs it never passes without it.

        with Tmpfs(1 << 20) as fs:
            fs.write("data2.txt", b"...")
            game = x.launch(fs.command([fs.path("onsei-mogura")]))
            fs.fill()
    """

    def __init__(self, size):
        self.size = (size + 4095) // 4096 * 4096
        self.dir = None
        self._root_prefix = None  # [] as root, ["sudo", "-n"] through sudo
        self._holder = None       # the process that keeps the private namespace

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="mogura-tmpfs-")
        os.chmod(self.dir, 0o755)
        reasons = []
        try:
            for prefix, why in (([], "not root"), (["sudo", "-n"], "no passwordless sudo")):
                if prefix == [] and os.geteuid() != 0 or prefix and not _can_sudo():
                    reasons.append(why)
                    continue
                mounted = subprocess.run([*prefix, "mount", "-t", "tmpfs", "-o",
                                          f"size={self.size},mode=0755", "mogura-test", self.dir],
                                         capture_output=True, text=True, timeout=30)
                if mounted.returncode == 0:
                    self._root_prefix = prefix
                    return self
                reasons.append(f"{' '.join(prefix + ['mount'])} failed: {mounted.stderr.strip()}")
            self._enter_private_namespace(reasons)
            return self
        except BaseException:
            self.__exit__()
            raise

    def _enter_private_namespace(self, reasons):
        script = (f'mount -t tmpfs -o size={self.size},mode=0755 mogura-test "$1" || exit 1; '
                  'echo ready; exec sleep 100000')
        self._holder = subprocess.Popen(["unshare", "-rm", "sh", "-c", script, "sh", self.dir],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        start_new_session=True)
        if self._holder.stdout.readline().strip() != "ready":
            error = self._holder.stderr.read().strip()
            self._holder.wait(10)
            self._holder = None
            reasons.append(f"unshare -rm failed: {error or 'no output'}")
            raise HarnessError("this test needs a tiny tmpfs and none could be mounted: "
                               + "; ".join(reasons))

    def __exit__(self, *exc):
        if self._holder is not None:
            self._holder.kill()
            self._holder.wait(10)
            self._holder = None
        elif self._root_prefix is not None:
            subprocess.run([*self._root_prefix, "umount", "-l", self.dir], capture_output=True, timeout=30)
            self._root_prefix = None
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None
        return False

    def path(self, name):
        return os.path.join(self.dir, name)

    def command(self, argv):
        """argv as run where it sees the filesystem (the program itself, with the same PID)."""
        if self._holder is None:
            return list(argv)
        return ["nsenter", "--preserve-credentials", "-U", "-m", "-t", str(self._holder.pid), *argv]

    def run(self, argv, data=None):
        """Runs a short command with the rights to write and remount the filesystem; its stdout."""
        prefix = self._root_prefix if self._holder is None else self.command([])
        result = subprocess.run([*prefix, *argv], input=data, capture_output=True, timeout=120)
        if result.returncode != 0:
            raise HarnessError(f"{' '.join(argv)} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout

    def write(self, name, data):
        self.run(["sh", "-c", 'cat > "$1"', "sh", self.path(name)], data)

    def copy_in(self, source):
        """Copies a file into the filesystem's top folder, mode kept; returns its new path."""
        with open(source, "rb") as f:
            data = f.read()
        target = self.path(os.path.basename(source))
        self.write(os.path.basename(source), data)
        self.run(["chmod", oct(os.stat(source).st_mode & 0o777)[2:], target])
        return target

    def read(self, name):
        """The file's bytes, or None when it does not exist."""
        listing = self.run(["ls", "-A", self.dir]).decode().split()
        if name not in listing:
            return None
        return self.run(["cat", self.path(name)])

    def listing(self):
        return sorted(self.run(["ls", "-A", self.dir]).decode().split())

    def fill(self, name="filler"):
        """Fills every free byte: 4 KiB blocks, then single bytes, until the disk is full."""
        self.run(["sh", "-c", 'dd if=/dev/zero of="$1" bs=4096 2>/dev/null; '
                  'dd if=/dev/zero of="$1" bs=1 oflag=append conv=notrunc 2>/dev/null; true',
                  "sh", self.path(name)])

    def free_pages(self, pages, name="filler"):
        """Frees that many 4 KiB pages of a full filesystem by shortening the filler."""
        if pages:
            self.run(["truncate", "-s", f"-{pages * 4096}", self.path(name)])

    def free_bytes(self):
        blocks, block_size = self.run(["stat", "-f", "-c", "%a %S", self.dir]).decode().split()
        return int(blocks) * int(block_size)

    def remount_read_only(self):
        self.run(["mount", "-o", "remount,ro", self.dir])
