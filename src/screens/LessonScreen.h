#pragma once

#include "core/game/CharacterSets.h"
#include "core/record/PlayRecord.h"
#include "screens/Screen.h"

#include <memory>
#include <optional>

class QLabel;

namespace mogura {

class HighScoreTable;
class KeyIntroduction;
class RandomSource;
class RecordKeeper;
class Speech;

// The lesson screen ("レッスン"), in the current character set. It says which lesson comes next and
// which keys it brings in, then names its keys: space starts the lesson (its new keys introduced one by
// one, then a drill of ten turns on the game screen), Escape returns to the main screen, and any other
// key is explored: the screen says what it types and where it is, judging and recording nothing.
// After the drill it says the result and, when passed, which lesson is next.
class LessonScreen final : public Screen {
    Q_OBJECT
public:
    LessonScreen(Platform& platform, Speech& speech, RandomSource& random, HighScoreTable& scores,
                 RecordKeeper& records, CharacterSetKind characters);
    ~LessonScreen() override;

    // The text shown: what the screen said last.
    QString shownText() const;

protected:
    void onActivate() override;
    void onKeyPress(int code) override;
    void onUnload() override;
    // Keys that type no character (Shift, Tab, the arrows, 英数 ...) are explored by their names.
    bool onKeyWithoutCharacter(int qtKey) override;

private:
    void say(const QString& text);
    // An explored key's answer: said at once, or after the drill's result while that is owed.
    void answerExplored(const QString& answer);
    // The next lesson's title, its new keys and the screen's keys.
    QString opening() const;
    void startLesson();
    // Runs the drill on the game screen; nullopt when the player left it early.
    std::optional<PlayedGame> playDrill();
    void judgeDrill(const PlayedGame& drill);

    Speech& m_speech;
    RandomSource& m_random;
    HighScoreTable& m_scores;
    RecordKeeper& m_records;
    const CharacterSetKind m_characters;
    int m_lesson = 0;
    // What the next activation says: the opening, or a drill's result.
    QString m_announcement;
    bool m_lessonRunning = false;
    // Space was pressed while the window waited for the screen reader.
    bool m_startFromLeadIn = false;
    // A drill was played (or left): the next activation says its result, which no key cuts.
    bool m_drillPlayed = false;
    bool m_resultOwed = false;
    // Keys explored while the result waited for the screen reader, answered after it.
    QStringList m_answersAfterResult;
    std::unique_ptr<KeyIntroduction> m_introduction;

    QLabel* m_text = nullptr;
};

} // namespace mogura
