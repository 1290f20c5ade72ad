#pragma once

// The lessons that bring in the keys of a character set a few at a time, from the two index fingers'
// home keys on: each lesson's new keys, the drill that follows their introduction, and whether the
// drill passed.

#include "core/game/CharacterSets.h"
#include "core/game/Syllables.h"
#include "core/record/PlayRecord.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace mogura {

class RandomSource;

struct LessonRules {
    static constexpr int kDrillTurns = 10;
    // Wrong tries at a new key before its place is said once more and the lesson moves on.
    static constexpr int kTriesPerKey = 5;
    // A drill passes with at least this many right turns...
    static constexpr int kRightsToPass = 9;
    // ...and a mean reaction time of its right answers timed after the prompt's end of at most this.
    static constexpr int kLongestMeanMs = 2000;
};

// Each lesson's new keys, in order: the first brings in the two index fingers' home keys, each later
// one about two keys mirrored between the hands, home row first, then the row above, the row below
// and (kana) the number row; together they are the set, each character once. The romaji set's
// lessons are the rows of the kana table: the vowels, か行 … わ行 (with ん and を), the rows with ゛
// and ゜, then the contracted syllables.
const std::vector<QStringList>& lessonsOf(CharacterSetKind set);

// The keys lesson `lesson` (0-based) introduces one by one: its characters; in the romaji set the
// letter keys of its syllables' taught spellings that no earlier lesson used, as capitals.
QStringList keysIntroducedBy(CharacterSetKind set, int lesson, SpellingStyle style = SpellingStyle::Hepburn);

// The drill of lesson `lesson` (0-based): ten turns planned in advance, half of them the new keys and
// half keys of earlier lessons (the first lesson: its own keys), shuffled so that its first prompts
// foretell nothing: a key may come twice in a row, never three times.
QStringList drillCharacters(CharacterSetKind set, int lesson, RandomSource& random);

struct DrillResult {
    int rights = 0;
    int turns = 0;
    // The mean reaction time of the right answers timed after the prompt's end; nullopt with none.
    std::optional<int> meanMs;

    bool fastEnough() const { return !meanMs || *meanMs <= LessonRules::kLongestMeanMs; }
    bool passed() const { return rights >= LessonRules::kRightsToPass && fastEnough(); }
};
DrillResult drillResult(const PlayedGame& drill);

} // namespace mogura
