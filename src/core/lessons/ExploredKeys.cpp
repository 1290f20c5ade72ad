#include "core/lessons/ExploredKeys.h"

#include "core/lessons/KeyPhrases.h"
#include "core/texts/Phrases.h"

namespace mogura::phrases {

namespace {

bool isLatinLetter(int code)
{
    return code < 0x80 && QChar(char16_t(code)).isLetter();
}

} // namespace

QString wayToCharacter(CharacterSetKind set, int pressedCode, const QString& wanted)
{
    const auto to = keyOf(set, wanted);
    if (!to)
        return {};
    if (set == CharacterSetKind::Kana && isLatinLetter(pressedCode))
        return kKanaInputOff;
    const auto from = keyOfCode(set, pressedCode);
    return from ? wayBetween(*from, *to) : placeSentence(*to);
}

QString namedKeySentence(NamedKey key)
{
    static const char16_t* const kNames[] = {u"シフト",   u"コントロール", u"オルト",     u"キャプスロック",
                                             u"タブ",     u"エンター",     u"バックスペース", u"デリート",
                                             u"上矢印",   u"下矢印",       u"左矢印",     u"右矢印",
                                             u"文字の ない"};
    return QString::fromUtf16(kNames[static_cast<int>(key)]) + QStringLiteral(" キーです。");
}

QString exploredKey(CharacterSetKind set, int code)
{
    constexpr int kEnter = 13;
    constexpr int kBackspace = 8;
    if (code == kEnter)
        return namedKeySentence(NamedKey::Enter);
    if (code == kBackspace)
        return namedKeySentence(NamedKey::Backspace);
    if (set == CharacterSetKind::Kana && isLatinLetter(code))
        return kKanaInputOff;
    QString character = characterOfCode(code);
    if (set == CharacterSetKind::Alphabet && isLatinLetter(code))
        character = character.toUpper();
    if (keyOf(set, character))
        return characterPlace(set, character);
    return spokenKey(code) + u'。' + kNotInGame;
}

} // namespace mogura::phrases
