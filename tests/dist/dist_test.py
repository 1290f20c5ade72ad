#!/usr/bin/python3
"""What is shipped beside the program: the manual pages document every option of the program's
own --help and no other, and pass man's checks, and the package, the AppStream metadata and the manual pages
carry the project's version.

usage: dist_test.py --program PATH --source-dir DIR --pages EN JA --version X.Y.Z
                    [--help-text FILE ...] [unittest arguments]

--help-text reads the help from files instead of running the program (to check the pages against a
help written by hand).
"""

import argparse
import datetime
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

options = None

# How long the program may take to print its help; a program without a command line never exits.
HELP_TIMEOUT = 20


def help_texts():
    """{where it came from: the text of --help} in English and in Japanese."""
    if options.help_text:
        texts = {}
        for path in options.help_text:
            with open(path, encoding="utf-8") as f:
                texts[path] = f.read()
        return texts
    texts = {}
    private = tempfile.TemporaryDirectory(prefix="mogura-help-")
    for lang in ("C.UTF-8", "ja_JP.UTF-8"):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANGUAGE"}
        # Nothing of the player's own: should the program start instead of answering, it plays there.
        env.update(LANG=lang, QT_QPA_PLATFORM="offscreen", HOME=private.name,
                   XDG_DATA_HOME=os.path.join(private.name, "data"),
                   XDG_CONFIG_HOME=os.path.join(private.name, "config"),
                   XDG_CACHE_HOME=os.path.join(private.name, "cache"))
        try:
            result = subprocess.run([options.program, "--help"], env=env, capture_output=True, text=True,
                                    timeout=HELP_TIMEOUT, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"'{options.program} --help' (LANG={lang}) did not exit within "
                                 f"{HELP_TIMEOUT} s: the program has no command line") from None
        if result.returncode != 0:
            raise AssertionError(f"'--help' (LANG={lang}) exited with status {result.returncode}: "
                                 f"{result.stderr}")
        texts[f"--help with LANG={lang}"] = result.stdout
    private.cleanup()
    return texts


OPTION = re.compile(r"(?<![\w-])--?[A-Za-z][\w-]*")


def options_in_help(text):
    """The options a help text lists: on each indented line, the words before the description
    column ("  -h, --help    Displays ...", "  --speed <factor>    ...")."""
    found = set()
    for line in text.splitlines():
        if not re.match(r"\s+-", line):
            continue
        spec = re.split(r"\s{2,}", line.strip(), maxsplit=1)[0]
        found.update(OPTION.findall(spec))
    return found


def page_text(path):
    """The words of a manual page's source with the escapes that matter for options undone."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("\\-", "-").replace("\\:", "").replace("\\&", "")
    return re.sub(r"\\f(\[[^\]]*\]|.)", "", text)


def described_options(path):
    """The options a page describes: the tags (the line after .TP) that start with a dash, in the
    section before the keys."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().replace("\\-", "-").splitlines()
    found = set()
    for tag_line, tag in zip(lines, lines[1:]):
        if tag_line.strip() == ".TP":
            words = re.sub(r"^\.[A-Z]+\s*", "", tag)
            if words.startswith("-"):
                found.update(OPTION.findall(words.split(" ", 1)[0] if tag.startswith(".BI") else words))
    return found


def mentions(text, option):
    return re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", text) is not None


class ManualPages(unittest.TestCase):
    def test_every_option_of_the_help_is_in_both_pages(self):
        texts = help_texts()
        listed = set()
        for where, text in texts.items():
            found = options_in_help(text)
            self.assertIn("--help", found, f"{where}: no options found in\n{text}")
            listed |= found
        for page in options.pages:
            words = page_text(page)
            missing = sorted(o for o in listed if not mentions(words, o))
            self.assertEqual(missing, [], f"{page} does not document these options of --help")

    def test_every_option_a_page_describes_is_in_the_help(self):
        listed = set().union(*(options_in_help(text) for text in help_texts().values()))
        for page in options.pages:
            with self.subTest(page=page):
                described = described_options(page)
                self.assertIn("--speed", described, "no options found in the page's OPTIONS section")
                self.assertEqual(sorted(described - listed), [], f"{page} describes options --help lacks")

    def test_pages_format_without_warnings(self):
        # As lintian checks them: man's own warnings on an 80-column terminal. groff cannot break
        # Japanese lines without spaces, so line-breaking warnings are its problem, not the page's.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8", "MANWIDTH": "80",
               "MANROFFSEQ": ""}
        for page in options.pages:
            with self.subTest(page=page):
                result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                                        env=env, capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                japanese = "/ja/" in page
                warnings = [line for line in result.stderr.splitlines() if line.strip()
                            and not (japanese and re.search(r"can't break line|cannot adjust line", line))]
                self.assertEqual(warnings, [])


class Versions(unittest.TestCase):
    def test_package_metadata_and_pages_carry_the_projects_version(self):
        with open(os.path.join(options.source_dir, "debian", "changelog"), encoding="utf-8") as f:
            first = f.readline()
        match = re.match(r"onsei-mogura \(([^)]+)\) ", first)
        self.assertIsNotNone(match, first)
        self.assertEqual(match.group(1), options.version, "debian/changelog")

        metainfo = ElementTree.parse(os.path.join(
            options.source_dir, "dist", "jp.onseimogura.OnseiMogura.metainfo.xml")).getroot()
        releases = [r.get("version") for r in metainfo.iter("release")]
        self.assertIn(options.version, releases, "no AppStream release for this version")
        self.assertEqual(releases[0], options.version, "the newest AppStream release comes first")

        for page in options.pages:
            with open(page, encoding="utf-8") as f:
                title = next(line for line in f if line.startswith(".TH "))
            self.assertIn(f'"onsei\\-mogura {options.version}"', title, page)
            # The date as mandoc and man parse it: YYYY-MM-DD, no escaped hyphens.
            date = title.split()[3]
            self.assertRegex(date, r"^\d{4}-\d{2}-\d{2}$", page)
            datetime.date.fromisoformat(date)


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--pages", nargs=2, required=True, metavar=("EN", "JA"))
    parser.add_argument("--version", required=True)
    parser.add_argument("--help-text", action="append")
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
