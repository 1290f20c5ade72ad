/*
 * Turns a pressed key code into the sentence the game speaks about it. exploredKey tests a code in
 * a fixed order: Enter and Backspace by name; a letter-layout sign while kana is played as input
 * off; a character of the set with its place; a letter-layout sign in the alphabet set by name and
 * place; anything else as spoken plus not-in-game. wayToCharacter chooses between the way from the
 * pressed key and the wanted key's place. Wording comes from KeyPhrases.
 */
#include "core/lessons/ExploredKeys.h"

#include "core/lessons/KeyPhrases.h"
#include "core/texts/Phrases.h"

namespace mogura::phrases {

namespace {

bool isLetterLayoutSign(int code)
{
    // Upper-cased first, so a small letter finds the same key as its capital.
    return keyOfLetterLayoutSign(characterOfCode(code).toUpper()).has_value();
}

// The names of the letter layout's signs that are not letters; a digit is said as itself.
QString signName(QChar sign)
{
    // Any sign not listed falls through to the character itself, so digits are said as they are.
    static const std::pair<char16_t, const char16_t*> kNames[] = {
        {u'-', u"マイナス"},     {u'^', u"キャレット"},   {u'@', u"アットマーク"}, {u'[', u"左角かっこ"},
        {u';', u"セミコロン"},   {u':', u"コロン"},       {u']', u"右角かっこ"},   {u',', u"カンマ"},
        {u'.', u"ピリオド"},     {u'/', u"スラッシュ"},
    };
    for (const auto& [character, name] : kNames)
        if (sign == QChar(character))
            return QString::fromUtf16(name);
    return QString(sign);
}

} // namespace

QString wayToCharacter(CharacterSetKind set, int pressedCode, const QString& wanted)
{
    const auto to = keyOf(set, wanted);
    if (!to)
        return {};
    // Tested before keyOfCode, so a layout sign typed while kana is played reports input off
    // rather than a way.
    if (set == CharacterSetKind::Kana && isLetterLayoutSign(pressedCode))
        return kKanaInputOff;
    const auto from = keyOfCode(set, pressedCode);
    // A code from no key of the set gets the wanted key's place alone.
    return from ? wayBetween(*from, *to) : placeSentence(*to);
}

QString namedKeySentence(NamedKey key)
{
    static const char16_t* const kNames[] = {
        u"シフト",     u"コントロール", u"オルト",     u"キャプスロック", u"英数",     u"かな",
        u"変換",       u"無変換",       u"半角 全角",  u"タブ",           u"エンター", u"バックスペース",
        u"デリート",   u"インサート",   u"ホーム",     u"エンド",         u"ページアップ", u"ページダウン",
        u"上矢印",     u"下矢印",       u"左矢印",     u"右矢印",         u"名前の ない",
    };
    // One name per enumerator through Other, so indexing by the enum stays in bounds.
    static_assert(std::size(kNames) == static_cast<size_t>(NamedKey::Other) + 1);
    return QString::fromUtf16(kNames[static_cast<int>(key)]) + QStringLiteral(" キーです。");
}

QString functionKeySentence(int number)
{
    // Full-width, so that the synthesizer says "エフ" and the number.
    QString name = QStringLiteral("Ｆ");
    // Each digit shifted into the full-width range: 12 gives "Ｆ１２ キーです。".
    for (const QChar digit : QString::number(number))
        name += QChar(char16_t(u'０' + digit.digitValue()));
    return name + QStringLiteral(" キーです。");
}

QString exploredKey(CharacterSetKind set, int code)
{
    constexpr int kEnter = 13;
    constexpr int kBackspace = 8;
    if (code == kEnter)
        return namedKeySentence(NamedKey::Enter);
    if (code == kBackspace)
        return namedKeySentence(NamedKey::Backspace);
    // After Enter and Backspace, so those keys keep their names in kana mode.
    if (set == CharacterSetKind::Kana && isLetterLayoutSign(code))
        return kKanaInputOff;
    QString character = characterOfCode(code);
    // A small letter is looked up and said as its capital.
    if (set == CharacterSetKind::Alphabet)
        character = character.toUpper();
    if (keyOf(set, character))
        return characterPlace(set, character);
    // Only the alphabet set reaches here with a layout sign; the kana set returned earlier.
    if (set == CharacterSetKind::Alphabet)
        if (const auto key = keyOfLetterLayoutSign(character))
            return signName(character.at(0)) + u'。' + placeSentence(*key);
    return spokenKey(code) + u'。' + kNotInGame;
}

} // namespace mogura::phrases
