#pragma once

#include "core/game/CharacterSets.h"
#include "core/game/Syllables.h"
#include "core/record/PlayRecord.h"

#include <QList>
#include <QObject>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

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
    // In the romaji set: the spelling said after a wrong key (every accepted spelling is right).
    SpellingStyle spelling = SpellingStyle::Hepburn;
};

// One game of ten turns. Each turn draws a character (in the romaji set, a syllable) not drawn before
// in this game, speaks its prompt, waits for the prompt to end and then up to 30 seconds for the
// answer. In the alphabet and kana sets the first key of a turn is the answer; in the romaji set the
// keys are collected until they spell the syllable, or until a key that no accepted spelling
// continues. A right answer earns 10 points less one for each whole second from the end of the prompt
// to its last key; a wrong one costs 2. At the end the score enters the high-score table and the
// result is spoken. Every judged turn goes into the record of play, also those of a game left early.
//
// A turn is a few explicit states (prompting, answering with the keys so far, marking, between
// turns), moved on by one transition function from keys, the end of speech and the clock. play()
// feeds it from the event pump until the game is over, so keys arrive through onAnswerKey() while
// it runs, called from the event handlers that the pump processes. A view follows the game through
// the signals.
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
    // The keys typed so far in the turn (romaji set): empty as each turn begins.
    void keysTypedChanged(const QString& keys);
    void correctPointsChanged(int correctPoints);
    // After every judged key, right or wrong.
    void deductionAndScoreChanged(int deduction, int score);

private:
    // Where the game is; what a key means is decided by it alone (see onAnswerKey).
    enum class Phase {
        LeadIn,     // the first character is shown, its prompt waits for the screen reader
        Prompting,  // the prompt sounds
        Answering,  // up to 30 s for the answer; the keys so far are kept
        Marking,    // "まる" or "ばつ" (after a wrong answer, what helps), and the pause after it
        Between,    // the turn is over
        Result,     // the result is spoken
        Over,
    };
    // What moves a turn on besides a key.
    enum class Event {
        PromptEnded,  // the prompt's sound has ended
        TimeUp,       // the state's deadline has passed
        MarkHeard,    // what follows a wrong mark has been said
    };
    enum class TurnResult { None, Right, Wrong };

    // Draws the turn's character; false when it was drawn before in this game (the turn is drawn anew).
    bool draw(int turn);
    void playTurn(int& turn);
    // Pumps events into the turn's states until the turn is over or the game abandoned.
    void runTurn();
    // The event that the clock or the speech says has happened in the current state, if any.
    std::optional<Event> dueEvent() const;
    // The one transition function of a turn: what an event does in the current state.
    void advance(Event event);
    void onTurnKey(int code);
    void onSyllableKey(int code);
    void enterPrompting();
    void enterAnswering();
    void enterMarking();
    void startMarkPause();
    void finishTurn();
    QString afterWrongMark() const;
    void judge(bool right);
    void recordAnswer(bool right, const QString& pressed);
    void record(const JudgedTurn& turn);
    void finish();
    void pauseUnlessAbandoned(double seconds);

    // The characters the game draws from: the set's or the syllables.
    int drawableCount() const;
    QString drawableText(int index) const;
    QString drawablePrompt(int index) const;
    const Syllable& drawnSyllable() const { return syllables()[static_cast<size_t>(m_drawnIndex - 1)]; }

    Platform& m_platform;
    Speech& m_speech;
    RandomSource& m_random;
    HighScoreTable& m_scores;
    RecordKeeper& m_records;
    const CharacterSetKind m_kind;
    const CharacterSet& m_characters;  // the alphabet or kana (unused in the romaji set)
    const bool m_lettersInEitherCase;
    const Round m_round;

    Phase m_phase = Phase::Over;
    // The current state's deadline, when it began, and whether events were pumped since.
    double m_deadline = 0;
    double m_stateStart = 0;
    bool m_pumpedInState = false;
    // Marking: true while what follows a wrong mark is still being said (then the pause).
    bool m_markListening = false;
    // The romaji set: the keys typed in this turn, and whether kana input was pointed out this game.
    QString m_keysTyped;
    bool m_kanaInputSaid = false;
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
