#include "core/lessons/KeyPhrases.h"

#include "core/lessons/Lessons.h"
#include "core/texts/Phrases.h"

#include <QSet>

#include <cstdlib>

namespace mogura::phrases {

namespace {

QString fingerName(const KeyFinger& finger)
{
    static const char16_t* const kFingers[] = {u"小指", u"薬指", u"中指", u"人差し指"};
    return (finger.hand == Hand::Left ? QStringLiteral("左手 ") : QStringLiteral("右手 "))
           + QString::fromUtf16(kFingers[static_cast<int>(finger.finger)]);
}

// "一つ 右", "三つ 上": steps are never more than seven within one hand.
QString steps(int count, const QString& direction)
{
    static const char16_t* const kCounts[] = {u"", u"一つ", u"二つ", u"三つ", u"四つ", u"五つ", u"六つ", u"七つ",
                                              u"八つ", u"九つ"};
    const int n = std::abs(count);
    return (n < 10 ? QString::fromUtf16(kCounts[n]) : QString::number(n)) + u' ' + direction;
}

QString columnSteps(int columns)
{
    return steps(columns, columns > 0 ? QStringLiteral("右") : QStringLiteral("左"));
}

int rowIndex(KeyRow row)
{
    return static_cast<int>(row);
}

// "一つ 下、二つ 右"; empty when the keys are the same.
QString moves(const Key& from, const Key& to)
{
    QStringList parts;
    const int rows = rowIndex(to.row) - rowIndex(from.row);
    if (rows != 0)
        parts << steps(rows, rows > 0 ? QStringLiteral("下") : QStringLiteral("上"));
    if (to.column != from.column)
        parts << columnSteps(to.column - from.column);
    return parts.join(QStringLiteral("、"));
}

bool isLatinLetter(int code)
{
    return code < 0x80 && QChar(char16_t(code)).isLetter();
}

} // namespace

QString placeSentence(const Key& key)
{
    const KeyFinger finger = fingerOf(key);
    if (key == finger.home)
        return fingerName(finger) + QStringLiteral("の ホームポジションです。");
    QStringList parts;
    if (key.row == KeyRow::Number)
        parts << QStringLiteral("数字の 段");
    else if (key.row != KeyRow::Home)
        parts << moves(finger.home, Key{key.row, finger.home.column});
    if (key.column != finger.home.column)
        parts << columnSteps(key.column - finger.home.column);
    return fingerName(finger) + QStringLiteral("で、") + parts.join(QStringLiteral("、")) + QStringLiteral("です。");
}

QString characterPlace(CharacterSetKind set, const QString& character)
{
    const auto key = keyOf(set, character);
    return key ? promptOf(character, set) + placeSentence(*key) : promptOf(character, set);
}

QString wayBetween(const Key& from, const Key& to)
{
    if (fingerOf(from).hand != fingerOf(to).hand)
        return placeSentence(to);
    if (from == to)
        return QStringLiteral("そこです。");
    return QStringLiteral("そこから ") + moves(from, to) + QStringLiteral("です。");
}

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

QString lessonTitle(int number)
{
    return QStringLiteral("レッスン ") + QString::number(number) + u'。';
}

QString newKeysSentence(CharacterSetKind set, const QStringList& keys)
{
    QStringList said;
    for (const QString& key : keys) {
        QString sentence = promptOf(key, set);
        sentence.chop(1);
        // A letter's prompt names a place first ("フランス Ｆ"): the letter alone is enough here.
        said << (set == CharacterSetKind::Alphabet ? sentence.section(u' ', -1) : sentence);
    }
    return QStringLiteral("新しい キーは、") + said.join(QStringLiteral("、")) + QStringLiteral("です。");
}

QString drillRightsSentence(int rights, int turns)
{
    return QStringLiteral("正解は、") + QString::number(turns) + QStringLiteral("回中 ") + QString::number(rights)
           + QStringLiteral("回でした。");
}

QStringList keyPhrases()
{
    QStringList sentences;
    QSet<QString> seen;
    const auto add = [&](const QString& sentence) {
        if (!seen.contains(sentence)) {
            seen.insert(sentence);
            sentences << sentence;
        }
    };
    for (const CharacterSetKind set : {CharacterSetKind::Alphabet, CharacterSetKind::Kana}) {
        const std::vector<QStringList>& lessons = lessonsOf(set);
        for (size_t lesson = 0; lesson < lessons.size(); ++lesson) {
            add(lessonTitle(static_cast<int>(lesson) + 1));
            add(newKeysSentence(set, lessons[lesson]));
        }
    }
    add(kLessonScreenKeys);
    add(kPressIt);
    for (const CharacterSetKind set : {CharacterSetKind::Alphabet, CharacterSetKind::Kana}) {
        for (const auto& [character, key] : keysOf(set)) {
            add(placeSentence(key));
            for (const auto& [other, from] : keysOf(set))
                add(wayBetween(from, key));
        }
    }
    for (int key = 0; key <= static_cast<int>(NamedKey::Other); ++key)
        add(namedKeySentence(static_cast<NamedKey>(key)));
    for (const QString& sentence : {kKanaInputOff, kNotInGame, kDrillComing, kLessonPassed, kLessonAgain, kTooSlow,
                                    kNextLesson, kAllLessonsPassed, kRight})
        add(sentence);
    for (int rights = 0; rights <= LessonRules::kDrillTurns; ++rights)
        add(drillRightsSentence(rights, LessonRules::kDrillTurns));
    return sentences;
}

} // namespace mogura::phrases
