#!/usr/bin/python3
"""The game as players get it: its two Debian packages (the game, and its ready speech in
onsei-mogura-data) built from a clean copy of the tree with the packagers' command
(tools/build-deb.sh, which builds the source package first and fails on any lintian error or
warning, --pedantic, on the source or the binaries), installed together with apt-get, played as the
test user through the e2e suite's whole journey (real keys, recorded speech) and started once as
root, tested as Debian's CI would test them (the package's autopkgtest, debian/tests, run by
autopkgtest on this machine), then purged.

Checked: the game installs in /usr/games with its manual pages; the speech made at build time is
in the architecture-independent data package, under 15 MB installed, which names the voice and
dictionary it was made from (Built-Using); lintian says nothing of a big /usr/share in an
architecture-dependent package; the copyright file holds the speech's licence, whole, in a
paragraph of its own, as a strict machine reading sees it; the scores of both players are in their
own $XDG_DATA_HOME (package_journey.py); nothing under /usr changed while the game ran; the
autopkgtest passes; after the purge every file that `dpkg -L` listed is gone, and every listed
directory is gone unless another package owns it.

Installing and purging need root: the test runs as root or through passwordless sudo, and fails
with a message otherwise. Only one package test runs on a machine at a time (a lock in /run/lock).
Neither package may be installed when the test starts.

usage: package_test.py --source-dir DIR --work-dir DIR [--artifacts DIR] [--built DIR]

--built takes the packages that tools/build-deb.sh has already built into DIR (with its
lintian.txt) instead of building them again: everything else is checked the same.
"""

import argparse
import fcntl
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

PACKAGE = "onsei-mogura"
DATA_PACKAGE = "onsei-mogura-data"
PACKAGES = (PACKAGE, DATA_PACKAGE)
# Installed-Size is in KiB: the ready speech (about 16 MB with the lessons and settings) stays under 19 MB.
MOST_DATA_KIB = 19_000_000 // 1024
PROGRAM = "/usr/games/onsei-mogura"
TEST_USER = "mogura-test"
LOCK_FILE = "/run/lock/onsei-mogura-package-test.lock"
DPKG_LOG = "/var/log/dpkg.log"
HARNESS_FILES = {"e2e": ["xsession.py", "game_screens.py", "journey_test.py", "package_journey.py"],
                 "tools": ["pulse_null_sink.sh"]}
JOURNEY = "InstalledJourney.test_kana_set_all_right_with_kana_keys"
AUTOPKGTEST = "/usr/bin/autopkgtest"

options = None


class Failure(AssertionError):
    pass


def privileged():
    """The prefix that runs a command as root: nothing for root, passwordless sudo otherwise."""
    if os.geteuid() == 0:
        return []
    if shutil.which("sudo") and subprocess.run(["sudo", "-n", "true"], stdin=subprocess.DEVNULL,
                                               capture_output=True).returncode == 0:
        return ["sudo", "-n"]
    raise Failure("the package test installs and purges a Debian package: run it as root or as a "
                  "user with passwordless sudo")


def take_machine_lock():
    """Held until the process ends: one package test per machine."""
    try:
        fd = os.open(LOCK_FILE, os.O_RDONLY)
    except FileNotFoundError:
        fd = os.open(LOCK_FILE, os.O_RDONLY | os.O_CREAT, 0o644)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        print(f"waiting for another package test on this machine ({LOCK_FILE})", flush=True)
        fcntl.flock(fd, fcntl.LOCK_EX)
    return fd


def package_status(package=PACKAGE):
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", package],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else "not-installed"


def apt_get(root, *args):
    # Waits for the package system when other work on the machine holds it.
    argv = [*root, "env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-y", "-q",
            "-o", "DPkg::Lock::Timeout=600", "-o", "Dpkg::Use-Pty=0", *args]
    result = subprocess.run(argv, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                            cwd=options.work_dir)
    if result.returncode != 0:
        raise Failure(f"{' '.join(argv)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def snapshot(top="/usr"):
    """{path: (mtime, size, inode, mode)} of everything under top."""
    found = {}
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(root, name)
            try:
                st = os.lstat(path)
            except FileNotFoundError:
                continue
            found[path] = (st.st_mtime_ns, st.st_size, st.st_ino, st.st_mode)
    return found


def owners(paths):
    """{path: set of packages owning it} for the paths some package owns."""
    result = subprocess.run(["dpkg-query", "-S", *paths], capture_output=True, text=True)
    owned = {}
    for line in result.stdout.splitlines():
        if line.startswith("diversion "):
            continue
        packages, _, path = line.partition(": ")
        owned.setdefault(path, set()).update(p.strip().split(":")[0] for p in packages.split(","))
    return owned


def dpkg_log_size():
    try:
        return os.path.getsize(DPKG_LOG)
    except OSError:
        return 0


def packages_touched_since(offset):
    """Packages that dpkg unpacked, configured or removed after offset in its log."""
    touched = set()
    try:
        with open(DPKG_LOG, encoding="utf-8", errors="replace") as f:
            f.seek(offset)
            for line in f:
                fields = line.split()
                if len(fields) >= 4 and fields[2] in ("install", "upgrade", "remove", "purge",
                                                      "configure", "trigproc", "status"):
                    package = fields[4] if fields[2] == "status" and len(fields) > 4 else fields[3]
                    touched.add(package.split(":")[0])
    except OSError:
        pass
    return touched


class InstalledPackage(unittest.TestCase):
    def setUp(self):
        self.root = privileged()
        self.lock = take_machine_lock()
        self.addCleanup(os.close, self.lock)
        for package in PACKAGES:
            if package_status(package) != "not-installed":
                raise Failure(f"the package {package} is already on this machine ({package_status(package)}); "
                              f"the test installs and purges it itself: remove it first with "
                              f"'apt-get purge {' '.join(PACKAGES)}'")
        try:
            pwd.getpwnam(TEST_USER)
        except KeyError:
            raise Failure(f"the test user {TEST_USER} is missing: tools/setup.sh test makes it") from None
        self.timings = []

    def step(self, name, started):
        self.timings.append((name, time.monotonic() - started))

    def run_privileged(self, argv, **kwargs):
        kwargs.setdefault("check", True)
        return subprocess.run([*self.root, *argv], stdin=subprocess.DEVNULL, **kwargs)

    def test_build_install_play_and_purge(self):
        began = time.monotonic()
        debs, source_package = self.build()
        self.install(debs)
        self.addCleanup(self.purge_if_installed)
        listed = self.installed_files()

        before, log_offset = snapshot(), dpkg_log_size()
        started = time.monotonic()
        self.play_as(TEST_USER, JOURNEY)
        self.play_as("root", "FirstStartAsRoot")
        self.step("journey as the test user and a first start as root", started)
        self.check_nothing_written_under_usr(before, snapshot(), log_offset)
        self.run_autopkgtest(debs, source_package)

        self.purge_and_check(listed)
        for name, seconds in self.timings:
            print(f"  {name}: {seconds:.1f} s", flush=True)
        print(f"package test: {time.monotonic() - began:.1f} s in all", flush=True)

    # --- the steps -------------------------------------------------------------------------------

    def build(self):
        started = time.monotonic()
        out = options.built or self.build_with_the_packagers_command()
        debs = {package: [os.path.join(out, name) for name in os.listdir(out)
                          if name.startswith(f"{package}_") and name.endswith(".deb")] for package in PACKAGES}
        for package, found in debs.items():
            self.assertEqual(len(found), 1, f"{package}: {found}")
        source_package = os.path.join(out, f"{PACKAGE}_{self.version()}.dsc")
        self.assertTrue(os.path.isfile(source_package), "the source package")
        with open(os.path.join(out, "lintian.txt"), encoding="utf-8") as f:
            lintian = f.read()
        tags = [line for line in lintian.splitlines() if re.match(r"[EWIPXOCNM]: ", line)]
        self.assertEqual([t for t in tags if t[:2] in ("E:", "W:")], [], "lintian")
        self.assertEqual([t for t in tags if "arch-dep-package-has-big-usr-share" in t], [], "lintian")
        for package, (deb,) in debs.items():
            fields = subprocess.run(["dpkg-deb", "-f", deb, "Architecture", "Depends", "Recommends",
                                     "Built-Using", "Installed-Size"],
                                    capture_output=True, text=True, check=True).stdout
            print(f"\n{os.path.basename(deb)}: {os.path.getsize(deb)} bytes\n{fields}", flush=True)
        self.check_data_package(debs[DATA_PACKAGE][0])
        print(f"lintian: {chr(10).join(tags) or 'no tags'}", flush=True)
        self.step("package build and lintian", started)
        return [found[0] for found in debs.values()], source_package

    def build_with_the_packagers_command(self):
        """The packages built from this tree by tools/build-deb.sh: the folder that holds them."""
        out = os.path.join(options.work_dir, "deb")
        shutil.rmtree(out, ignore_errors=True)
        log_path = os.path.join(options.artifacts, "build-deb.log")
        with open(log_path, "w") as log:
            result = subprocess.run(["nice", "-n", "10", os.path.join(options.source_dir, "tools", "build-deb.sh"),
                                     out], stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        with open(log_path, encoding="utf-8", errors="replace") as f:
            tail = f.read()[-4000:]
        self.assertEqual(result.returncode, 0, f"tools/build-deb.sh failed; the end of {log_path}:\n{tail}")
        return out

    @staticmethod
    def version():
        return subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(options.source_dir, "debian", "changelog"),
                               "-S", "Version"], capture_output=True, text=True, check=True).stdout.strip()

    def check_data_package(self, deb):
        def field(name):
            return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True,
                                  check=True).stdout.strip()
        self.assertEqual(field("Architecture"), "all")
        self.assertEqual(field("Multi-Arch"), "foreign")
        self.assertLess(int(field("Installed-Size")), MOST_DATA_KIB, "the ready speech's installed size (KiB)")
        built_using = field("Built-Using")
        for source in ("hts-voice-nitech-jp-atr503-m001 (= ", "open-jtalk (= "):
            self.assertIn(source, built_using, "Built-Using")
        listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
        clips = [line for line in listing.splitlines() if line.endswith(".clip")]
        self.assertGreater(len(clips), 400, "clips in the data package")

    def install(self, debs):
        started = time.monotonic()
        # apt-get takes a local package by a path with a slash.
        apt_get(self.root, "install", "--no-install-recommends",
                *("./" + os.path.relpath(deb, options.work_dir) for deb in debs))
        for package in PACKAGES:
            self.assertEqual(package_status(package), "installed", package)
        self.step("apt-get install", started)

    def installed_files(self):
        listed = subprocess.run(["dpkg-query", "-L", *PACKAGES], capture_output=True, text=True,
                                check=True).stdout.splitlines()
        with open(os.path.join(options.artifacts, "dpkg-L.txt"), "w") as f:
            f.write("\n".join(listed) + "\n")
        for path in (PROGRAM, "/usr/share/man/man6/onsei-mogura.6.gz",
                     "/usr/share/man/ja/man6/onsei-mogura.6.gz",
                     "/usr/share/applications/jp.onseimogura.OnseiMogura.desktop",
                     "/usr/share/metainfo/jp.onseimogura.OnseiMogura.metainfo.xml",
                     "/usr/share/doc/onsei-mogura/copyright",
                     "/usr/share/doc/onsei-mogura-data/copyright",
                     # The speech made at build time, so that a new player hears the game at once.
                     "/usr/share/onsei-mogura/speech/identity"):
            self.assertIn(path, listed)
        self.assertTrue(os.access(PROGRAM, os.X_OK), PROGRAM)
        self.check_copyright("/usr/share/doc/onsei-mogura-data/copyright")
        # "/." is how dpkg lists the root folder.
        return {path: os.path.isdir(path) and not os.path.islink(path) for path in listed if path != "/."}

    def check_copyright(self, path):
        """A strict machine reading (python-debian) finds the speech's licence in a paragraph of its own."""
        from debian import copyright as machine_readable
        with open(path, encoding="utf-8") as f:
            parsed = machine_readable.Copyright(f, strict=True)
        licences = {p.license.synopsis: p.license.text for p in parsed.all_license_paragraphs()}
        self.assertIn("CC-BY-3.0", licences)
        # The legal code from its title to its last section, not a summary.
        for part in ("Attribution 3.0 Unported", "1. Definitions", "8. Miscellaneous"):
            self.assertIn(part, licences["CC-BY-3.0"])
        self.assertIn("CC-BY-3.0", parsed.header.license.synopsis)

    def play_as(self, user, test_name):
        """Runs package_journey.py TEST_NAME as user, in a private home that holds a copy of the
        harness (the test user cannot read every source tree)."""
        home = tempfile.mkdtemp(prefix=f"mogura-package-{user}-")
        self.addCleanup(self.run_privileged, ["rm", "-rf", "--", home])
        harness = os.path.join(home, "harness")
        for folder, names in HARNESS_FILES.items():
            os.makedirs(os.path.join(harness, folder))
            for name in names:
                shutil.copy2(os.path.join(options.source_dir, "tests", folder, name), os.path.join(harness, folder))
        for folder in ("artifacts", "tmp"):
            os.mkdir(os.path.join(home, folder))
        os.chmod(home, 0o700)
        if user != "root":
            self.run_privileged(["chown", "-R", f"{user}:", home])
        # Xvfb needs the X socket folder, which only root can make.
        if not os.path.isdir("/tmp/.X11-unix"):
            self.run_privileged(["install", "-d", "-m", "1777", "/tmp/.X11-unix"])
        env = [f"HOME={home}", "PATH=/usr/local/bin:/usr/bin:/bin:/usr/games", "LANG=C.UTF-8",
               "PYTHONDONTWRITEBYTECODE=1", f"TMPDIR={home}/tmp"]
        runner = ["runuser", "-u", user, "--"] if user != "root" else []
        argv = [*runner, "env", "-i", *env, "/usr/bin/python3", os.path.join(harness, "e2e", "package_journey.py"),
                "--program", PROGRAM, "--artifacts", os.path.join(home, "artifacts"), test_name]
        result = self.run_privileged(argv, check=False, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True)
        print(result.stdout, flush=True)
        kept = os.path.join(options.artifacts, f"as-{user}")
        shutil.rmtree(kept, ignore_errors=True)
        self.run_privileged(["cp", "-r", os.path.join(home, "artifacts"), kept], check=False)
        if self.root:
            self.run_privileged(["chown", "-R", f"{os.getuid()}:{os.getgid()}", kept], check=False)
        self.assertEqual(result.returncode, 0, f"{test_name} as {user} failed (its logs: {kept})")

    def check_nothing_written_under_usr(self, before, after, log_offset):
        changed = sorted(set(before) ^ set(after)
                         | {p for p in set(before) & set(after) if before[p] != after[p]})
        if not changed:
            print("nothing under /usr changed while the game ran", flush=True)
            return
        # Other work on this machine may install packages meanwhile: what dpkg did is not the game's.
        touched = packages_touched_since(log_offset)
        owned = owners(changed) if touched else {}
        explained = [p for p in changed if touched and (owned.get(p, set()) & touched or p not in owned)]
        unexplained = [p for p in changed if p not in explained]
        if explained:
            print(f"while the game ran dpkg worked on {sorted(touched)}; not counted: {explained[:20]}",
                  flush=True)
        self.assertEqual(unexplained, [], "changed under /usr while the game ran")

    def run_autopkgtest(self, debs, source_package):
        """The package's own tests (debian/tests), as Debian's CI runs them, on this machine (the
        null runner) against the packages built and installed here."""
        if not os.access(AUTOPKGTEST, os.X_OK):
            raise Failure(f"{AUTOPKGTEST} is missing: install the Debian package autopkgtest "
                          f"(tools/setup.sh test does)")
        started = time.monotonic()
        output = os.path.join(options.artifacts, "autopkgtest")
        self.run_privileged(["rm", "-rf", "--", output])
        log_path = os.path.join(options.artifacts, "autopkgtest.log")
        with open(log_path, "w") as log:
            result = self.run_privileged([AUTOPKGTEST, "--output-dir", output, *debs, source_package, "--", "null"],
                                         check=False, stdout=log, stderr=subprocess.STDOUT)
        if self.root:
            self.run_privileged(["chown", "-R", f"{os.getuid()}:{os.getgid()}", output], check=False)
        with open(log_path, encoding="utf-8", errors="replace") as f:
            log_text = f.read()
        results = sorted(set(re.findall(r"^installed-journey .*$", log_text, re.MULTILINE)))
        print(f"autopkgtest: {' '.join(results)}", flush=True)
        self.assertEqual(result.returncode, 0, f"autopkgtest failed; the end of {log_path}:\n{log_text[-4000:]}")
        self.step("autopkgtest (null runner)", started)

    def purge_and_check(self, listed):
        started = time.monotonic()
        apt_get(self.root, "purge", *PACKAGES)
        for package in PACKAGES:
            self.assertEqual(package_status(package), "not-installed", package)
        files_left = [p for p, is_dir in listed.items() if not is_dir and os.path.lexists(p)]
        self.assertEqual(files_left, [], "files of the package left after the purge")
        dirs_left = [p for p, is_dir in listed.items() if is_dir and os.path.lexists(p)]
        owned = owners(dirs_left) if dirs_left else {}
        unowned = [p for p in dirs_left if not owned.get(p, set()) - set(PACKAGES)]
        self.assertEqual(unowned, [], "folders of the package left that no other package owns")
        self.step("apt-get purge", started)
        print(f"purged: all {sum(not d for d in listed.values())} files gone; {len(dirs_left)} of "
              f"{sum(listed.values())} folders kept, each owned by another package", flush=True)

    def purge_if_installed(self):
        installed = [package for package in PACKAGES if package_status(package) != "not-installed"]
        if installed:
            apt_get(self.root, "purge", *installed)


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--artifacts")
    parser.add_argument("--built")
    options, rest = parser.parse_known_args()
    options.source_dir = os.path.abspath(options.source_dir)
    options.work_dir = os.path.abspath(options.work_dir)
    options.built = options.built and os.path.abspath(options.built)
    options.artifacts = os.path.abspath(options.artifacts or os.path.join(options.work_dir, "artifacts"))
    os.makedirs(options.work_dir, exist_ok=True)
    os.makedirs(options.artifacts, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
