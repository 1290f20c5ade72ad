#pragma once

// The sentences that tell where keys are, by finger and row (docs/key-directions.md defines how they
// are worded and read): each key's place, the way from one key to another, and the lessons' own
// sentences. All are fixed texts, listed by keyPhrases() (ReadySpeech.h) so that the ready speech
// holds them.

#include "core/game/CharacterSets.h"
#include "core/lessons/Keyboard.h"

#include <QString>
#include <QStringList>

namespace mogura::phrases {

// Which hand and finger type the key, its row, and which of the finger's columns it is on when the
// finger has more than one: "左手 中指の、下の段です。", "右手 人差し指の、上の段の 内側です。",
// "右手 小指の、数字の段の 三つ 右です。". Every finger moves up and down its own slanted column.
QString placeSentence(const Key& key);
// A character of the set said as its prompt, then its place.
QString characterPlace(CharacterSetKind set, const QString& character);
// The way from one key to another, naming no key. When one finger types both, the rows along its
// column, then, for an index finger, its column: "同じ 指で、二つ 上です。", "同じ 指で、一つ 下の
// 外側です。"; otherwise (and between the right little finger's columns) the wanted key's place.
QString wayBetween(const Key& from, const Key& to);
// --- The lessons ---------------------------------------------------------------------------------------

// "レッスン 3。"
QString lessonTitle(int number);
// "新しい キーは、Ｆ、Ｊです。" (a kana by its prompt: "葉書の ハ、マッチの マです。")
QString newKeysSentence(CharacterSetKind set, const QStringList& keys);
inline const QString kLessonScreenKeys =
    QStringLiteral("始めるのは、スペース。戻るのは、エスケープ。ほかの キーを 押すと、その キーの 場所を 言います。");
inline const QString kPressIt = QStringLiteral("押して ください。");
// Said once, before the first lesson's first key.
inline const QString kColumnsSlant = QStringLiteral(
    "指は それぞれ 自分の 列を 上下に 動きます。列は 斜めで、上の段は 少し 左、下の段は 少し 右に ずれています。");
// After the fifth wrong try at a new key, following its place.
inline const QString kMovingOn = QStringLiteral("次に 進みます。");
inline const QString kDrillComing = QStringLiteral("では、10回 練習します。");
inline const QString kLessonPassed = QStringLiteral("合格です。");
inline const QString kLessonAgain = QStringLiteral("もう 一度 やりましょう。");
inline const QString kTooSlow = QStringLiteral("もう 少し 速く 押しましょう。");
inline const QString kNextLesson = QStringLiteral("次の レッスンです。");
inline const QString kAllLessonsPassed = QStringLiteral("すべての レッスンに 合格しました。最後の レッスンを もう 一度 できます。");
// "正解は、10回中 8回でした。"
QString drillRightsSentence(int rights, int turns);

} // namespace mogura::phrases
