/*
 * Writes the play record as JSON text and reads it back, refusing anything the writer would not
 * produce. formatPlayRecord builds the text by hand from compact pieces, with the version first
 * and each character's record on one line. parsePlayRecord parses with QJsonDocument and passes
 * each field to small readers that return nullopt on any mismatch, so one bad value fails the
 * whole file. kSets ties each set's name to its kind and to the first version that holds it, and
 * both directions walk it in the same order. playRecordVersion finds the version even in text that
 * no longer parses.
 */
#include "core/record/PlayRecordJson.h"

#include "core/lessons/Lessons.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace mogura {

namespace {

constexpr int kLongestReactionMs = PlayRecord::kLongestReactionMs;
constexpr int kMostCount = PlayRecord::kMostCount;
constexpr char kRight = CharacterRecord::kRightMark;
constexpr char kWrong = CharacterRecord::kWrongMark;
constexpr char kUnanswered = CharacterRecord::kUnansweredMark;

// These field names are shared by writer and reader; since hasOnlyKeys refuses unknown names,
// renaming one makes files that were already written unreadable.
const QString kVersionKey = QStringLiteral("version");
const QString kGamesKey = QStringLiteral("games");
const QString kLessonsPassedKey = QStringLiteral("lessonsPassed");
const QString kRecentGamesKey = QStringLiteral("recentGames");
const QString kCharactersKey = QStringLiteral("characters");
const QString kMeanKey = QStringLiteral("meanMs");
const QString kPracticeKey = QStringLiteral("practice");
const QString kDrawnKey = QStringLiteral("drawn");
const QString kRightKey = QStringLiteral("right");
const QString kWrongKey = QStringLiteral("wrong");
const QString kUnansweredKey = QStringLiteral("unanswered");
const QString kRecentKey = QStringLiteral("recent");
const QString kRightMsKey = QStringLiteral("recentRightMs");
const QString kDuringPromptKey = QStringLiteral("recentRightDuringPrompt");
const QString kPressedInsteadKey = QStringLiteral("pressedInstead");

struct NamedSet {
    const char* name;
    CharacterSetKind kind;
    int firstVersion;  // the first version of the record that keeps the set
};
// This order is the order in which the sets are written.
constexpr NamedSet kSets[] = {{"alphabet", CharacterSetKind::Alphabet, 1},
                              {"kana", CharacterSetKind::Kana, 1},
                              {"romaji", CharacterSetKind::Romaji, 3}};

// --- Writing -----------------------------------------------------------------------------------------

QByteArray compact(const QJsonValue& value)
{
    // A document holds an array or an object only: the value goes in an array of one, taken out again.
    const QByteArray inArray = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The compact text of the array is "[...]": dropping the first and last byte leaves the value,
    // escaped by Qt, e.g. "games" with its quotes.
    return inArray.mid(1, inArray.size() - 2);
}

QJsonObject characterJson(const CharacterRecord& record)
{
    QJsonArray rightMs;
    QJsonArray duringPrompt;
    // The right answers are split into all their times and the indices of those made during the
    // prompt: {120 ms, no} and {0 ms, yes} give recentRightMs [120, 0] and recentRightDuringPrompt
    // [1].
    for (size_t i = 0; i < record.recentRight.size(); ++i) {
        rightMs.append(record.recentRight[i].ms);
        if (record.recentRight[i].duringPrompt)
            duringPrompt.append(static_cast<int>(i));
    }
    QJsonObject pressed;
    for (const auto& [key, count] : record.pressedInstead)
        pressed.insert(key, count);
    QJsonObject json{{kDrawnKey, record.drawn},     {kRightKey, record.right},
                     {kWrongKey, record.wrong},     {kUnansweredKey, record.unanswered},
                     {kRecentKey, record.recent},   {kRightMsKey, rightMs},
                     {kPressedInsteadKey, pressed}};
    // Written only when some answer was made during the prompt; the reader accepts its absence.
    if (!duringPrompt.isEmpty())
        json.insert(kDuringPromptKey, duringPrompt);
    return json;
}

QJsonArray gamesJson(const std::vector<GameSummary>& games)
{
    QJsonArray json;
    for (const GameSummary& game : games) {
        QJsonObject entry;
        // A game with no timed right answer that is not a practice round is written as {}.
        if (game.meanReactionMs)
            entry.insert(kMeanKey, *game.meanReactionMs);
        if (game.practice)
            entry.insert(kPracticeKey, true);
        json.append(entry);
    }
    return json;
}

// Indented like a document, but one line for each character and one for the list of games, so that
// the file stays small and a person can still read it line by line.
QByteArray setJson(const SetRecord& set)
{
    // The set object sits one level deep, so its fields are indented four spaces and its
    // characters six.
    QByteArray out = "{\n    " + compact(kGamesKey) + ": " + QByteArray::number(set.games) + ",\n    ";
    // Only once a lesson is passed: a player who takes none keeps the file of before.
    if (set.lessonsPassed > 0)
        out += compact(kLessonsPassedKey) + ": " + QByteArray::number(set.lessonsPassed) + ",\n    ";
    out += compact(kRecentGamesKey) + ": " + compact(gamesJson(set.recentGames)) + ",\n    "
                     + compact(kCharactersKey) + ": {";
    bool first = true;
    for (const auto& [character, record] : set.characters) {
        out += (first ? "\n      " : ",\n      ") + compact(character) + ": " + compact(characterJson(record));
        first = false;
    }
    // A set without characters closes as "characters": {} on the same line.
    return out + (first ? "}\n  }" : "\n    }\n  }");
}

// --- Reading -----------------------------------------------------------------------------------------

// Each reader returns nullopt for anything this game would not have written.
std::optional<int> count(const QJsonValue& value, int most = kMostCount)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range test runs before the cast, because converting a double outside int's range is
    // undefined; 3.5 fails the comparison with its integer cast.
    if (number < 0 || number > most || number != static_cast<double>(static_cast<int>(number)))
        return std::nullopt;
    return static_cast<int>(number);
}

bool hasOnlyKeys(const QJsonObject& object, std::initializer_list<QString> allowed)
{
    // Only refuses unknown names; a missing field reaches its reader as an undefined value, which
    // fails there.
    const QStringList keys = object.keys();
    return std::all_of(keys.begin(), keys.end(), [&allowed](const QString& key) {
        return std::find(allowed.begin(), allowed.end(), key) != allowed.end();
    });
}

std::optional<std::map<QString, int>> pressedFromJson(const QJsonValue& value, CharacterSetKind kind)
{
    if (!value.isObject())
        return std::nullopt;
    std::map<QString, int> pressed;
    const QJsonObject object = value.toObject();
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        const auto times = count(entry.value());
        // A count of zero is refused because add only ever raises a pressed key's count from
        // nothing.
        if (!isPressedOf(kind, entry.key()) || !times || *times == 0)
            return std::nullopt;
        pressed[entry.key()] = *times;
    }
    return pressed;
}

std::optional<std::vector<RightAnswer>> rightAnswersFromJson(const QJsonValue& times, const QJsonValue& marks)
{
    // The marks may be absent; then toArray gives an empty array and the second loop does nothing.
    if (!times.isArray() || !(marks.isUndefined() || marks.isArray()))
        return std::nullopt;
    std::vector<RightAnswer> answers;
    for (const QJsonValue& time : times.toArray()) {
        const auto ms = count(time, kLongestReactionMs);
        if (!ms)
            return std::nullopt;
        answers.push_back({*ms, false});
    }
    for (const QJsonValue& mark : marks.toArray()) {
        const auto index = count(mark);
        // Each mark must point at an existing answer of 0 ms that is not marked yet, so a repeated
        // index fails.
        if (!index || *index >= static_cast<int>(answers.size()) || answers[*index].ms != 0
            || answers[*index].duringPrompt)
            return std::nullopt;
        answers[*index].duringPrompt = true;
    }
    return answers;
}

std::optional<CharacterRecord> characterFromJson(const QJsonValue& value, CharacterSetKind kind)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    if (!hasOnlyKeys(json, {kDrawnKey, kRightKey, kWrongKey, kUnansweredKey, kRecentKey, kRightMsKey,
                            kDuringPromptKey, kPressedInsteadKey}))
        return std::nullopt;
    const auto drawn = count(json.value(kDrawnKey));
    const auto right = count(json.value(kRightKey));
    const auto wrong = count(json.value(kWrongKey));
    const auto unanswered = count(json.value(kUnansweredKey));
    const auto rightAnswers = rightAnswersFromJson(json.value(kRightMsKey), json.value(kDuringPromptKey));
    const auto pressed = pressedFromJson(json.value(kPressedInsteadKey), kind);
    const QJsonValue recent = json.value(kRecentKey);
    if (!drawn || !right || !wrong || !unanswered || !rightAnswers || !pressed || !recent.isString())
        return std::nullopt;
    CharacterRecord record;
    record.drawn = *drawn;
    record.right = *right;
    record.wrong = *wrong;
    record.unanswered = *unanswered;
    record.recent = recent.toString();
    record.recentRight = *rightAnswers;
    record.pressedInstead = *pressed;
    // Summed in long long: many entries of up to kMostCount each would overflow an int.
    const long long pressedTimes =
        std::accumulate(record.pressedInstead.begin(), record.pressedInstead.end(), 0LL,
                        [](long long sum, const auto& entry) { return sum + entry.second; });
    const auto countIn = [&record](char letter) { return static_cast<int>(record.recent.count(QLatin1Char(letter))); };
    // These are the rules add keeps. drawn 5, right 3, wrong 1, unanswered 1 with recent "RRWU"
    // passes; recent "RRRR" fails because four R exceed three rights. Since the three letter
    // counts must add up to the string's length, no other letter can appear.
    const bool consistent =
        static_cast<long long>(record.right) + record.wrong + record.unanswered == record.drawn
        && record.recentTurns() <= std::min(record.drawn, CharacterRecord::kRecentTurns)
        && countIn(kRight) + countIn(kWrong) + countIn(kUnanswered) == record.recentTurns()
        && countIn(kRight) <= record.right && countIn(kWrong) <= record.wrong
        && countIn(kUnanswered) <= record.unanswered
        && static_cast<int>(record.recentRight.size()) <= std::min(record.right, CharacterRecord::kRecentRightAnswers)
        && pressedTimes <= record.wrong;
    if (!consistent)
        return std::nullopt;
    return record;
}

std::optional<std::vector<GameSummary>> gamesFromJson(const QJsonValue& value)
{
    if (!value.isArray() || value.toArray().size() > SetRecord::kRecentGames)
        return std::nullopt;
    std::vector<GameSummary> games;
    for (const QJsonValue& entry : value.toArray()) {
        // toObject of a non-object gives an empty object, so isObject must be checked as well.
        const QJsonObject json = entry.toObject();
        if (!entry.isObject() || !hasOnlyKeys(json, {kMeanKey, kPracticeKey}))
            return std::nullopt;
        GameSummary game;
        if (json.contains(kMeanKey)) {
            game.meanReactionMs = count(json.value(kMeanKey), kLongestReactionMs);
            if (!game.meanReactionMs)
                return std::nullopt;
        }
        if (json.contains(kPracticeKey)) {
            if (!json.value(kPracticeKey).isBool())
                return std::nullopt;
            game.practice = json.value(kPracticeKey).toBool();
        }
        games.push_back(game);
    }
    return games;
}

std::optional<SetRecord> setFromJson(const QJsonValue& value, CharacterSetKind kind, int version)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    const bool keepsLessons = version >= 2;
    // lessonsPassed is accepted only from version 2 on.
    if (!(keepsLessons ? hasOnlyKeys(json, {kGamesKey, kLessonsPassedKey, kRecentGamesKey, kCharactersKey})
                       : hasOnlyKeys(json, {kGamesKey, kRecentGamesKey, kCharactersKey}))
        || !json.value(kCharactersKey).isObject())
        return std::nullopt;
    const auto games = count(json.value(kGamesKey));
    const auto recentGames = gamesFromJson(json.value(kRecentGamesKey));
    // At most the number of lessons of the set; when absent it is 0.
    const auto lessonsPassed = json.contains(kLessonsPassedKey)
                                   ? count(json.value(kLessonsPassedKey), static_cast<int>(lessonsOf(kind).size()))
                                   : std::optional<int>(0);
    // The recent games cannot outnumber the games counted.
    if (!games || !recentGames || static_cast<int>(recentGames->size()) > *games || !lessonsPassed)
        return std::nullopt;
    const QStringList characters = drawnItemsOf(kind);
    SetRecord set;
    set.games = *games;
    set.recentGames = *recentGames;
    set.lessonsPassed = *lessonsPassed;
    const QJsonObject characterJson = json.value(kCharactersKey).toObject();
    for (auto entry = characterJson.begin(); entry != characterJson.end(); ++entry) {
        const auto record = characterFromJson(entry.value(), kind);
        // Every character must be one of drawnItemsOf for the set.
        if (!characters.contains(entry.key()) || !record)
            return std::nullopt;
        set.characters[entry.key()] = *record;
    }
    return set;
}

} // namespace

QByteArray formatPlayRecord(const PlayRecord& record)
{
    // The version goes first because playRecordVersion's fallback reads it from the start of the
    // text.
    QByteArray out = "{\n  " + compact(kVersionKey) + ": " + QByteArray::number(PlayRecord::kVersion);
    for (const NamedSet& set : kSets)
        out += ",\n  " + compact(QString::fromLatin1(set.name)) + ": " + setJson(record.of(set.kind));
    return out + "\n}\n";
}

std::optional<PlayRecord> parsePlayRecord(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject json = document.object();
    // A version above kVersion is refused here, as is one below kFirstVersionRead.
    const std::optional<int> version = count(json.value(kVersionKey), PlayRecord::kVersion);
    if (!version || *version < PlayRecord::kFirstVersionRead)
        return std::nullopt;
    // The top-level names allowed depend on the version: a version 2 file with "romaji" is
    // refused.
    QStringList allowed{kVersionKey};
    for (const NamedSet& named : kSets) {
        if (*version >= named.firstVersion)
            allowed << QString::fromLatin1(named.name);
    }
    const QStringList keys = json.keys();
    if (!std::all_of(keys.begin(), keys.end(), [&allowed](const QString& key) { return allowed.contains(key); }))
        return std::nullopt;
    // A set the file's version did not keep stays default.
    PlayRecord record;
    for (const NamedSet& named : kSets) {
        // A set that the file's version did not keep yet is read as one without any games.
        if (*version < named.firstVersion)
            continue;
        const auto set = setFromJson(json.value(QString::fromLatin1(named.name)), named.kind, *version);
        if (!set)
            return std::nullopt;
        record.of(named.kind) = *set;
    }
    return record;
}

std::optional<int> playRecordVersion(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Unlike parsePlayRecord, any count is returned here, including a version newer than kVersion.
    if (document.isObject())
        return count(document.object().value(kVersionKey));
    // The game writes the version first: a file cut short still names it.
    const QRegularExpression leadingVersion(QStringLiteral("^\\s*\\{\\s*\"version\"\\s*:\\s*([0-9]{1,9})[\\s,}]"));
    const QRegularExpressionMatch match = leadingVersion.match(QString::fromUtf8(bytes.left(64)));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}
} // namespace mogura
