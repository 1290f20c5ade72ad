#include "core/lessons/KeyPhrases.h"

#include "core/lessons/Lessons.h"
#include "core/texts/Phrases.h"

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

} // namespace mogura::phrases
