// Key presses to the one code page 932 character the handlers see.
#include "screens/KeyCode.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace mogura;

namespace {

// One key press: the text Qt gives it, its X keysym (0 when it has none), and the code the
// handlers should get. std::nullopt stands for a key the game ignores.
struct KeyCase {
    const char* what;
    QString text;
    quint32 keysym;
    std::optional<int> code;
};

TEST(KeyCode, MapsWhatTheKeyboardTypes)
{
    // Half-width, full-width and hiragana forms of one kana give the same code: ｱ, ア and あ all
    // give 0xB1. Characters outside the single-byte set give kUnmatchedKey rather than
    // std::nullopt, because a character was typed. A kana keysym decides even with empty text, so
    // kana_WA 0x4DC gives 0xDC. Without a keysym, Backspace's text still gives '\b', while Tab's
    // and Delete's give nothing.
    const KeyCase cases[] = {
        {"letter", QStringLiteral("a"), 0x61, 'a'},
        {"capital", QStringLiteral("E"), 0x45, 'E'},
        {"digit", QStringLiteral("0"), 0x30, '0'},
        {"space", QStringLiteral(" "), 0x20, ' '},
        {"Enter", QStringLiteral("\r"), 0xff0d, '\r'},
        {"Backspace", QStringLiteral("\b"), 0xff08, '\b'},
        {"Esc", QStringLiteral("\x1b"), 0xff1b, 0x1b},
        {"half-width ｱ", QStringLiteral("ｱ"), 0, 0xB1},
        {"half-width ｰ", QStringLiteral("ｰ"), 0, 0xB0},
        {"half-width ｡", QStringLiteral("｡"), 0, 0xA1},
        {"half-width ﾟ", QStringLiteral("ﾟ"), 0, 0xDF},
        {"full-width ア", QStringLiteral("ア"), 0, 0xB1},
        {"full-width ワ", QStringLiteral("ワ"), 0, 0xDC},
        {"full-width ン", QStringLiteral("ン"), 0, 0xDD},
        {"full-width ー", QStringLiteral("ー"), 0, 0xB0},
        {"full-width ヲ", QStringLiteral("ヲ"), 0, 0xA6},
        {"small ッ", QStringLiteral("ッ"), 0, 0xAF},
        {"voiced sound mark ゛", QStringLiteral("゛"), 0, 0xDE},
        {"semi-voiced sound mark ゜", QStringLiteral("゜"), 0, 0xDF},
        {"hiragana あ", QStringLiteral("あ"), 0, 0xB1},
        {"hiragana ん", QStringLiteral("ん"), 0, 0xDD},
        {"kana keysym kana_A with full-width text", QStringLiteral("ア"), 0x4B1, 0xB1},
        {"kana keysym voicedsound", QStringLiteral("゛"), 0x4DE, 0xDE},
        {"kana keysym prolongedsound", QStringLiteral("ー"), 0x4B0, 0xB0},
        {"kana keysym kana_WA", QString(), 0x4DC, 0xDC},
        {"kanji", QStringLiteral("漢"), 0, kUnmatchedKey},
        {"accented letter", QStringLiteral("é"), 0, kUnmatchedKey},
        {"full-width letter", QStringLiteral("Ａ"), 0, kUnmatchedKey},
        {"two characters", QStringLiteral("ab"), 0, kUnmatchedKey},
        {"Shift", QString(), 0xffe1, std::nullopt},
        {"arrow", QString(), 0xff51, std::nullopt},
        {"F1", QString(), 0xffbe, std::nullopt},
        // Keys that type nothing, though Qt gives them a text: known by keysym, or by that text.
        {"Delete", QStringLiteral("\x7f"), 0xffff, std::nullopt},
        {"Delete on the keypad", QStringLiteral("\x7f"), 0xff9f, std::nullopt},
        {"Tab", QStringLiteral("\t"), 0xff09, std::nullopt},
        {"Shift+Tab", QStringLiteral("\t"), 0xfe20, std::nullopt},
        {"Tab on the keypad", QStringLiteral("\t"), 0xff89, std::nullopt},
        {"Delete without a keysym", QStringLiteral("\x7f"), 0, std::nullopt},
        {"Tab without a keysym", QStringLiteral("\t"), 0, std::nullopt},
        {"Backspace without a keysym", QStringLiteral("\b"), 0, '\b'},
    };
    // Each failure names its case, because the loop alone would not show which row broke.
    for (const KeyCase& c : cases)
        EXPECT_EQ(keyCodeFrom(c.text, c.keysym), c.code) << c.what;
}

TEST(KeyCode, ReadsTheKeysymOfARealKeyEvent)
{
    // The keysym goes in as the event's native virtual key, so keyCodeOf reads it from there:
    // 0x4B1 with the text ア gives 0xB1.
    const QKeyEvent kanaKey(QEvent::KeyPress, 0x30A2, Qt::NoModifier, 0x2b, 0x4B1, 0, QStringLiteral("ア"));
    EXPECT_EQ(keyCodeOf(kanaKey), 0xB1);
    const QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 0x32, 0xffe1, 0);
    EXPECT_EQ(keyCodeOf(shift), std::nullopt);
    // Backtab has the text "\t" but is ignored all the same, as the table expects for keysym
    // 0xfe20.
    const QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier, 0x17, 0xfe20, 0, QStringLiteral("\t"));
    EXPECT_EQ(keyCodeOf(backtab), std::nullopt);
}

TEST(KeyCode, CommittedKanaBecomesSignsAndVoicingMarks)
{
    // A voiced kana splits into its base sign and a mark: が gives ｶ 0xB6 and ゛ 0xDE, and ぱ gives ﾊ
    // 0xCA and ゜ 0xDF. あ stays one code, 0xB1. Empty text gives no codes.
    EXPECT_EQ(keyCodesOfCommittedText(QStringLiteral("がぱあ")), (QList<int>{0xB6, 0xDE, 0xCA, 0xDF, 0xB1}));
    EXPECT_EQ(keyCodesOfCommittedText(QString()), QList<int>{});
}

TEST(KeyCode, EveryGameCodeHasItsCharacterAndBack)
{
    // Printable ASCII goes to its character and back with no keysym.
    for (int code = 0x20; code < 0x7F; ++code)
        EXPECT_EQ(keyCodeFrom(characterOf(code), 0), code);
    // Codes 0xA1 to 0xDF map in order onto U+FF61 onward, so 0xB1 is U+FF71, half-width ｱ, and
    // each one maps back with keysym 0.
    for (int code = 0xA1; code <= 0xDF; ++code) {
        const QString c = characterOf(code);
        ASSERT_EQ(c.size(), 1);
        EXPECT_EQ(c.at(0).unicode(), 0xFF61 + (code - 0xA1));
        EXPECT_EQ(keyCodeFrom(c, 0), code);
    }
    EXPECT_TRUE(characterOf(kUnmatchedKey).isEmpty());
}

} // namespace
