#pragma once

// Every sentence the game speaks, in one place. Sentences are plain concatenations of fixed texts
// and decimal numbers.

#include "core/game/Syllables.h"
#include "core/record/RecordReport.h"
#include "core/scores/HighScores.h"
#include "core/settings/PlayerSettings.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace mogura::phrases {

// --- The main screen's menu ------------------------------------------------------------------------

// The menu's lines before the table.
const QStringList& menuIntroLines();
// What the game says first, as its window is shown (the menu's first line): read into memory
// while the window is built, and kept uncoded in the ready speech so nothing is decoded before it.
inline const QString& firstWords()
{
    return menuIntroLines().first();
}
// The captions of ranks 1-10 ("  １位 ；" ...), shown beside the table and read with each row.
const QStringList& rankCaptions();
inline const QString kEmptyTable = QStringLiteral("未だ、データは、ありません。");
inline const QString kEndOfData = QStringLiteral("以下は、データがありません。");
// The menu and the table as the main screen reads them out.
QString menuAnnouncement(const ScoreRows& rows);

inline const QString kGameStart = QStringLiteral("ゲーム、スタート");
inline const QString kPracticeStart = QStringLiteral("練習、スタート");
inline const QString kPracticeOver = QStringLiteral("練習は、おしまいです。");
// Switching the character set by the keys 0 (long: how to set the keyboard too) or ﾜ and the click.
inline const QString kToAlphabetLong =
    QStringLiteral("アルファベットに切り替えました。かなキー入力モードを解除してください。");
inline const QString kToAlphabetShort = QStringLiteral("アルファベットに切り替えました。");
inline const QString kToKanaLong = QStringLiteral("かなキーに切り替えました。かなキー入力モードをオンにしてください。");
inline const QString kToKanaShort = QStringLiteral("かなキーに切り替えました。");
inline const QString kToRomajiLong =
    QStringLiteral("ローマ字に切り替えました。かなキー入力モードを解除してください。");
inline const QString kToRomajiShort = QStringLiteral("ローマ字に切り替えました。");

// --- A game ------------------------------------------------------------------------------------------

inline const QString kRight = QStringLiteral("まる");
inline const QString kWrong = QStringLiteral("ばつ");
// Said once a game when a key typed in kana input reaches a turn of the romaji set.
inline const QString kKanaInputOn = QStringLiteral("かな入力に なっています。");
// A letter's name as a Japanese class says it ("ケー"); the apostrophe of n' by its name.
QString letterName(QChar letter);
// The syllable's taught spelling, letter by letter: "か は、ケー、エー。"
QString spellingSentence(const Syllable& syllable, SpellingStyle style);
// A romaji lesson's syllables, each with its taught (Hepburn) spelling: said before its drill.
QStringList lessonSpellings(const QStringList& syllablesOfLesson);
inline const QString kSaveFailed = QStringLiteral("ハイスコアを保存できませんでした。");
// What is said at the end of a game: the score, the rank when it entered the table (1-10), and that
// the table could not be saved when that failed.
QString resultSentence(int score, std::optional<int> rank, bool saved);
// What is said at the end of a practice round, whose score enters no table.
QString practiceResultSentence(int score);
// A key as the game says it: a letter as its capital, a kana as its prompt says it, another key as
// its character where the synthesizer has a word for it, else "ほかのキー".
QString spokenKey(int code);
// A character as its prompt says it, ending a sentence (some prompts are read wrongly without it).
QString promptOf(const QString& character, CharacterSetKind characters);
// Said after "ばつ" in a practice round: which key was pressed ("押したのは、Ｑ。"). A kana alone is
// too short a sound to be caught after the mark.
QString pressedKeySentence(int code);
// --- The report ---------------------------------------------------------------------------------------

// The report of the record of one character set, a sentence or two per line: the lines are shown one
// under another and said one after another. It starts with the weakest characters, then come the
// figures and the lessons reached, and it ends with the report's keys.
QStringList reportLines(const ReportFigures& figures);
// The report's first sentence when no character of the set is weak.
inline const QString kNoWeakCharacters = QStringLiteral("苦手な文字は、ありません。");
// "アルファベットの成績です。"
QString reportHeading(CharacterSetKind characters);
// The report's one sentence when nothing of the set is recorded yet.
QString nothingRecorded(CharacterSetKind characters);
inline const QString kReportKeys = QStringLiteral("練習は、Ｐ。記録を消すのは、Ｃ。閉じるのは、スペース。");
// The lessons reached stay when the record is cleared; the question says so in the words the lessons
// use (spaced as they are).
inline const QString kLessonsStay = QStringLiteral("レッスンの 進みぐあいは 残ります。");
inline const QString kClearRecordQuestion =
    QStringLiteral("記録を、すべて消しますか。") + kLessonsStay + QStringLiteral("消すときは、Ｙ。");
inline const QString kRecordCleared = QStringLiteral("記録を消しました。");
inline const QString kRecordClearCancelled = QStringLiteral("記録は、そのままです。");
inline const QString kRecordClearFailed = QStringLiteral("記録を消せませんでした。");
// The report's first sentence while recording is off (--statistics off). Without a comma: the weakest
// characters that follow it are heard about half a second sooner.
inline const QString kRecordingOff = QStringLiteral("記録はとめてあります。");
// The report while the record is one a newer version of the game wrote, which this one leaves alone.
inline const QString kNewerRecord =
    QStringLiteral("記録は、新しい版のゲームが書いたものです。この版では、読まずにそのままにします。");

// --- The side screens ---------------------------------------------------------------------------------

// The help's lines, read one after another.
const std::array<QString, 16>& helpLines();
QString helpSpeech();
inline const QString kClearing = QStringLiteral("ハイスコアをクリアします。");
inline const QString kClearFailed = QStringLiteral("ハイスコアをクリアできませんでした。");
// Said before the menu once the high-score file is found damaged, and once its bytes are kept.
// Said once, before the first menu of a start whose settings file holds a value that cannot be used.
inline const QString kBadSettingFound =
    QStringLiteral("設定ファイルに 使えない 値が ありました。その 設定は ふつうの 値に します。");
inline const QString kDamagedFileFound = QStringLiteral("ハイスコアのファイルが壊れています。元の内容は、別の名前で残します。");
inline const QString kDamagedFileKept = QStringLiteral("壊れていたハイスコアのファイルは、別の名前で残しました。");
inline const QString kGoodbye = QStringLiteral("さようなら");

// --- The settings screen --------------------------------------------------------------------------------

// Said as the settings screen opens, before the setting that has the focus.
inline const QString kSettingsKeys =
    QStringLiteral("設定です。上下の矢印で選び、左右の矢印で変えます。閉じるのは、スペース。");
// A setting and its value as said ("読み上げの速さ、1.5。"); voiceNumber counts from 1.
QString settingSentence(ChangeableSetting setting, const PlayerSettings& settings, int voiceNumber);
// The same as shown ("読み上げの速さ: 1.5"); a voice is shown with its file's name.
QString settingCaption(ChangeableSetting setting, const PlayerSettings& settings, int voiceNumber,
                       const QString& voiceFile);
// Said before the setting when a change would leave its range.
inline const QString kEndOfRange = QStringLiteral("ここまでです。");
// Said once, when a voice other than the one of the ready speech is chosen.
inline const QString kVoiceMadeWhilePlaying =
    QStringLiteral("この声の読み上げは、遊びながら作ります。はじめは、遅れることがあります。");
inline const QString kSettingsNotSaved = QStringLiteral("設定を保存できませんでした。");
} // namespace mogura::phrases
