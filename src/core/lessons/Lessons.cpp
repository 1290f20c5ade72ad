#include "core/lessons/Lessons.h"

#include "core/game/RandomSource.h"

#include <QHash>

#include <algorithm>

namespace mogura {

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList keys(const char16_t* characters)
{
    QStringList list;
    for (const QChar c : QString::fromUtf16(characters))
        list << QString(c);
    return list;
}

std::vector<QStringList> lessonList(std::initializer_list<const char16_t*> lessons)
{
    std::vector<QStringList> list;
    for (const char16_t* lesson : lessons)
        list.push_back(keys(lesson));
    return list;
}

// A key may come twice in a row, never three times: a drill is not foretold by its first prompt (no
// strict alternation), nor does it drill one key on and on.
constexpr int kLongestRun = 2;

// How many of each key are left to place.
struct Remaining {
    QHash<QString, int> counts;
    int total = 0;

    // Whether the rest can still be placed in runs of at most kLongestRun after a run of `runLength`
    // of `last`: every key needs enough others between its runs.
    bool placeable(const QString& last, int runLength) const
    {
        for (auto entry = counts.begin(); entry != counts.end(); ++entry) {
            const int others = total - entry.value();
            const int room = kLongestRun * (others + 1) - (entry.key() == last ? runLength : 0);
            if (entry.value() > room)
                return false;
        }
        return true;
    }
};

// Shuffles the turns: each turn is drawn among the keys whose choice keeps every run short and still
// lets the rest be placed.
QStringList shuffledInShortRuns(const QStringList& turns, RandomSource& random)
{
    Remaining remaining;
    for (const QString& turn : turns)
        ++remaining.counts[turn];
    remaining.total = static_cast<int>(turns.size());
    QStringList order;
    QString last;
    int run = 0;
    while (remaining.total > 0) {
        QStringList choices;
        for (auto entry = remaining.counts.begin(); entry != remaining.counts.end(); ++entry) {
            const int runAfter = entry.key() == last ? run + 1 : 1;
            if (entry.value() == 0 || runAfter > kLongestRun)
                continue;
            Remaining after = remaining;
            --after.counts[entry.key()];
            --after.total;
            if (after.placeable(entry.key(), runAfter))
                choices << entry.key();
        }
        if (choices.isEmpty())
            break;  // only when every turn is the same key: a drill is never planned so
        choices.sort();  // the hash's order is not the random source's
        const QString next = choices[std::min(static_cast<int>(random.nextUniform() * choices.size()),
                                              static_cast<int>(choices.size()) - 1)];
        run = next == last ? run + 1 : 1;
        last = next;
        --remaining.counts[last];
        --remaining.total;
        order << last;
    }
    return order;
}

} // namespace

const std::vector<QStringList>& lessonsOf(CharacterSetKind set)
{
    static const std::vector<QStringList> letters = lessonList({
        u"FJ", u"DK", u"SL", u"GH", u"A",                  // home row
        u"RU", u"EI", u"WO", u"QP", u"TY",                 // the row above
        u"VM", u"BN", u"CXZ",                              // the row below
    });
    static const std::vector<QStringList> kana = lessonList({
        u"ﾊﾏ", u"ｼﾉ", u"ﾄﾘ", u"ﾁﾚ", u"ｷｸ", u"ｹﾑ",           // home row
        u"ｽﾅ", u"ｲﾆ", u"ﾃﾗ", u"ﾀｾ", u"ｶﾝ", u"ﾞﾟ",           // the row above
        u"ﾋﾓ", u"ｿﾈ", u"ｻﾙ", u"ﾂﾒ", u"ｺﾐ", u"ﾛ",            // the row below
        u"ｳﾔ", u"ｱﾕ", u"ﾌﾖ", u"ﾇﾜ", u"ｴｵ", u"ﾎﾍｰ",          // the number row
    });
    // One row of the kana table a lesson, the syllables written as the game shows them.
    static const std::vector<QStringList> romaji = {
        {u"あ"_s, u"い"_s, u"う"_s, u"え"_s, u"お"_s},
        {u"か"_s, u"き"_s, u"く"_s, u"け"_s, u"こ"_s},
        {u"さ"_s, u"し"_s, u"す"_s, u"せ"_s, u"そ"_s},
        {u"た"_s, u"ち"_s, u"つ"_s, u"て"_s, u"と"_s},
        {u"な"_s, u"に"_s, u"ぬ"_s, u"ね"_s, u"の"_s, u"ん"_s},
        {u"は"_s, u"ひ"_s, u"ふ"_s, u"へ"_s, u"ほ"_s},
        {u"ま"_s, u"み"_s, u"む"_s, u"め"_s, u"も"_s},
        {u"や"_s, u"ゆ"_s, u"よ"_s},
        {u"ら"_s, u"り"_s, u"る"_s, u"れ"_s, u"ろ"_s},
        {u"わ"_s, u"を"_s},
        {u"が"_s, u"ぎ"_s, u"ぐ"_s, u"げ"_s, u"ご"_s},
        {u"ざ"_s, u"じ"_s, u"ず"_s, u"ぜ"_s, u"ぞ"_s},
        {u"だ"_s, u"ぢ"_s, u"づ"_s, u"で"_s, u"ど"_s},
        {u"ば"_s, u"び"_s, u"ぶ"_s, u"べ"_s, u"ぼ"_s},
        {u"ぱ"_s, u"ぴ"_s, u"ぷ"_s, u"ぺ"_s, u"ぽ"_s},
        {u"きゃ"_s, u"きゅ"_s, u"きょ"_s, u"しゃ"_s, u"しゅ"_s, u"しょ"_s, u"ちゃ"_s, u"ちゅ"_s, u"ちょ"_s},
        {u"にゃ"_s, u"にゅ"_s, u"にょ"_s, u"ひゃ"_s, u"ひゅ"_s, u"ひょ"_s, u"みゃ"_s, u"みゅ"_s, u"みょ"_s},
        {u"りゃ"_s, u"りゅ"_s, u"りょ"_s, u"ぎゃ"_s, u"ぎゅ"_s, u"ぎょ"_s, u"じゃ"_s, u"じゅ"_s, u"じょ"_s},
        {u"びゃ"_s, u"びゅ"_s, u"びょ"_s, u"ぴゃ"_s, u"ぴゅ"_s, u"ぴょ"_s},
    };
    switch (set) {
    case CharacterSetKind::Kana: return kana;
    case CharacterSetKind::Romaji: return romaji;
    case CharacterSetKind::Alphabet: break;
    }
    return letters;
}

QStringList keysIntroducedBy(CharacterSetKind set, int lesson, SpellingStyle style)
{
    const std::vector<QStringList>& lessons = lessonsOf(set);
    lesson = std::clamp(lesson, 0, static_cast<int>(lessons.size()) - 1);
    if (set != CharacterSetKind::Romaji)
        return lessons[static_cast<size_t>(lesson)];
    const auto lettersOf = [style](const QStringList& syllablesOfLesson) {
        QStringList letters;
        for (const QString& kana : syllablesOfLesson) {
            for (const QChar letter : findSyllable(kana)->taught(style))
                letters << QString(letter.toUpper());
        }
        letters.removeDuplicates();
        return letters;
    };
    QStringList known;
    for (int before = 0; before < lesson; ++before)
        known << lettersOf(lessons[static_cast<size_t>(before)]);
    QStringList fresh = lettersOf(lessons[static_cast<size_t>(lesson)]);
    fresh.removeIf([&known](const QString& letter) { return known.contains(letter); });
    return fresh;
}

QStringList drillCharacters(CharacterSetKind set, int lesson, RandomSource& random)
{
    const std::vector<QStringList>& lessons = lessonsOf(set);
    lesson = std::clamp(lesson, 0, static_cast<int>(lessons.size()) - 1);
    const QStringList& fresh = lessons[static_cast<size_t>(lesson)];
    QStringList earlier;
    for (int before = 0; before < lesson; ++before)
        earlier << lessons[static_cast<size_t>(before)];
    // The new keys take turns evenly; the first lesson has nothing earlier and drills its own keys only.
    const int freshTurns = earlier.isEmpty() ? LessonRules::kDrillTurns : LessonRules::kDrillTurns / 2;
    QStringList turns;
    const int start = static_cast<int>(random.nextUniform() * fresh.size());
    for (int i = 0; i < freshTurns; ++i)
        turns << fresh[(start + i) % fresh.size()];
    for (int i = freshTurns; i < LessonRules::kDrillTurns; ++i)
        turns << earlier[std::min(static_cast<int>(random.nextUniform() * earlier.size()),
                                  static_cast<int>(earlier.size()) - 1)];
    return shuffledInShortRuns(turns, random);
}

DrillResult drillResult(const PlayedGame& drill)
{
    DrillResult result;
    result.turns = static_cast<int>(drill.turns.size());
    result.rights = static_cast<int>(std::count_if(drill.turns.begin(), drill.turns.end(), [](const JudgedTurn& turn) {
        return turn.outcome == TurnOutcome::Right;
    }));
    result.meanMs = drill.meanReactionMs();
    return result;
}

} // namespace mogura
