#pragma once

// The record of play: how each character went, turn by turn, over every game of a player, so that the
// game can tell which characters are weak and offer to practise them. It is kept in a file of its own
// (RecordFile) as JSON with a version field (PlayRecordJson); this is the record alone.

#include "core/game/CharacterSets.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace mogura {

enum class TurnOutcome { Right, Wrong, Unanswered };

// The longest spelling a wrong syllable keeps: a beginning of the longest accepted spelling (three
// keys) and the key that went wrong.
constexpr qsizetype kLongestWrongSpelling = 3;
// What a wrong answer of the set keeps as the key pressed instead: one key the game can be handed
// (one code page 932 single-byte character), or in the romaji set the keys typed, printable ASCII.
bool isPressedOf(CharacterSetKind kind, const QString& pressed);

// One judged turn of a game.
struct JudgedTurn {
    QString character;  // the character drawn
    TurnOutcome outcome = TurnOutcome::Unanswered;
    QString pressed;    // Wrong: the character of the key pressed instead (romaji: the spelling typed)
    // Right: milliseconds from the moment the prompt was found to have ended to the key. A key while
    // the prompt still sounded is kept as 0 ms and marked: it is a right answer, but its time says
    // nothing of how fast the player finds the key, and no mean counts it.
    int reactionMs = 0;
    bool duringPrompt = false;

    bool operator==(const JudgedTurn&) const = default;
};

// The judged turns of one game or practice round, in the order they were played.
struct PlayedGame {
    CharacterSetKind characters = CharacterSetKind::Alphabet;
    bool practice = false;
    std::vector<JudgedTurn> turns;

    // The mean reaction time of its right answers after the prompt; nullopt without any.
    std::optional<int> meanReactionMs() const;
};

struct RightAnswer {
    int ms = 0;
    bool duringPrompt = false;
    bool operator==(const RightAnswer&) const = default;
};

// What is kept of one character.
struct CharacterRecord {
    static constexpr int kRecentTurns = 10;
    static constexpr int kRecentRightAnswers = 20;

    int drawn = 0;
    int right = 0;
    int wrong = 0;
    int unanswered = 0;
    // The outcomes of its last ten turns, oldest first: R right, W wrong, U unanswered.
    static constexpr char kRightMark = 'R';
    static constexpr char kWrongMark = 'W';
    static constexpr char kUnansweredMark = 'U';
    QString recent;
    // Its last twenty right answers, oldest first.
    std::vector<RightAnswer> recentRight;
    // How often each other key was pressed when it was drawn.
    std::map<QString, int> pressedInstead;

    void add(const JudgedTurn& turn, CharacterSetKind kind);
    int recentTurns() const { return static_cast<int>(recent.size()); }
    int recentMisses() const;
    int recentRights() const { return recentTurns() - recentMisses(); }
    // The times of its last twenty right answers, except those while the prompt sounded.
    std::vector<int> timedRightMs() const;
    // The mean of timedRightMs(); nullopt without any.
    std::optional<double> meanReactionMs() const;
    // The keys most often pressed instead, most often first (ties in the order of their codes).
    QStringList mostPressedInstead(int count) const;

    bool operator==(const CharacterRecord&) const = default;
};

struct GameSummary {
    std::optional<int> meanReactionMs;
    bool practice = false;
    bool operator==(const GameSummary&) const = default;
};

// What is kept of one character set.
struct SetRecord {
    static constexpr int kRecentGames = 200;

    int games = 0;  // games and practice rounds with at least one judged turn
    std::map<QString, CharacterRecord> characters;
    // The last two hundred games and practice rounds, oldest first.
    std::vector<GameSummary> recentGames;
    // How many of the set's lessons the player has passed (since version 2).
    int lessonsPassed = 0;

    bool empty() const { return games == 0; }
    bool operator==(const SetRecord&) const = default;
};

struct PlayRecord {
    // Version 2 keeps the lessons passed, version 3 the romaji set; an earlier file is read as one
    // without them.
    static constexpr int kVersion = 3;
    static constexpr int kFirstVersionRead = 1;
    // The bounds of what the record keeps, which its reader holds a file to. No key comes later than
    // this after its prompt (the answer wait is 30 s): a longer time, from a game that was stopped
    // during its wait, is kept as this.
    static constexpr int kLongestReactionMs = 10 * 60 * 1000;
    // More turns or games than anyone plays: a count stops there, so that adding to it never
    // overflows and never makes a count the reader refuses.
    static constexpr int kMostCount = 1000 * 1000 * 1000;

    SetRecord alphabet;
    SetRecord kana;
    SetRecord romaji;  // by syllable

private:
    template <typename Record>
    static auto& setOf(Record& record, CharacterSetKind kind)
    {
        switch (kind) {
        case CharacterSetKind::Kana: return record.kana;
        case CharacterSetKind::Romaji: return record.romaji;
        case CharacterSetKind::Alphabet: break;
        }
        return record.alphabet;
    }

public:
    SetRecord& of(CharacterSetKind kind) { return setOf(*this, kind); }
    const SetRecord& of(CharacterSetKind kind) const { return setOf(*this, kind); }
    // Adds the judged turns of one game; a game without any leaves the record as it is.
    void add(const PlayedGame& game);

    bool operator==(const PlayRecord&) const = default;
};

} // namespace mogura
