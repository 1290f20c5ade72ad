#pragma once

// What the record of play says about one character set: its weakest and fastest characters and
// whether the player is getting faster. The report screen says it; a practice round starts with the
// weak characters.

#include "core/game/CharacterSets.h"
#include "core/record/PlayRecord.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace mogura {

class RandomSource;

struct CharacterFigures {
    QString character;
    int recentTurns = 0;   // of its last ten turns
    int recentRights = 0;
    std::optional<double> meanSeconds;  // of its last twenty right answers after the prompt
    QString mostPressedInstead;         // empty when it was never missed by a key
};

enum class Progress { Unknown, Faster, Slower, Same };

// How far the player has come in one set's lessons.
struct LessonsReached {
    CharacterSetKind characters = CharacterSetKind::Alphabet;
    int passed = 0;
    int lessons = 0;  // in the set

    bool allPassed() const { return passed >= lessons; }
    // The number (from 1) of the lesson the player is at: the first one not passed.
    int reached() const { return passed + 1; }
};

struct ReportFigures {
    static constexpr int kWeakest = 5;
    static constexpr int kFastest = 3;
    static constexpr int kGamesCompared = 5;

    CharacterSetKind characters = CharacterSetKind::Alphabet;
    int games = 0;
    std::vector<CharacterFigures> weakest;  // weakest first
    std::vector<CharacterFigures> fastest;  // fastest first
    // The mean reaction time of the last five games (practice rounds left out) against that of the
    // five before; Unknown until there are ten.
    Progress progress = Progress::Unknown;
    double recentGamesSeconds = 0;
    // The lessons of both sets, the reported set first; empty when the record tells nothing of them.
    std::vector<LessonsReached> lessons;
};

// A character is weak when one of its last ten turns went wrong or unanswered, or when it has at
// least three timed right answers whose mean time is more than 1.5 times the set's mean (keys while
// the prompt sounded are right answers in no mean). The weakest come
// first: by the share of wrong and unanswered turns among its last ten, then the slower first, then
// in the set's order.
QStringList weakCharacters(const SetRecord& record, CharacterSetKind kind);

ReportFigures reportFigures(const SetRecord& record, CharacterSetKind kind);
// The same, with the lessons reached in the set and in the one it builds on (the alphabet for the
// romaji set) or the other one.
ReportFigures reportFigures(const PlayRecord& record, CharacterSetKind kind);

// The characters a practice round starts with: the (up to) five weakest, in random order.
QStringList practiceCharacters(const SetRecord& record, CharacterSetKind kind, RandomSource& random);

} // namespace mogura
