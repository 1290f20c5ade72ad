#!/usr/bin/python3
"""Installs the built game into a fresh prefix as a desktop program and checks what a desktop
needs: the executable, a valid menu entry whose command and icon are installed, the icon in every
hicolor size, and valid AppStream metadata that points at the menu entry.

usage: install_test.py --build-dir DIR --prefix DIR [--cmake PATH]
"""

import argparse
import configparser
import os
import shutil
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

options = None


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG picture")
    return struct.unpack(">II", header[16:24])


def skip_or_fail(test, reason):
    """Skips for a missing tool, or fails when MOGURA_REQUIRE_SPEECH=1 (./test sets it): a run of
    ./test never passes without having run every check."""
    if os.environ.get("MOGURA_REQUIRE_SPEECH") == "1":
        test.fail(f"{reason} (MOGURA_REQUIRE_SPEECH=1 does not allow skipping)")
    test.skipTest(reason)


def run_validator(argv):
    """(ran, status, output); ran is False when the validator is not installed."""
    if shutil.which(argv[0]) is None:
        return False, None, ""
    result = subprocess.run(argv, capture_output=True, text=True, timeout=60)
    return True, result.returncode, result.stdout + result.stderr


class InstalledLikeADesktopProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        prefix = options.prefix
        shutil.rmtree(prefix, ignore_errors=True)  # nothing stale from an earlier run may pass
        subprocess.run([options.cmake, "--install", options.build_dir, "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        cls.share = os.path.join(prefix, "share")
        entries = os.listdir(os.path.join(cls.share, "applications"))
        if len(entries) != 1 or not entries[0].endswith(".desktop"):
            raise AssertionError(f"expected one menu entry, found {entries}")
        cls.desktop_file = os.path.join(cls.share, "applications", entries[0])
        cls.app_id = entries[0][:-len(".desktop")]
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str  # keys are case-sensitive
        entry.read(cls.desktop_file, encoding="utf-8")
        cls.entry = entry["Desktop Entry"]

    def test_the_executable_is_installed(self):
        program = os.path.join(options.prefix, "bin", "onsei-mogura")
        self.assertTrue(os.access(program, os.X_OK), program)

    def test_the_menu_entry_starts_the_installed_game_under_its_name(self):
        self.assertEqual(self.entry["Type"], "Application")
        self.assertEqual(self.entry["Name"], "音声もぐらたたきゲーム")
        self.assertIn("Game", self.entry["Categories"].split(";"))
        self.assertTrue(self.entry.get("Comment"), "no English comment")
        self.assertTrue(self.entry.get("Comment[ja]"), "no Japanese comment")
        command = self.entry["Exec"].split()[0]
        self.assertTrue(os.access(os.path.join(options.prefix, "bin", command), os.X_OK),
                        f"Exec={command} is not an installed program")

    def test_the_speech_made_at_build_time_is_installed_whole(self):
        built = os.path.join(options.build_dir, "src", "share", "onsei-mogura", "speech")
        if not os.path.isdir(built):
            skip_or_fail(self, "this build made no speech cache (MOGURA_SPEECH_CACHE is off)")
            return
        installed = os.path.join(self.share, "onsei-mogura", "speech")
        # The clips' loudness figures are the build tool's own record and stay in the build tree.
        built_names = [name for name in os.listdir(built) if name != "loudness"]
        self.assertEqual(sorted(os.listdir(installed)), sorted(built_names))
        self.assertIn("identity", os.listdir(installed))
        for name in built_names:
            self.assertEqual(os.path.getsize(os.path.join(installed, name)), os.path.getsize(os.path.join(built, name)),
                             name)

    def test_the_menu_entry_is_valid(self):
        ran, status, output = run_validator(["desktop-file-validate", self.desktop_file])
        if not ran:
            skip_or_fail(self, "desktop-file-validate is not installed (package desktop-file-utils)")
        self.assertEqual(status, 0, output)
        self.assertEqual(output.strip(), "", "the validator has remarks")

    def test_the_icon_is_drawn_in_every_hicolor_size(self):
        icon = self.entry["Icon"]
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = os.path.join(self.share, "icons", "hicolor", f"{size}x{size}", "apps",
                                    f"{icon}.png")
                self.assertTrue(os.path.isfile(path), path)
                self.assertEqual(png_size(path), (size, size))
        # The sizes are renderings of one drawing, not copies of one picture.
        small, large = (os.path.join(self.share, "icons", "hicolor", f"{s}x{s}", "apps",
                                     f"{icon}.png") for s in (16, 256))
        self.assertLess(os.path.getsize(small), os.path.getsize(large))

    def test_the_appstream_metadata_describes_the_menu_entry(self):
        path = os.path.join(self.share, "metainfo", f"{self.app_id}.metainfo.xml")
        self.assertTrue(os.path.isfile(path), path)
        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), self.app_id)
        self.assertEqual(component.findtext("launchable"), f"{self.app_id}.desktop")
        self.assertEqual(component.findtext("name"), self.entry["Name"])
        self.assertEqual(component.findtext("provides/binary"), self.entry["Exec"].split()[0])

    def test_the_manual_pages_are_installed_in_english_and_japanese(self):
        for folder in ("man/man6", "man/ja/man6"):
            with self.subTest(folder=folder):
                path = os.path.join(self.share, folder, "onsei-mogura.6")
                self.assertTrue(os.path.isfile(path), path)
                with open(path, encoding="utf-8") as f:
                    self.assertTrue(any(line.startswith(".TH ONSEI\\-MOGURA 6 ") for line in f), path)

    def test_the_appstream_metadata_is_valid(self):
        path = os.path.join(self.share, "metainfo", f"{self.app_id}.metainfo.xml")
        ran, status, output = run_validator(["appstreamcli", "validate", "--no-net", path])
        if not ran:
            skip_or_fail(self, "appstreamcli is not installed (package appstream)")
        self.assertEqual(status, 0, output)


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--cmake", default="cmake")
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
