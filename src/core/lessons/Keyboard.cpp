#include "core/lessons/Keyboard.h"

#include <array>

namespace mogura {

namespace {

// Each row's characters from column 1 on, as the keys print them. The kana layout types all 48 signs
// on the unshifted level: ｰ on the ¥ key, ﾛ on the ろ key, ﾞ and ﾟ on the two keys right of P.
struct RowOfKeys {
    KeyRow row;
    const char16_t* characters;
};
// The letter layout's unshifted keys, letters as the game shows them. The ¥ key and the ろ key both
// type a backslash on X11: it tells no key, and is left out.
constexpr std::array<RowOfKeys, 4> kLetterRows = {{
    {KeyRow::Number, u"1234567890-^"},
    {KeyRow::Top, u"QWERTYUIOP@["},
    {KeyRow::Home, u"ASDFGHJKL;:]"},
    {KeyRow::Bottom, u"ZXCVBNM,./"},
}};
constexpr std::array<RowOfKeys, 4> kKanaRows = {{
    {KeyRow::Number, u"ﾇﾌｱｳｴｵﾔﾕﾖﾜﾎﾍｰ"},
    {KeyRow::Top, u"ﾀﾃｲｽｶﾝﾅﾆﾗｾﾞﾟ"},
    {KeyRow::Home, u"ﾁﾄｼﾊｷｸﾏﾉﾘﾚｹﾑ"},
    {KeyRow::Bottom, u"ﾂｻｿﾋｺﾐﾓﾈﾙﾒﾛ"},
}};

template <size_t N>
std::vector<std::pair<QString, Key>> keysInSetOrder(const std::array<RowOfKeys, N>& rows, const CharacterSet& set)
{
    std::vector<std::pair<QString, Key>> keys;
    for (int index = 1; index <= set.size; ++index) {
        const QString character = set.character(index);
        for (const RowOfKeys& row : rows) {
            const int column = QString::fromUtf16(row.characters).indexOf(character);
            if (column >= 0)
                keys.push_back({character, Key{row.row, column + 1}});
        }
    }
    return keys;
}

constexpr int kLeftIndexLastColumn = 5;
constexpr int kRightIndexLastColumn = 7;
constexpr int kRightLittleFirstColumn = 10;

} // namespace

QString Key::name() const
{
    static const char* const kRowNames[] = {"AE", "AD", "AC", "AB"};
    return QString::fromLatin1(kRowNames[static_cast<int>(row)]) + QStringLiteral("%1").arg(column, 2, 10, QLatin1Char('0'));
}

KeyFinger fingerOf(const Key& key)
{
    // Columns 1-3 are the left little, ring and middle fingers' own; 8-9 the right middle and ring's.
    const int column = key.column;
    if (column <= kLeftIndexLastColumn) {
        const int homeColumn = std::min(column, 4);
        static const Finger kLeft[] = {Finger::Little, Finger::Ring, Finger::Middle, Finger::Index};
        return {Hand::Left, kLeft[homeColumn - 1], Key{KeyRow::Home, homeColumn}};
    }
    if (column <= kRightIndexLastColumn)
        return {Hand::Right, Finger::Index, Key{KeyRow::Home, kRightIndexLastColumn}};
    if (column >= kRightLittleFirstColumn)
        return {Hand::Right, Finger::Little, Key{KeyRow::Home, kRightLittleFirstColumn}};
    return {Hand::Right, column == 8 ? Finger::Middle : Finger::Ring, Key{KeyRow::Home, column}};
}

const std::vector<std::pair<QString, Key>>& keysOf(CharacterSetKind set)
{
    static const auto letters = keysInSetOrder(kLetterRows, alphabetSet());
    static const auto kana = keysInSetOrder(kKanaRows, kanaSet());
    return set == CharacterSetKind::Kana ? kana : letters;
}

std::optional<Key> keyOf(CharacterSetKind set, const QString& character)
{
    for (const auto& [typed, key] : keysOf(set))
        if (typed == character)
            return key;
    return std::nullopt;
}

std::optional<Key> keyOfCode(CharacterSetKind set, int code)
{
    const QString typed = characterOfCode(code);
    if (const auto key = keyOf(set, typed))
        return key;
    return keyOfLetterLayoutSign(typed.toUpper());
}

std::optional<Key> keyOfLetterLayoutSign(const QString& sign)
{
    if (sign.size() != 1)
        return std::nullopt;
    for (const RowOfKeys& row : kLetterRows) {
        const int column = QString::fromUtf16(row.characters).indexOf(sign);
        if (column >= 0)
            return Key{row.row, column + 1};
    }
    return std::nullopt;
}

} // namespace mogura
