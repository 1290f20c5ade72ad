"""The game's screens as the end-to-end tests meet them: titles, where the labels are, the key of
every character, and a player that plays one game with real keys, reading the drawn character over
the accessibility bus as a screen reader does.

Places are pixels inside the window (the screens' twips / 15). Qt 6.4 exports no object names over
AT-SPI, so a label is found by its place.
"""

import json
import os
import shutil
import time

from xsession import HarnessError, poll

MAIN_TITLE = "音声もぐらたたきゲーム"
GAME_TITLE = "メイン画面"
HELP_TITLE = "ヘルプ"
CLEAR_TITLE = "ハイスコアのクリア"
GOODBYE_TITLE = "さようなら"
REPORT_TITLE = "成績"
LESSON_TITLE = "レッスン"

ALPHABET_CAPTION = "アルファベット"
KANA_CAPTION = "かなキー"
ROMAJI_CAPTION = "ローマ字"
SWITCH_CAPTION_AT = (8, 8)
STATUS_AT = (8, 480)  # the status line under the table
EMPTY_MARK = " -"

# The high-score table: score, date and time columns of ranks 1-10. The file's eleventh row is never
# shown, and so is no object of the window.
SCORE_LEFT, DATE_LEFT, TIME_LEFT = 178, 273, 470
SHOWN_ROWS = 10


def score_row_places(row):
    """[(left, top)] of the score, date and time labels of a table row."""
    return [(SCORE_LEFT, 147 + 28 * row), (DATE_LEFT, 146 + 28 * row), (TIME_LEFT, 146 + 28 * row)]


# The game window. Each counter is one object named by its caption, then its value once it has one.
DRAWN_CHARACTER_AT = (53, 105)
COUNTERS_AT = {"correct": (547, 137), "deduction": (547, 229), "score": (547, 333)}
COUNTER_NAMES = {"correct": "正解点", "deduction": "減点", "score": "得点"}


def counter_value_of(counter, name):
    """The value in a counter's accessible name ("得点 82" -> "82", "得点" -> "")."""
    caption, _, value = name.partition(" ")
    if caption != COUNTER_NAMES[counter]:
        raise HarnessError(f"the {counter} counter is named '{name}'")
    return value

# The 48 kana signs of the game (code page 932 0xB0-0xDF) and the keysyms of the keys that type
# them on a kana keyboard (X keysym = 0x400 + the code).
KANA_KEYSYMS = dict(zip(
    "ｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ",
    ["prolongedsound",
     "kana_A", "kana_I", "kana_U", "kana_E", "kana_O",
     "kana_KA", "kana_KI", "kana_KU", "kana_KE", "kana_KO",
     "kana_SA", "kana_SHI", "kana_SU", "kana_SE", "kana_SO",
     "kana_TA", "kana_CHI", "kana_TSU", "kana_TE", "kana_TO",
     "kana_NA", "kana_NI", "kana_NU", "kana_NE", "kana_NO",
     "kana_HA", "kana_HI", "kana_FU", "kana_HE", "kana_HO",
     "kana_MA", "kana_MI", "kana_MU", "kana_ME", "kana_MO",
     "kana_YA", "kana_YU", "kana_YO",
     "kana_RA", "kana_RI", "kana_RU", "kana_RE", "kana_RO",
     "kana_WA", "kana_N", "voicedsound", "semivoicedsound"]))


def key_for(character, capital=False):
    """The keysym name of the key that answers character: its letter (small, or capital with
    Shift) or its kana key."""
    if "A" <= character <= "Z":
        return character if capital else character.lower()
    try:
        return KANA_KEYSYMS[character]
    except KeyError:
        raise HarnessError(f"'{character}' is not a character of the game") from None


def wrong_key_for(character):
    """A key of the same set that is not the answer."""
    if "A" <= character <= "Z":
        return "q" if character != "Q" else "z"
    return "kana_A" if character != "ｱ" else "kana_I"


ROMAJI_RULES = "/usr/share/libkkc/rules/default/rom-kana/default.json"


def romaji_spellings():
    """{syllable: [spelling, ...]}: every romaji spelling the input methods (libkkc's rules, the
    source the game's table is checked against) turn into each hiragana syllable. The file's \'
    escapes are read leniently."""
    with open(ROMAJI_RULES, encoding="utf-8") as f:
        rules = json.loads(f.read().replace("\\'", "'"))["define"]["rom-kana"]
    spellings = {}
    for spelling, value in rules.items():
        if len(value) >= 2 and value[0] == "":
            spellings.setdefault(value[1], []).append(spelling)
    return spellings


def romaji_keysyms(spelling):
    """The keysym names that type a romaji spelling."""
    return ["apostrophe" if letter == "'" else letter for letter in spelling]


def copy_program(program, folder):
    """The executable's folder copied into folder (a private one): the high-score file is kept
    beside the executable, so every run gets its own. Returns the copied executable."""
    bin_dir = os.path.dirname(os.path.abspath(program))
    prefix = os.path.dirname(bin_dir) if os.path.basename(bin_dir) == "bin" else None
    if prefix and os.path.isdir(os.path.join(prefix, "share")):
        # An installed program: the whole prefix, as it was installed.
        target = os.path.join(folder, "prefix")
        shutil.copytree(prefix, target, symlinks=True)
        return os.path.join(target, "bin", os.path.basename(program))
    target = os.path.join(folder, "bin")
    os.makedirs(target)
    return shutil.copy2(program, target)


class Screen:
    """One of the program's windows: its X window for keys and pictures, and its accessible
    object for reading the labels."""

    def __init__(self, x, pid, title, timeout=20, process=None):
        self.x, self.title = x, title
        self.window = x.wait_for_window(title, pid=pid, timeout=timeout, process=process)
        self.left, self.top, self.width, self.height = x.window_geometry(self.window)
        self.accessible = x.accessible_window(pid, title, timeout)

    def labels(self):
        """{(left, top) inside the window: text} of the showing labels, read afresh."""
        return {(box[0] - self.left, box[1] - self.top): text
                for text, box in self.x.accessible_labels(self.accessible)}

    def text_at(self, place, labels=None):
        labels = self.labels() if labels is None else labels
        for (left, top), text in labels.items():
            if abs(left - place[0]) <= 1 and abs(top - place[1]) <= 1:
                return text
        raise HarnessError(f"no label at {place} in '{self.title}': {sorted(labels)}")

    def press(self, *keysyms):
        self.x.press_keys(self.window, *keysyms)

    def is_open(self):
        return self.window in self.x.find_windows(self.title)

    def wait_until_closed(self, timeout):
        """Waits until the window is gone; returns the moment (monotonic clock) the last look that
        still found it open began: the window closed after it, however long the looks took."""
        still_open_at = time.monotonic()

        def closed():
            nonlocal still_open_at
            began = time.monotonic()
            if self.is_open():
                still_open_at = began
                return False
            return True

        poll(f"'{self.title}' to close", closed, timeout, 0.05)
        return still_open_at


class MainScreen(Screen):
    def __init__(self, x, pid, timeout=20, process=None):
        super().__init__(x, pid, MAIN_TITLE, timeout, process)

    def caption(self):
        return self.text_at(SWITCH_CAPTION_AT)

    def wait_for_caption(self, caption, timeout=3):
        return poll(f"the caption '{caption}'", lambda: self.caption() == caption, timeout)

    def status(self):
        """The status line's text ("" while it is empty: then it is no object of the window)."""
        try:
            return self.text_at(STATUS_AT)
        except HarnessError:
            return ""

    def score_rows(self):
        """The 10 rows of the table on the screen as (score, date, time) texts."""
        labels = self.labels()
        return [tuple(self.text_at(place, labels) for place in score_row_places(row))
                for row in range(SHOWN_ROWS)]


class GameScreen(Screen):
    def __init__(self, x, pid, timeout=20):
        super().__init__(x, pid, GAME_TITLE, timeout)

    def drawn_character(self):
        return self.text_at(DRAWN_CHARACTER_AT)

    def counters(self):
        labels = self.labels()
        return {counter: counter_value_of(counter, self.text_at(place, labels))
                for counter, place in COUNTERS_AT.items()}


class Turn:
    """What happened in one turn, as the player saw it (times on the monotonic clock)."""

    def __init__(self, number, character):
        self.number, self.character = number, character
        self.not_yet_shown = None  # when the last read that did not show the character was asked
        self.shown = None          # when the character was read
        self.key = None            # the keysym pressed, or None
        self.pressed = None
        self.counters_before = None
        self.counters_after = None
        self.counters_seen = None  # when the counters were first read changed
        self.prompt_heard = None   # recording position of the prompt's onset, when listened for


def counter_value(text):
    """A counter's text as a number; an empty counter (never set) counts 0."""
    return int(text) if text else 0


def play_game(game, choose_key, started, before_key=None, turns=10, next_turn_timeout=45):
    """Plays the game on the game screen: for each turn waits for a new character in Label2, asks
    choose_key(turn) for a keysym (None leaves the turn unanswered), calls before_key(turn) (to
    wait as a player would), presses the key and waits for the counters to move. started is a
    moment before the game screen was opened. Returns the turns.

    Characters never repeat within a game, so a new text in Label2 is a new turn."""
    played = []
    previous = None
    not_yet = started
    for number in range(1, turns + 1):
        state = {"not_yet": not_yet}

        def new_character():
            asked = time.monotonic()
            text = game.drawn_character()
            if text and text != previous:
                return text
            state["not_yet"] = asked  # the turn began after this read was asked
            return None
        character = poll(f"the character of turn {number}", new_character, next_turn_timeout, 0.03)
        turn = Turn(number, character)
        turn.not_yet_shown = state["not_yet"]
        turn.shown = time.monotonic()
        turn.counters_before = game.counters()
        turn.key = choose_key(turn)
        if turn.key is not None:
            if before_key:
                before_key(turn)
            turn.pressed = time.monotonic()
            game.press(turn.key)
            turn.counters_after = poll(f"the counters to change in turn {number}",
                                       lambda: _changed_and_settled(game, turn.counters_before), 5, 0.03)
            turn.counters_seen = time.monotonic()
        played.append(turn)
        previous = character
        not_yet = turn.counters_seen or turn.shown
    return played


def _changed_and_settled(game, before):
    """The counters once they differ from before and two reads in a row agree. The three labels are
    read one by one over the bus, so a key judged between those reads gives a mix of old and new
    values; the game sets all three in one go, so two equal reads are one moment's values."""
    now = game.counters()
    if now == before:
        return None
    return now if game.counters() == now else None


def record_bytes(rows):
    """data2.txt as the game writes it: the rows given (score, date, time), then empty records up
    to 11."""
    rows = list(rows) + [(EMPTY_MARK,) * 3] * (11 - len(rows))
    return b"".join(('"%s","%s","%s"\r\n' % row).encode("cp932") for row in rows)


def play_games_together(games, choose_key, turns=10, timeout=120):
    """Plays several games at once, one on each game screen: whenever a screen shows a new
    character, its key is pressed into that window. Returns {screen: [characters]}."""
    shown = {game: [] for game in games}
    deadline = time.monotonic() + timeout
    while any(len(characters) < turns for characters in shown.values()):
        if time.monotonic() > deadline:
            raise HarnessError(f"the games did not get through {turns} turns in {timeout} s: "
                               f"{[len(c) for c in shown.values()]} turns seen")
        for game, characters in shown.items():
            if len(characters) == turns:
                continue
            text = game.drawn_character()
            if text and (not characters or text != characters[-1]):
                characters.append(text)
                game.press(choose_key(text))
        time.sleep(0.03)
    return shown
