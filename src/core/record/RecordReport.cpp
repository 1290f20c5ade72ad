/*
 * Turns one set's record into what the report tells and what a practice round starts with.
 * weakCharacters keeps the recorded characters that missed lately or are slow against the set's
 * mean, and orders them. reportFigures takes the first five of those, the three fastest of the
 * others that have a mean, and the progress between the last two runs of five timed games.
 * practiceCharacters shuffles the five weakest with the game's random source. Characters are
 * always walked in drawnItemsOf's order, which the stable sorts keep for ties.
 */
#include "core/record/RecordReport.h"

#include "core/game/RandomSource.h"
#include "core/lessons/Lessons.h"

#include <algorithm>
#include <cmath>

namespace mogura {

namespace {

constexpr int kLeastRightsToBeSlow = 3;
// With a set mean of 800 ms, a character is slow only above 1200 ms, and only with at least
// kLeastRightsToBeSlow timed right answers.
constexpr double kSlowFactor = 1.5;

// The mean of every timed right answer of the set that is kept.
std::optional<double> setMeanMs(const SetRecord& record)
{
    double sum = 0;
    int answers = 0;
    for (const auto& [character, history] : record.characters) {
        for (const int ms : history.timedRightMs()) {
            sum += ms;
            ++answers;
        }
    }
    // With no timed right answer anywhere in the set there is no set mean, and isWeak then judges
    // by recent misses alone.
    if (answers == 0)
        return std::nullopt;
    return sum / answers;
}

bool isWeak(const CharacterRecord& history, std::optional<double> setMean)
{
    if (history.recentMisses() > 0)
        return true;
    const auto mean = history.meanReactionMs();
    // Slowness needs both means, so without a set mean only misses make a character weak.
    return static_cast<int>(history.timedRightMs().size()) >= kLeastRightsToBeSlow && mean && setMean
           && *mean > kSlowFactor * *setMean;
}

double missShare(const CharacterRecord& history)
{
    // A character with no recent turns gets a share of 0 instead of a division by zero.
    return history.recentTurns() == 0 ? 0.0 : double(history.recentMisses()) / history.recentTurns();
}

// Without a right answer a character counts as the slowest.
double meanOrSlowest(const CharacterRecord& history)
{
    // Because the sort puts the larger value first, untimed characters come ahead of every timed
    // one among equal miss shares.
    return history.meanReactionMs().value_or(HUGE_VAL);
}

// The set's characters that have a record, in the set's order.
std::vector<std::pair<QString, const CharacterRecord*>> recorded(const SetRecord& record, CharacterSetKind kind)
{
    std::vector<std::pair<QString, const CharacterRecord*>> found;
    // Walking the set's drawn items rather than the map keeps the set's order and leaves out
    // recorded characters this set does not draw.
    for (const QString& item : drawnItemsOf(kind)) {
        const auto history = record.characters.find(item);
        if (history != record.characters.end())
            found.emplace_back(history->first, &history->second);
    }
    return found;
}

CharacterFigures figuresOf(const QString& character, const CharacterRecord& history)
{
    CharacterFigures figures;
    figures.character = character;
    figures.recentTurns = history.recentTurns();
    figures.recentRights = history.recentRights();
    if (const auto mean = history.meanReactionMs())
        figures.meanSeconds = *mean / 1000.0;
    const QStringList instead = history.mostPressedInstead(1);
    if (!instead.isEmpty())
        figures.mostPressedInstead = instead.first();
    return figures;
}

double meanOf(std::vector<int>::const_iterator first, std::vector<int>::const_iterator last)
{
    double sum = 0;
    for (auto it = first; it != last; ++it)
        sum += *it;
    // Callers always pass kGamesCompared values, never an empty range.
    return sum / double(last - first);
}

void judgeProgress(const SetRecord& record, ReportFigures& figures)
{
    std::vector<int> means;
    for (const GameSummary& game : record.recentGames)
        if (!game.practice && game.meanReactionMs)
            means.push_back(*game.meanReactionMs);
    constexpr int compared = ReportFigures::kGamesCompared;
    // Ten timed games that are not practice are needed; with fewer, progress stays Unknown and
    // recentGamesSeconds stays 0.
    if (static_cast<int>(means.size()) < 2 * compared)
        return;
    const double recent = meanOf(means.end() - compared, means.end());
    const double before = meanOf(means.end() - 2 * compared, means.end() - compared);
    figures.recentGamesSeconds = recent / 1000.0;
    // Told to a tenth of a second: a difference below that is no difference to the player.
    const long recentTenths = std::lround(recent / 100.0);
    const long beforeTenths = std::lround(before / 100.0);
    // Example: recent 742 ms rounds to 7 tenths and before 768 ms to 8, giving Faster; 742 against
    // 738 rounds both to 7, giving Same.
    figures.progress = recentTenths < beforeTenths   ? Progress::Faster
                       : recentTenths > beforeTenths ? Progress::Slower
                                                     : Progress::Same;
}

} // namespace

QStringList weakCharacters(const SetRecord& record, CharacterSetKind kind)
{
    const std::optional<double> setMean = setMeanMs(record);
    auto candidates = recorded(record, kind);
    // Characters that are not weak are dropped first, so the sort only orders the weak ones.
    std::erase_if(candidates, [setMean](const auto& entry) { return !isWeak(*entry.second, setMean); });
    // Stable: equal ones stay in the set's order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        // Example: 3 misses in 10 recent turns (0.3) comes before 1 in 5 (0.2); on equal shares
        // the slower mean goes first.
        if (missShare(*a.second) != missShare(*b.second))
            return missShare(*a.second) > missShare(*b.second);
        return meanOrSlowest(*a.second) > meanOrSlowest(*b.second);
    });
    QStringList weak;
    for (const auto& entry : candidates)
        weak.append(entry.first);
    return weak;
}

ReportFigures reportFigures(const SetRecord& record, CharacterSetKind kind)
{
    ReportFigures figures;
    figures.characters = kind;
    figures.games = record.games;
    const QStringList weak = weakCharacters(record, kind);
    // Every weak name came from record.characters, so at() always finds it.
    for (const QString& character : weak.mid(0, ReportFigures::kWeakest))
        figures.weakest.push_back(figuresOf(character, record.characters.at(character)));

    auto others = recorded(record, kind);
    // Every weak character is kept out of the fastest, even past the first five, and so is any
    // without a mean, which makes the dereferences in the comparator below defined.
    std::erase_if(others, [&weak](const auto& entry) {
        return weak.contains(entry.first) || !entry.second->meanReactionMs();
    });
    std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
        return *a.second->meanReactionMs() < *b.second->meanReactionMs();
    });
    for (size_t i = 0; i < others.size() && i < ReportFigures::kFastest; ++i)
        figures.fastest.push_back(figuresOf(others[i].first, *others[i].second));
    judgeProgress(record, figures);
    return figures;
}

ReportFigures reportFigures(const PlayRecord& record, CharacterSetKind kind)
{
    ReportFigures figures = reportFigures(record.of(kind), kind);
    // The reported set comes first, then the other; the lesson count is the length of the set's
    // whole lesson list.
    const CharacterSetKind other = kind == CharacterSetKind::Alphabet ? CharacterSetKind::Kana : CharacterSetKind::Alphabet;
    for (const CharacterSetKind set : {kind, other}) {
        figures.lessons.push_back(
            {set, record.of(set).lessonsPassed, static_cast<int>(lessonsOf(set).size())});
    }
    return figures;
}

QStringList practiceCharacters(const SetRecord& record, CharacterSetKind kind, RandomSource& random)
{
    QStringList first = weakCharacters(record, kind).mid(0, ReportFigures::kWeakest);
    // Fisher-Yates, with the game's own random numbers.
    for (qsizetype i = first.size() - 1; i > 0; --i) {
        // Scaling by i+1 maps the draw to an index from 0 to i; the min keeps j at most i even if
        // the product reaches i+1.
        const auto j = static_cast<qsizetype>(random.nextUniform() * double(i + 1));
        first.swapItemsAt(i, std::min(j, i));
    }
    return first;
}

} // namespace mogura
