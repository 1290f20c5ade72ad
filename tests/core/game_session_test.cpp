// The game session on its own, on virtual time, without any widget: turns, judging, points, timing
// and what is spoken. A scripted player hears each prompt and answers with key codes.
#include "core/SessionFixture.h"
#include "core/lessons/ExploredKeys.h"
#include "platform/PacedWait.h"

#include <QSet>

#include <algorithm>

using namespace mogura;
using namespace mogura::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

class FullGame : public GameSessionTest, public ::testing::WithParamInterface<GameCase> {};

TEST_P(FullGame, PointsFollowTheKeysAndTheirDelays)
{
    const GameCase& c = GetParam();
    play(c.kana, c.startFraction, c.promptSeconds, c.answers);
    EXPECT_EQ(drawn.size(), 10);
    EXPECT_EQ(session->correctPoints(), c.correctPoints);
    EXPECT_EQ(session->deduction(), c.deduction);
    EXPECT_EQ(session->score(), c.correctPoints - c.deduction);
}

INSTANTIATE_TEST_SUITE_P(Games, FullGame, ::testing::ValuesIn(gameCases()),
                         [](const ::testing::TestParamInfo<GameCase>& info) { return std::string(info.param.name); });

TEST_F(GameSessionTest, TheCountersAreReportedAsTheyChange)
{
    QList<int> correct;
    QList<QPair<int, int>> deductionAndScore;
    watch = [&](GameSession& game) {
        QObject::connect(&game, &GameSession::correctPointsChanged, [&](int p) { correct << p; });
        QObject::connect(&game, &GameSession::deductionAndScoreChanged,
                         [&](int d, int s) { deductionAndScore << qMakePair(d, s); });
    };
    // Right at once, then one second late, then wrong, then nothing: cycled over ten turns.
    play(false, 0.2, 1.0, {right0, right1, wrong, none});
    EXPECT_EQ(correct, (QList<int>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(deductionAndScore, (QList<QPair<int, int>>{{0, 10}, {1, 19}, {3, 17}, {3, 27}, {4, 36}, {6, 34},
                                                          {6, 44}, {7, 53}}));
}

TEST_F(GameSessionTest, FirstKeyRightThenWrongStaysRight)
{
    play(false, 0.2, 1.0, [](int, const QString& character) {
        return Answer{Answer::Keys, 0.0, {character, QStringLiteral("#")}};
    });
    EXPECT_EQ(session->correctPoints(), 100);
    EXPECT_LE(session->deduction(), 10);
}

TEST_F(GameSessionTest, SpaceBarNeverCounts)
{
    play(false, 0.2, 1.0, [](int, const QString& character) {
        return Answer{Answer::Keys, 0.0, {QStringLiteral(" "), character}};
    });
    // A space judged as a key would have made every turn wrong (deduction 20, no points).
    EXPECT_EQ(session->correctPoints(), 100);
    EXPECT_LE(session->deduction(), 10);
}

TEST_F(GameSessionTest, UnansweredTurnsWaitThirtySecondsAfterThePrompt)
{
    const double start = platform.clock();
    play(false, 0.2, 1.0, {none});
    // 0.2 s to reach the start fraction, then per turn 1 s of prompt and 30 s of waiting, then the 5 s result.
    EXPECT_NEAR(platform.clock() - start, 0.2 + 10 * 31 + 5, 0.01);
}

TEST_F(GameSessionTest, SpeaksEachTurnThenTheMarkThenTheResult)
{
    play(false, 0.2, 1.0, {right0, wrong, none});
    QStringList expected;
    for (int turn = 0; turn < 10; ++turn) {
        const int index = drawn[turn].at(0).unicode() - alphabetSet().base;
        expected.append(alphabetSet().prompts[index]);
        if (turn % 3 == 0)
            expected.append(QStringLiteral("まる"));
        else if (turn % 3 == 1)
            expected.append(QStringLiteral("ばつ"));
    }
    // 4 right at no delay, 3 wrong: 40 - 6 = 34, the first result of an empty table.
    expected.append(QStringLiteral("得点は、34点です。ハイスコアが、出ました。第1いの 成績です。"));
    EXPECT_EQ(spokenInTheGame(), expected);
    EXPECT_EQ(scores.rows()[0].score, QStringLiteral("34"));
}

TEST_F(GameSessionTest, TenDifferentCharactersInEveryGame)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        random.setFixedSeed(seed);
        const bool kana = seed % 2 == 0;
        play(kana, 0.2, 0.5, {right0});
        EXPECT_EQ(QSet<QString>(drawn.begin(), drawn.end()).size(), 10) << "seed " << seed;
        for (const QString& c : drawn) {
            const int code = c.at(0).unicode();
            const bool inSet = kana ? code >= 0xFF70 && code <= 0xFF9F : code >= 'A' && code <= 'Z';
            EXPECT_TRUE(inSet) << "seed " << seed;
        }
    }
}

TEST_F(GameSessionTest, KeyAfterAnUnansweredLastTurnStillChangesTheCounters)
{
    play(false, 0.2, 1.0, [this](int turn, const QString&) {
        if (turn == 10)  // a wrong key during the 5-second result, after the 30-second wait
            platform.after(1.0 + 30.5 + 1.0, [this] { session->onAnswerKey('#'); });
        return turn < 10 ? right0 : none;
    });
    EXPECT_EQ(spokenInTheGame().last(), QStringLiteral("得点は、90点です。ハイスコアが、出ました。第1いの 成績です。"));
    EXPECT_EQ(session->score(), 88);
    EXPECT_EQ(scores.rows()[0].score, QStringLiteral("90"));
}

TEST_F(GameSessionTest, AbandoningEndsEveryWaitAtOnceAndRecordsNothing)
{
    double abandonedAt = 0;
    play(false, 0.2, 1.0, [this, &abandonedAt](int turn, const QString&) {
        if (turn == 3)
            platform.after(5, [this, &abandonedAt] {
                abandonedAt = platform.clock();
                session->abandon();
            });
        return turn < 3 ? right0 : none;
    });
    EXPECT_EQ(drawn.size(), 3);
    EXPECT_NEAR(platform.clock(), abandonedAt, 0.01);
    EXPECT_EQ(scores.rows(), emptyScoreRows());
    EXPECT_FALSE(spokenInTheGame().last().startsWith(QStringLiteral("得点は")));
}

TEST_F(GameSessionTest, AKeyInTheLeadInEndsItAndIsJudgedAsTheFirstPromptStarts)
{
    facade.selectEngine(Speech::Engine::Messages);
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
    // What the key in the lead-in is: none, the space bar (never counts), wrong, or the drawn
    // character. The wait lasts 2.5 s unless the session holds a key for the prompt.
    const struct {
        const char* name;
        std::function<int(const QString& drawn)> key;
        double promptAfter;
        int correctPoints, deduction;
    } cases[] = {
        {"no key", nullptr, 2.5, 0, 0},
        {"space", [](const QString&) { return int(u' '); }, 2.5, 0, 0},
        {"wrong", [](const QString&) { return int('#'); }, 1.0, 0, 2},
        {"right", [](const QString& drawn) { return codeOfCharacter(drawn); }, 1.0, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_unique<GameSession>(platform, facade, random, scores, records, CharacterSetKind::Alphabet);
        QString firstDrawn;
        double shownAt = -1;
        QObject::connect(session.get(), &GameSession::characterDrawn, [&](const QString& drawn) {
            if (shownAt < 0) {
                shownAt = platform.clock();
                firstDrawn = drawn;
            }
        });
        const double start = platform.clock();
        if (c.key)
            platform.after(1.0, [&] { session->onAnswerKey(c.key(firstDrawn)); });
        const std::size_t before = speech.utterances().size();
        // The first key only: every later turn goes unanswered once the lead-in is over.
        session->play([&] {
            mogura::pause(platform, 2.5, [&] { return session->holdsKeyForPrompt(); });
        });
        EXPECT_NEAR(shownAt, start, 1e-3);
        const auto firstPrompt = std::find_if(speech.utterances().begin() + static_cast<std::ptrdiff_t>(before),
                                              speech.utterances().end(),
                                              [](const FakeSpeech::Utterance& u) { return isPrompt(u.text); });
        ASSERT_NE(firstPrompt, speech.utterances().end());
        EXPECT_NEAR(firstPrompt->startTime, start + c.promptAfter, 1e-3);
        EXPECT_EQ(session->correctPoints(), c.correctPoints);
        EXPECT_EQ(session->deduction(), c.deduction);
        ASSERT_FALSE(session->playedTurns().turns.empty());
        const JudgedTurn& first = session->playedTurns().turns.front();
        EXPECT_EQ(first.outcome, c.correctPoints ? TurnOutcome::Right
                                 : c.deduction   ? TurnOutcome::Wrong
                                                 : TurnOutcome::Unanswered);
    }
}

TEST(ResultSentence, SaysTheScoreTheRankAndAFailedSave)
{
    const struct {
        int score;
        std::optional<int> rank;
        bool saved;
        const char* expected;
    } cases[] = {
        {85, std::nullopt, true, "得点は、85点です。"},
        {0, std::nullopt, true, "得点は、0点です。"},
        {100, 1, true, "得点は、100点です。ハイスコアが、出ました。第1いの 成績です。"},
        {42, 10, false, "得点は、42点です。ハイスコアが、出ました。第10いの 成績です。ハイスコアを保存できませんでした。"},
        {-6, std::nullopt, true, "得点は、マイナス6点です。論外です。 無視します。"},
        {-210, 3, true, "得点は、マイナス210点です。論外です。 無視します。ハイスコアが、出ました。第3いの 成績です。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(phrases::resultSentence(c.score, c.rank, c.saved), QString::fromUtf8(c.expected)) << c.score;
}

} // namespace

namespace {

// The romaji set: a turn takes keys until they spell the syllable or can no longer become one.
class RomajiTurn : public GameSessionTest {
protected:
    // Plays a game whose first turn is the syllable, typed as given (0.1 s apart, the first key
    // `delay` after the prompt's end); every later turn goes unanswered.
    void playFirst(const QString& syllable, const QStringList& keys, double delay = 0.25)
    {
        round.firstCharacters = {syllable};
        play(CharacterSetKind::Romaji, 0.2, 1.0, [&](int turn, const QString&) {
            return turn == 1 ? Answer{Answer::Keys, delay, keys} : none;
        });
    }

    static QStringList letters(const QString& spelling) { return spelling.split(QString(), Qt::SkipEmptyParts); }

    const JudgedTurn& firstTurn() const { return session->playedTurns().turns.front(); }
};

TEST_F(RomajiTurn, EveryAcceptedSpellingIsRightWithTheTimeCountedToItsLastKey)
{
    const struct {
        const char16_t* syllable;
        const char* spelling;
    } cases[] = {
        {u"し", "shi"}, {u"し", "si"}, {u"し", "SHI"}, {u"つ", "tsu"}, {u"つ", "tu"}, {u"つ", "Tsu"},
        {u"ちゃ", "cha"}, {u"ちゃ", "tya"}, {u"ちゃ", "cya"}, {u"ん", "nn"}, {u"ん", "n'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spelling);
        const QStringList keys = letters(QString::fromLatin1(c.spelling));
        // The prompt ends 0.2 s past a whole second; the first key comes 0.25 s later, rounded to the
        // prompt's second, and every later key 0.1 s apart, rounded to the next one.
        playFirst(QString::fromUtf16(c.syllable), keys);
        ASSERT_EQ(drawn.first(), QString::fromUtf16(c.syllable));
        EXPECT_EQ(session->correctPoints(), 10);
        EXPECT_EQ(session->deduction(), 1) << "the time counts to the last key";
        EXPECT_EQ(firstTurn().outcome, TurnOutcome::Right);
        EXPECT_NEAR(firstTurn().reactionMs, 250 + 100 * (keys.size() - 1), 1);
        EXPECT_EQ(spokenInTheGame().at(1), phrases::kRight);
    }
}

TEST_F(RomajiTurn, AKeyNoSpellingContinuesIsWrongAtOnceAndTheTaughtSpellingIsSaid)
{
    const struct {
        const char* name;
        bool practice;
        SpellingStyle style;
        QStringList afterTheMark;
    } cases[] = {
        {"a game", false, SpellingStyle::Hepburn, {u"し は、エス、エイチ、アイ。"_s}},
        {"a game taught the other way", false, SpellingStyle::Kunrei, {u"し は、エス、アイ。"_s}},
        {"practice", true, SpellingStyle::Hepburn,
         {u"し は、エス、エイチ、アイ。"_s + phrases::wayToCharacter(CharacterSetKind::Alphabet, 'a', u"H"_s)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        round.practice = c.practice;
        round.spelling = c.style;
        QStringList typedSoFar;
        watch = [&](GameSession& game) {
            QObject::connect(&game, &GameSession::keysTypedChanged, [&](const QString& keys) { typedSoFar << keys; });
        };
        // "sa" for し: wrong at "a"; the "h" and "i" after it belong to no turn.
        playFirst(u"し"_s, {u"s"_s, u"a"_s, u"h"_s, u"i"_s});
        EXPECT_EQ(session->correctPoints(), 0);
        EXPECT_EQ(session->deduction(), 2);
        EXPECT_EQ(firstTurn().outcome, TurnOutcome::Wrong);
        EXPECT_EQ(firstTurn().pressed, u"sa"_s);
        EXPECT_EQ(typedSoFar.mid(0, 3), (QStringList{QString(), u"s"_s, u"sa"_s}));
        EXPECT_EQ(spokenInTheGame().mid(1, 2), QStringList{phrases::kWrong} + c.afterTheMark);
        // The mark's pause follows what was said after it: the next prompt comes a second later.
        const auto& said = speech.utterances();
        const auto help = std::find_if(said.begin(), said.end(),
                                       [&](const FakeSpeech::Utterance& u) { return u.text == c.afterTheMark.first(); });
        ASSERT_NE(help, said.end());
        const auto next = std::find_if(help, said.end(), [](const FakeSpeech::Utterance& u) { return isPrompt(u.text); });
        ASSERT_NE(next, said.end());
        EXPECT_NEAR(next->startTime, help->startTime + kMarkSeconds + 1.0, 0.01);
        watch = nullptr;
    }
}

TEST_F(RomajiTurn, AKeyTypedInKanaInputIsPointedOutOnceAGameAndNeverJudged)
{
    play(CharacterSetKind::Romaji, 0.2, 1.0, [](int turn, const QString& drawn) {
        const QString kanaKey = turn == 1 ? u"ｼ"_s : u"ｶ"_s;
        return turn <= 2 ? Answer{Answer::Keys, 0.0, QStringList{kanaKey} + spelledOrAsIs(drawn)} : none;
    });
    // Both turns right: neither kana key was judged wrong.
    EXPECT_EQ(session->correctPoints(), 20);
    EXPECT_EQ(spokenInTheGame().count(phrases::kKanaInputOn), 1);
    ASSERT_EQ(session->playedTurns().turns.size(), 10u);
    EXPECT_EQ(session->playedTurns().turns[0].outcome, TurnOutcome::Right);
    EXPECT_EQ(session->playedTurns().turns[1].outcome, TurnOutcome::Right);
}

TEST_F(RomajiTurn, TenDifferentSyllablesAndTheirPromptsInAGame)
{
    play(CharacterSetKind::Romaji, 0.2, 1.0, {right0});
    EXPECT_EQ(QSet<QString>(drawn.begin(), drawn.end()).size(), 10);
    EXPECT_EQ(session->correctPoints(), 100);
    for (const QString& syllable : drawn) {
        ASSERT_NE(findSyllable(syllable), nullptr) << syllable.toStdString();
        EXPECT_TRUE(spokenInTheGame().contains(findSyllable(syllable)->prompt));
    }
}

} // namespace
