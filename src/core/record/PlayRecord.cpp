#include "core/record/PlayRecord.h"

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
constexpr char kRight = 'R';
constexpr char kWrong = 'W';
constexpr char kUnanswered = 'U';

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
};
constexpr NamedSet kSets[] = {{"alphabet", CharacterSetKind::Alphabet}, {"kana", CharacterSetKind::Kana}};

char outcomeLetter(TurnOutcome outcome)
{
    switch (outcome) {
    case TurnOutcome::Right: return kRight;
    case TurnOutcome::Wrong: return kWrong;
    case TurnOutcome::Unanswered: return kUnanswered;
    }
    return kUnanswered;
}

template <typename T>
void keepLast(std::vector<T>& items, size_t count)
{
    if (items.size() > count)
        items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(count));
}

bool isCharacterOf(const CharacterSet& set, const QString& character)
{
    for (int i = 1; i <= set.size; ++i)
        if (set.character(i) == character)
            return true;
    return false;
}

// A key the game can be handed: one code page 932 single-byte character.
bool isKeyCharacter(const QString& text)
{
    return codeOfCharacter(text) >= 0;
}

// What the record keeps of a turn's time: none for a key while the prompt sounded, and no more than
// the reader accepts.
int keptReactionMs(const JudgedTurn& turn)
{
    return turn.duringPrompt ? 0 : std::clamp(turn.reactionMs, 0, kLongestReactionMs);
}

// --- Writing -----------------------------------------------------------------------------------------

QByteArray compact(const QJsonValue& value)
{
    // A document holds an array or an object only: the value goes in an array of one, taken out again.
    const QByteArray inArray = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return inArray.mid(1, inArray.size() - 2);
}

QJsonObject characterJson(const CharacterRecord& record)
{
    QJsonArray rightMs;
    QJsonArray duringPrompt;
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
    if (!duringPrompt.isEmpty())
        json.insert(kDuringPromptKey, duringPrompt);
    return json;
}

QJsonArray gamesJson(const std::vector<GameSummary>& games)
{
    QJsonArray json;
    for (const GameSummary& game : games) {
        QJsonObject entry;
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
    return out + (first ? "}\n  }" : "\n    }\n  }");
}

// --- Reading -----------------------------------------------------------------------------------------

// Each reader returns nullopt for anything this game would not have written.
std::optional<int> count(const QJsonValue& value, int most = kMostCount)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 0 || number > most || number != static_cast<double>(static_cast<int>(number)))
        return std::nullopt;
    return static_cast<int>(number);
}

bool hasOnlyKeys(const QJsonObject& object, std::initializer_list<QString> allowed)
{
    const QStringList keys = object.keys();
    return std::all_of(keys.begin(), keys.end(), [&allowed](const QString& key) {
        return std::find(allowed.begin(), allowed.end(), key) != allowed.end();
    });
}

std::optional<std::map<QString, int>> pressedFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    std::map<QString, int> pressed;
    const QJsonObject object = value.toObject();
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        const auto times = count(entry.value());
        if (!isKeyCharacter(entry.key()) || !times || *times == 0)
            return std::nullopt;
        pressed[entry.key()] = *times;
    }
    return pressed;
}

std::optional<std::vector<RightAnswer>> rightAnswersFromJson(const QJsonValue& times, const QJsonValue& marks)
{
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
        if (!index || *index >= static_cast<int>(answers.size()) || answers[*index].ms != 0
            || answers[*index].duringPrompt)
            return std::nullopt;
        answers[*index].duringPrompt = true;
    }
    return answers;
}

std::optional<CharacterRecord> characterFromJson(const QJsonValue& value)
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
    const auto pressed = pressedFromJson(json.value(kPressedInsteadKey));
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
    const long long pressedTimes =
        std::accumulate(record.pressedInstead.begin(), record.pressedInstead.end(), 0LL,
                        [](long long sum, const auto& entry) { return sum + entry.second; });
    const auto countIn = [&record](char letter) { return static_cast<int>(record.recent.count(QLatin1Char(letter))); };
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
    if (!(keepsLessons ? hasOnlyKeys(json, {kGamesKey, kLessonsPassedKey, kRecentGamesKey, kCharactersKey})
                       : hasOnlyKeys(json, {kGamesKey, kRecentGamesKey, kCharactersKey}))
        || !json.value(kCharactersKey).isObject())
        return std::nullopt;
    const auto games = count(json.value(kGamesKey));
    const auto recentGames = gamesFromJson(json.value(kRecentGamesKey));
    const auto lessonsPassed = json.contains(kLessonsPassedKey)
                                   ? count(json.value(kLessonsPassedKey), static_cast<int>(lessonsOf(kind).size()))
                                   : std::optional<int>(0);
    if (!games || !recentGames || static_cast<int>(recentGames->size()) > *games || !lessonsPassed)
        return std::nullopt;
    const CharacterSet& characters = characterSet(kind);
    SetRecord set;
    set.games = *games;
    set.recentGames = *recentGames;
    set.lessonsPassed = *lessonsPassed;
    const QJsonObject characterJson = json.value(kCharactersKey).toObject();
    for (auto entry = characterJson.begin(); entry != characterJson.end(); ++entry) {
        const auto record = characterFromJson(entry.value());
        if (!isCharacterOf(characters, entry.key()) || !record)
            return std::nullopt;
        set.characters[entry.key()] = *record;
    }
    return set;
}

} // namespace

std::optional<int> PlayedGame::meanReactionMs() const
{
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
    return static_cast<int>((sum + rights / 2) / rights);
}

void CharacterRecord::add(const JudgedTurn& turn)
{
    // Its counts must still add up: at their bound the character's record stays as it is.
    if (drawn >= kMostCount)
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
        if (isKeyCharacter(turn.pressed))
            ++pressedInstead[turn.pressed];
        break;
    case TurnOutcome::Unanswered:
        ++unanswered;
        break;
    }
    recent += QLatin1Char(outcomeLetter(turn.outcome));
    if (recent.size() > kRecentTurns)
        recent = recent.right(kRecentTurns);
}

int CharacterRecord::recentMisses() const
{
    return static_cast<int>(recent.count(QLatin1Char(kWrong)) + recent.count(QLatin1Char(kUnanswered)));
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
    return std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
}

QStringList CharacterRecord::mostPressedInstead(int count) const
{
    std::vector<std::pair<QString, int>> keys(pressedInstead.begin(), pressedInstead.end());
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
    set.games = std::min(set.games + 1, kMostCount);
    set.recentGames.push_back({game.meanReactionMs(), game.practice});
    keepLast(set.recentGames, SetRecord::kRecentGames);
    for (const JudgedTurn& turn : game.turns)
        set.characters[turn.character].add(turn);
}

QByteArray formatPlayRecord(const PlayRecord& record)
{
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
    const std::optional<int> version = count(json.value(kVersionKey), PlayRecord::kVersion);
    if (!hasOnlyKeys(json, {kVersionKey, QString::fromLatin1(kSets[0].name), QString::fromLatin1(kSets[1].name)})
        || !version || *version < PlayRecord::kFirstVersionRead)
        return std::nullopt;
    PlayRecord record;
    for (const NamedSet& named : kSets) {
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
