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

QString count(int n)
{
    static const char16_t* const kCounts[] = {u"", u"一つ", u"二つ", u"三つ"};
    n = std::abs(n);
    return n < 4 ? QString::fromUtf16(kCounts[n]) : QString::number(n);
}

QString rowName(KeyRow row)
{
    static const char16_t* const kRows[] = {u"数字の段", u"上の段", u"ホームの段", u"下の段"};
    return QString::fromUtf16(kRows[static_cast<int>(row)]);
}

// Columns counted from the finger's own column towards the other hand (the index fingers' inner
// column is 1) or, for the right little finger, to the right.
int columnsFromHome(const Key& key, const KeyFinger& finger)
{
    const int apart = key.column - finger.home.column;
    return finger.hand == Hand::Left ? apart : (finger.finger == Finger::Little ? apart : -apart);
}

// Which of its finger's columns a key is on, as said after its row: nothing for the finger's own
// column, "の 内側" for an index finger's inner one, "の 二つ 右" for the right little finger's.
QString columnWord(const Key& key, const KeyFinger& finger)
{
    const int apart = columnsFromHome(key, finger);
    if (apart == 0)
        return {};
    if (finger.finger == Finger::Index)
        return QStringLiteral("の 内側");
    return QStringLiteral("の ") + count(apart) + QStringLiteral(" 右");
}

// Along the finger's own slanted column: "二つ 上", "一つ 下", or "同じ 段".
QString rowsAlongColumn(KeyRow from, KeyRow to)
{
    const int rows = static_cast<int>(to) - static_cast<int>(from);
    if (rows == 0)
        return QStringLiteral("同じ 段");
    return count(rows) + (rows > 0 ? QStringLiteral(" 下") : QStringLiteral(" 上"));
}

} // namespace

QString placeSentence(const Key& key)
{
    const KeyFinger finger = fingerOf(key);
    return fingerName(finger) + QStringLiteral("の、") + rowName(key.row) + columnWord(key, finger)
           + QStringLiteral("です。");
}

QString characterPlace(CharacterSetKind set, const QString& character)
{
    const auto key = keyOf(set, character);
    return key ? promptOf(character, set) + placeSentence(*key) : promptOf(character, set);
}

QString wayBetween(const Key& from, const Key& to)
{
    if (from == to)
        return QStringLiteral("そこです。");
    const KeyFinger finger = fingerOf(to);
    // Another finger, or another of the right little finger's columns (down its column from the far
    // keys a finger would leave the board): the wanted key's place.
    const bool alongColumn = from.column == to.column || finger.finger == Finger::Index;
    if (fingerOf(from) != finger || !alongColumn)
        return placeSentence(to);
    // The same finger: along its column to the wanted row, then to its inner or outer column.
    QString way = QStringLiteral("同じ 指で、") + rowsAlongColumn(from.row, to.row);
    if (from.column != to.column)
        way += columnsFromHome(to, finger) == 0 ? QStringLiteral("の 外側") : QStringLiteral("の 内側");
    return way + QStringLiteral("です。");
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
