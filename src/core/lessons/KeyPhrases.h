#pragma once

// The sentences that tell where keys are: each key's place from its finger's home key, the way from
// one key to another, what an explored key is, and the lessons' own sentences. All are fixed texts,
// listed by keyPhrases() (ReadySpeech.h) so that the ready speech holds them.

#include "core/game/CharacterSets.h"
#include "core/lessons/Keyboard.h"

#include <QString>
#include <QStringList>

namespace mogura::phrases {

// Which hand and finger type the key, and how that finger gets there from its home key:
// "左手 人差し指の ホームポジションです。", "右手 小指で、一つ 下、一つ 右です。",
// "左手 中指で、数字の 段です。".
QString placeSentence(const Key& key);
// A character of the set said as its prompt, then its place.
QString characterPlace(CharacterSetKind set, const QString& character);
// The way from one key to another, naming no key: "そこから 一つ 下、二つ 右です。". When the keys
// are typed by different hands, the wanted key's place instead.
QString wayBetween(const Key& from, const Key& to);
// --- The lessons ---------------------------------------------------------------------------------------

// "レッスン 3。"
QString lessonTitle(int number);
// "新しい キーは、Ｆ、Ｊです。" (a kana by its prompt: "葉書の ハ、マッチの マです。")
QString newKeysSentence(CharacterSetKind set, const QStringList& keys);
inline const QString kLessonScreenKeys =
    QStringLiteral("始めるのは、スペース。戻るのは、エスケープ。ほかの キーを 押すと、その キーの 場所を 言います。");
inline const QString kPressIt = QStringLiteral("押して ください。");
inline const QString kDrillComing = QStringLiteral("では、10回 練習します。");
inline const QString kLessonPassed = QStringLiteral("合格です。");
inline const QString kLessonAgain = QStringLiteral("もう 一度 やりましょう。");
inline const QString kTooSlow = QStringLiteral("もう 少し 速く 押しましょう。");
inline const QString kNextLesson = QStringLiteral("次の レッスンです。");
inline const QString kAllLessonsPassed = QStringLiteral("すべての レッスンに 合格しました。最後の レッスンを もう 一度 できます。");
// "正解は、10回中 8回でした。"
QString drillRightsSentence(int rights, int turns);

} // namespace mogura::phrases
