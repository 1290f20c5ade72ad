/*
 * Folds judged turns into the play record. PlayRecord::add takes one PlayedGame, raises its set's
 * game count, appends a game summary, then hands each turn to the CharacterRecord of the character
 * drawn. That record updates its counts, its string of recent outcome letters, its recent right
 * answers and the keys pressed instead. Every reaction time passes through keptReactionMs before
 * it is kept or averaged.
 */
#include "core/record/PlayRecord.h"

#include <algorithm>
#include <numeric>

namespace mogura {

namespace {

// The return after the switch covers a value outside the three outcomes.
char outcomeLetter(TurnOutcome outcome)
{
    switch (outcome) {
    case TurnOutcome::Right: return CharacterRecord::kRightMark;
    case TurnOutcome::Wrong: return CharacterRecord::kWrongMark;
    case TurnOutcome::Unanswered: return CharacterRecord::kUnansweredMark;
    }
    return CharacterRecord::kUnansweredMark;
}

// Drops the oldest items so that at most `count` remain: 21 items with a count of 20 lose the
// first.
template <typename T>
void keepLast(std::vector<T>& items, size_t count)
{
    if (items.size() > count)
        items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(count));
}


// What the record keeps of a turn's time: none for a key while the prompt sounded, and no more than
// the reader accepts.
int keptReactionMs(const JudgedTurn& turn)
{
    // A time of 700000 ms is kept as 600000, the reader's bound.
    return turn.duringPrompt ? 0 : std::clamp(turn.reactionMs, 0, PlayRecord::kLongestReactionMs);
}

} // namespace

std::optional<int> PlayedGame::meanReactionMs() const
{
    // The sum is a long long, so many times near the bound cannot overflow it.
    long long sum = 0;
    int rights = 0;
    for (const JudgedTurn& turn : turns) {
        if (turn.outcome == TurnOutcome::Right && !turn.duringPrompt) {
            sum += keptReactionMs(turn);
            ++rights;
        }
    }
    if (rights == 0)
        return std::nullopt;
    // Rounds half up: a sum of 2501 ms over 2 answers gives (2501 + 1) / 2 = 1251.
    return static_cast<int>((sum + rights / 2) / rights);
}

bool isPressedOf(CharacterSetKind kind, const QString& pressed)
{
    if (kind != CharacterSetKind::Romaji)
        return codeOfCharacter(pressed) >= 0;
    // One to three characters from '!' to '~', so no space, control character or non-ASCII key.
    return !pressed.isEmpty() && pressed.size() <= kLongestWrongSpelling
           && std::all_of(pressed.begin(), pressed.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

void CharacterRecord::add(const JudgedTurn& turn, CharacterSetKind kind)
{
    // Its counts must still add up: at their bound the character's record stays as it is.
    if (drawn >= PlayRecord::kMostCount)
        return;
    ++drawn;
    switch (turn.outcome) {
    case TurnOutcome::Right:
        ++right;
        recentRight.push_back({keptReactionMs(turn), turn.duringPrompt});
        keepLast(recentRight, kRecentRightAnswers);
        break;
    case TurnOutcome::Wrong:
        ++wrong;
        // A wrong key that fails isPressedOf still counts as wrong, so the pressedInstead counts
        // never add up to more than wrong; the reader checks this.
        if (isPressedOf(kind, turn.pressed))
            ++pressedInstead[turn.pressed];
        break;
    case TurnOutcome::Unanswered:
        ++unanswered;
        break;
    }
    // Keeps the last kRecentTurns letters: an eleventh letter pushes the oldest one out.
    recent += QLatin1Char(outcomeLetter(turn.outcome));
    if (recent.size() > kRecentTurns)
        recent = recent.right(kRecentTurns);
}

int CharacterRecord::recentMisses() const
{
    return static_cast<int>(recent.count(QLatin1Char(kWrongMark)) + recent.count(QLatin1Char(kUnansweredMark)));
}

std::vector<int> CharacterRecord::timedRightMs() const
{
    std::vector<int> times;
    for (const RightAnswer& answer : recentRight)
        if (!answer.duringPrompt)
            times.push_back(answer.ms);
    return times;
}

std::optional<double> CharacterRecord::meanReactionMs() const
{
    const std::vector<int> times = timedRightMs();
    if (times.empty())
        return std::nullopt;
    // Unlike PlayedGame's mean, this one is not rounded.
    return std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
}

QStringList CharacterRecord::mostPressedInstead(int count) const
{
    std::vector<std::pair<QString, int>> keys(pressedInstead.begin(), pressedInstead.end());
    // The map yields keys in QString order, and the stable sort keeps that order among ties: {"a":
    // 2, "b": 3, "c": 2} gives b, a, c.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList most;
    for (const auto& key : keys) {
        if (most.size() == count)
            break;
        most.append(key.first);
    }
    return most;
}

void PlayRecord::add(const PlayedGame& game)
{
    if (game.turns.empty())
        return;
    SetRecord& set = of(game.characters);
    // Capped like the character counts, so a count never passes what the reader accepts.
    set.games = std::min(set.games + 1, PlayRecord::kMostCount);
    set.recentGames.push_back({game.meanReactionMs(), game.practice});
    keepLast(set.recentGames, SetRecord::kRecentGames);
    for (const JudgedTurn& turn : game.turns)
        set.characters[turn.character].add(turn, game.characters);
}
} // namespace mogura
