// The keyboard model against the keyboard data the system ships: a slip in the table would send a
// player's finger to the wrong key.

#include "core/lessons/Keyboard.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace mogura {
namespace {

// Returns an empty string when the file cannot be opened, so a missing file reaches the callers as
// text with no matches rather than as an error.
QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The first keysym of each key of one xkb_symbols block: {"AC04": "kana_HA", ...}.
QHash<QString, QString> unshiftedSymbols(const QString& file, const QString& variant)
{
    // The block runs from the variant's `xkb_symbols "<variant>"` header to the first line that
    // starts with `};` after it; if either marker is missing, the map comes back empty.
    const QString text = readFile(QStringLiteral(XKB_SYMBOLS_DIR "/") + file);
    const qsizetype start = text.indexOf(QStringLiteral("xkb_symbols \"%1\"").arg(variant));
    const qsizetype end = text.indexOf(QStringLiteral("\n};"), start);
    QHash<QString, QString> symbols;
    if (start < 0 || end < 0)
        return symbols;
    // Only two-digit keys of the AB to AE rows match. The second capture is the first word inside
    // the brackets, which is the unshifted level; shifted symbols after the comma are ignored.
    static const QRegularExpression keyLine(QStringLiteral(R"(key\s*<(A[BCDE]\d\d)>\s*\{\s*\[\s*(\w+))"));
    auto matches = keyLine.globalMatch(text.mid(start, end - start));
    while (matches.hasNext()) {
        const auto match = matches.next();
        symbols.insert(match.captured(1), match.captured(2));
    }
    return symbols;
}

// The character a keysym name types, from the X11 keysym table: kana keysyms 0x4A1-0x4DF carry the
// code page 932 byte; a Latin letter's keysym is the letter.
QString characterOfKeysym(const QString& name)
{
    // Built once, on the first call, from the X11_KEYSYMDEF header: each name after `XK_` is
    // mapped to its hexadecimal value, for example `XK_a 0x0061` becomes "a" to 0x61.
    static const QHash<QString, int> values = [] {
        QHash<QString, int> table;
        static const QRegularExpression define(QStringLiteral(R"(#define XK_(\w+)\s+0x([0-9a-fA-F]+))"));
        auto matches = define.globalMatch(readFile(QStringLiteral(X11_KEYSYMDEF)));
        while (matches.hasNext()) {
            const auto match = matches.next();
            table.insert(match.captured(1), match.captured(2).toInt(nullptr, 16));
        }
        return table;
    }();
    // An unknown name gives -1, which is outside the kana range, so it can still be read as a
    // single letter below.
    const int value = values.value(name, -1);
    // Subtracting 0x400 leaves the byte characterOfCode expects, for example 0x4CA becomes 0xCA.
    if (value >= 0x4A1 && value <= 0x4DF)
        return characterOfCode(value - 0x400);
    // A Latin keysym name such as "f" is one lowercase letter, which gives "F", the way the set
    // writes it; any other name gives an empty string.
    if (name.size() == 1 && name.at(0).isLetter())
        return name.toUpper();
    return {};
}

// A character set paired with the xkb symbols file and variant whose unshifted level types that
// set.
struct SetLayout {
    CharacterSetKind set;
    const char* file;
    const char* variant;
};

class KeyboardData : public ::testing::TestWithParam<SetLayout> {};

TEST_P(KeyboardData, EveryCharacterOfTheSetIsOnTheKeyTheSystemsLayoutPutsItOn)
{
    const SetLayout layout = GetParam();
    const QHash<QString, QString> symbols = unshiftedSymbols(QString::fromLatin1(layout.file),
                                                             QString::fromLatin1(layout.variant));
    // More than 20 keys shows the block was found and parsed; with an empty map every lookup below
    // would fail for a reason unrelated to the model.
    ASSERT_GT(symbols.size(), 20) << "the keyboard data of " << layout.file << " could not be read";
    const CharacterSet& set = characterSet(layout.set);
    // The model's key list holds exactly one entry per character of the set, and the set's
    // characters are indexed from 1 to size inclusive.
    ASSERT_EQ(keysOf(layout.set).size(), static_cast<size_t>(set.size));
    for (int index = 1; index <= set.size; ++index) {
        const QString character = set.character(index);
        const auto key = keyOf(layout.set, character);
        ASSERT_TRUE(key) << character.toStdString();
        // A key that the layout does not define yields an empty keysym name and thus an empty
        // character, which fails the comparison.
        EXPECT_EQ(characterOfKeysym(symbols.value(key->name())), character)
            << character.toStdString() << " is not on " << key->name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(BothSets, KeyboardData,
                         ::testing::Values(SetLayout{CharacterSetKind::Alphabet, "us", "basic"},
                                           SetLayout{CharacterSetKind::Kana, "jp", "kana"}),
                         [](const ::testing::TestParamInfo<SetLayout>& info) {
                             return info.param.set == CharacterSetKind::Kana ? "Kana" : "Alphabet";
                         });

TEST(Keyboard, FingersGoByColumnTheSameOnEveryRow)
{
    // A finger's home key stays the same whatever row the key is on: columns 5 and 6 belong to the
    // index fingers' inner columns, and column 13 on the number row belongs to the right little
    // finger.
    const struct {
        Key key;
        KeyFinger finger;
    } cases[] = {
        {{KeyRow::Home, 1}, {Hand::Left, Finger::Little, {KeyRow::Home, 1}}},
        {{KeyRow::Number, 2}, {Hand::Left, Finger::Ring, {KeyRow::Home, 2}}},
        {{KeyRow::Bottom, 3}, {Hand::Left, Finger::Middle, {KeyRow::Home, 3}}},
        {{KeyRow::Top, 4}, {Hand::Left, Finger::Index, {KeyRow::Home, 4}}},
        {{KeyRow::Home, 5}, {Hand::Left, Finger::Index, {KeyRow::Home, 4}}},
        {{KeyRow::Bottom, 6}, {Hand::Right, Finger::Index, {KeyRow::Home, 7}}},
        {{KeyRow::Home, 7}, {Hand::Right, Finger::Index, {KeyRow::Home, 7}}},
        {{KeyRow::Top, 8}, {Hand::Right, Finger::Middle, {KeyRow::Home, 8}}},
        {{KeyRow::Number, 9}, {Hand::Right, Finger::Ring, {KeyRow::Home, 9}}},
        {{KeyRow::Home, 10}, {Hand::Right, Finger::Little, {KeyRow::Home, 10}}},
        {{KeyRow::Number, 13}, {Hand::Right, Finger::Little, {KeyRow::Home, 10}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fingerOf(c.key), c.finger) << c.key.name().toStdString();
}

TEST(Keyboard, ATypedCodeIsFoundOnItsKeyInEitherCaseAndLettersAlsoWhileTheKanaSetIsPlayed)
{
    // Codes are tried in both letter cases and against the set not being played. Kana codes in the
    // Alphabet set, a backslash and a shifted kana have no key and give nullopt.
    const struct {
        CharacterSetKind set;
        int code;
        std::optional<Key> key;
    } cases[] = {
        {CharacterSetKind::Alphabet, 'F', Key{KeyRow::Home, 4}},
        {CharacterSetKind::Alphabet, 'f', Key{KeyRow::Home, 4}},
        {CharacterSetKind::Kana, 'f', Key{KeyRow::Home, 4}},
        {CharacterSetKind::Kana, 0xCA, Key{KeyRow::Home, 4}},   // ﾊ
        {CharacterSetKind::Kana, 0xDB, Key{KeyRow::Bottom, 11}},  // ﾛ
        {CharacterSetKind::Kana, 0xB0, Key{KeyRow::Number, 13}},  // ｰ
        {CharacterSetKind::Alphabet, 0xCA, std::nullopt},
        {CharacterSetKind::Alphabet, '1', Key{KeyRow::Number, 1}},
        {CharacterSetKind::Alphabet, ';', Key{KeyRow::Home, 10}},
        {CharacterSetKind::Kana, '/', Key{KeyRow::Bottom, 10}},
        {CharacterSetKind::Alphabet, '\\', std::nullopt},  // on two keys of the jp layout
        {CharacterSetKind::Kana, 0xA7, std::nullopt},  // ｧ: shifted, not a sign of the set
    };
    // The failing case is identified by its code.
    for (const auto& c : cases)
        EXPECT_EQ(keyOfCode(c.set, c.code), c.key) << c.code;
}

} // namespace
} // namespace mogura
