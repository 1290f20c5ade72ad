#!/usr/bin/python3
"""The licence of every file as debian/copyright states it, read strictly (python-debian) as
Debian's tools read it: every file pattern names a file of the tree; a file that can hold sound
(an input of the clip reader, or a sound file anywhere) is either under the voice's licence,
CC-BY-3.0, or too small to hold any of the voice's output; and the CC-BY-3.0 paragraph holds the
licence's whole text, which Debian systems do not carry in /usr/share/common-licenses.

usage: copyright_test.py --source-dir DIR [--copyright FILE] [unittest arguments]
"""

import argparse
import os
import subprocess
import sys
import unittest

from debian import copyright as machine_readable

options = None

VOICE_LICENCE = "CC-BY-3.0"
# Inputs of the clip reader, whatever their names.
CLIP_READER_INPUTS = ("tests/fuzz/corpus/clip_file/", "tests/fuzz/reproducers/clip_file/")
SOUND_SUFFIXES = (".clip", ".pcm", ".wav", ".raw", ".ogg", ".opus")
# Below this size a file holds at most 22 samples behind a clip file's header (under half a
# millisecond at 48 kHz), and no Ogg stream at all: none of the voice's output.
SMALLEST_WITH_ROOM_FOR_SOUND = 64
# The headings of the licence's legal code, from the first section to the last.
LEGAL_CODE_HEADINGS = ("Attribution 3.0 Unported", "1. Definitions", "2. Fair Dealing Rights",
                       "3. License Grant", "4. Restrictions",
                       "5. Representations, Warranties and Disclaimer", "6. Limitation on Liability",
                       "7. Termination", "8. Miscellaneous")


def tree_files():
    """The files of the source tree relative to it: under version control (and new files git does
    not ignore) in a git checkout, the tree without its build folders otherwise."""
    listed = subprocess.run(["git", "-C", options.source_dir, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True)
    if listed.returncode == 0:
        names = [name for name in listed.stdout.decode().split("\0") if name]
        return [name for name in names if os.path.isfile(os.path.join(options.source_dir, name))]
    found = []
    for root, dirs, files in os.walk(options.source_dir):
        if root == options.source_dir:
            dirs[:] = [d for d in dirs if not d.startswith(("build", "install", "obj-", ".git"))]
        found += [os.path.relpath(os.path.join(root, name), options.source_dir) for name in files]
    return found


def can_hold_sound(name):
    return name.startswith(CLIP_READER_INPUTS) or name.endswith(SOUND_SUFFIXES)


class Copyright(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(options.copyright, encoding="utf-8") as f:
            cls.parsed = machine_readable.Copyright(f, strict=True)
        cls.files = tree_files()

    def test_every_file_pattern_names_a_file(self):
        patterns = [p for paragraph in self.parsed.all_files_paragraphs() for p in paragraph.files]
        naming_nothing = [p for p in patterns
                          if not any(machine_readable.globs_to_re([p]).match(f) for f in self.files)]
        self.assertEqual(naming_nothing, [], "file patterns that match no file of the tree")

    def test_what_can_hold_the_voices_output_is_under_its_licence(self):
        sound_files = [name for name in self.files if can_hold_sound(name)]
        self.assertIn("tests/fuzz/corpus/clip_file/a_vowel.pcm", sound_files)
        wrong = []
        for name in sound_files:
            licence = self.parsed.find_files_paragraph(name).license.synopsis
            size = os.path.getsize(os.path.join(options.source_dir, name))
            if licence != VOICE_LICENCE and size >= SMALLEST_WITH_ROOM_FOR_SOUND:
                wrong.append(f"{name} ({size} bytes, {licence})")
        self.assertEqual(wrong, [], f"files with room for the voice's output that are not under {VOICE_LICENCE}")

    def test_the_voices_licence_has_its_whole_text(self):
        licences = {p.license.synopsis: p.license.text for p in self.parsed.all_license_paragraphs()}
        self.assertIn(VOICE_LICENCE, licences)
        text = licences[VOICE_LICENCE]
        missing = [heading for heading in LEGAL_CODE_HEADINGS if heading not in text]
        self.assertEqual(missing, [], f"the {VOICE_LICENCE} paragraph lacks these parts of the licence")
        self.assertIn(VOICE_LICENCE, self.parsed.header.license.synopsis)


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--copyright")
    options, rest = parser.parse_known_args()
    options.source_dir = os.path.abspath(options.source_dir)
    options.copyright = options.copyright or os.path.join(options.source_dir, "debian", "copyright")
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
