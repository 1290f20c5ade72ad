#pragma once

#include "core/game/CharacterSets.h"
#include "core/record/PlayRecord.h"

#include <QList>
#include <QObject>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

namespace mogura {

class HighScoreTable;
class Platform;
class RandomSource;
class RecordKeeper;
class Speech;

// What kind of round a game session plays.
struct Round {
    // A practice round: its score never enters the high-score table, and after a wrong key the mark
    // is followed by the key that was pressed and the way from it to the wanted key.
    bool practice = false;
    // Characters the round draws first, in this order; the rest are drawn as in a game.
    QStringList firstCharacters;
    // A lesson's drill (a practice round too): it plays its first characters as planned, the same
    // character again where the plan says so, and leaves its result to the lesson.
    bool drill = false;
};

// One game of ten turns. Each turn draws a character not drawn before in this game, speaks its
// prompt, waits for the prompt to end and then up to 30 seconds for a key; the first key of a turn
// is judged. A right key earns 10 points less one for each whole second from the end of the prompt
// to the key; a wrong key costs 2. At the end the score enters the high-score table and the result
// is spoken. Every judged turn goes into the record of play, also those of a game left early.
//
// play() runs the whole game inside paced waits, so keys arrive through onAnswerKey() while it runs,
// called from the event handlers that the waits process. A view follows the game through the
// signals.
class GameSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kTurns = 10;
    static constexpr double kPromptEndWaitSeconds = 3;
    static constexpr double kAnswerWaitSeconds = 30;
    static constexpr double kMarkPauseSeconds = 1;
    static constexpr double kResultPauseSeconds = 5;
    // The longest the result keeps the game open while it is still being said (a ranked result, or
    // one that ends by telling of a failed save, outlasts the pause).
    static constexpr double kLongestResultSeconds = 30;
    static constexpr int kPointsForRightKey = 10;
    static constexpr int kPointsForWrongKey = 2;
    // The scores a game can end with: every key right at once, or every key right after the whole
    // answer wait (rounding to whole seconds can add one more), which costs more than a wrong key.
    static constexpr int kHighestScore = kTurns * kPointsForRightKey;
    static constexpr int kLowestScore =
        kTurns * std::min(-kPointsForWrongKey, kPointsForRightKey - (static_cast<int>(kAnswerWaitSeconds) + 1));

    GameSession(Platform& platform, Speech& speech, RandomSource& random, HighScoreTable& scores,
                RecordKeeper& records, CharacterSetKind characters, Round round = {});

    // The voices of a game; play() applies them too.
    void applyVoices();
    // The whole game; returns when it is over or abandoned. The first prompt waits until
    // waitForLeadIn returns (a screen reader may be announcing the game's window); the first
    // character is shown meanwhile. A key then is held and judged as the prompt starts, as a key
    // during the prompt: the view ends the wait when holdsKeyForPrompt() says so.
    void play(const std::function<void()>& waitForLeadIn = {});
    // A key during the game, as a code page 932 code. The space bar never counts.
    void onAnswerKey(int code);
    bool holdsKeyForPrompt() const { return m_keyForPrompt != 0; }
    // The player has left the game: every wait ends at once and no score is entered; the turns judged
    // so far still go into the record of play, except those of a drill left by Escape.
    void abandon() { m_abandoned = true; }
    bool abandoned() const { return m_abandoned; }

    int correctPoints() const { return m_correctPoints; }
    int deduction() const { return m_deduction; }
    int score() const { return m_score; }
    QString drawnCharacter() const { return m_drawnCharacter; }
    // The turns judged so far.
    const PlayedGame& playedTurns() const { return m_played; }

signals:
    void characterDrawn(const QString& character);
    void correctPointsChanged(int correctPoints);
    // After every judged key, right or wrong.
    void deductionAndScoreChanged(int deduction, int score);

private:
    // Where the game is; what a key means is decided by it alone (see onAnswerKey).
    enum class Phase {
        LeadIn,      // the first character is shown, its prompt waits for the screen reader
        Prompt,      // the prompt sounds
        AnswerWait,  // up to 30 s for the first key
        Mark,        // "まる" or "ばつ" and the pause after it
        Result,      // the result is spoken
        Over,
    };
    enum class TurnResult { None, Right, Wrong };

    // Draws the turn's character; false when it was drawn before in this game (the turn is drawn anew).
    bool draw(int turn);
    void playTurn(int& turn);
    // Each returns false when the game was abandoned during the wait.
    bool waitForEndOfPrompt();
    bool waitForAnswer();
    void speakMark();
    void judge(int code);
    void record(const JudgedTurn& turn);
    void finish();
    void pauseUnlessAbandoned(double seconds);

    Platform& m_platform;
    Speech& m_speech;
    RandomSource& m_random;
    HighScoreTable& m_scores;
    RecordKeeper& m_records;
    const CharacterSet& m_characters;
    const bool m_lettersInEitherCase;
    const Round m_round;

    Phase m_phase = Phase::Over;
    bool m_abandoned = false;
    // Escape ended a drill: its turns are not recorded.
    bool m_drillLeft = false;
    std::function<void()> m_waitForLeadIn;
    // The first key of the lead-in, judged as the first prompt starts (0: none).
    int m_keyForPrompt = 0;
    int m_drawnIndex = 0;
    QString m_drawnCharacter;
    std::array<QString, kTurns + 1> m_usedCharacters;
    // The indices of the round's first characters.
    QList<int> m_plannedIndices;
    // The judging of the current turn (after the last turn, of the tenth).
    TurnResult m_turnResult = TurnResult::None;
    int m_pressedCode = 0;
    // Whole seconds on the clock: the end of the prompt, which the delay of a key counts from.
    std::int32_t m_referenceTime = 0;
    // The clock when the prompt was found to have ended: reaction times count from it.
    double m_promptEnd = 0;
    std::int32_t m_correctPoints = 0;
    std::int32_t m_deduction = 0;
    std::int32_t m_score = 0;
    PlayedGame m_played;
};

} // namespace mogura
