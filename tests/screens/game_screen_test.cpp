// Whole games through the game screen on virtual time, with a scripted player who reads the drawn
// character off the screen and answers with real key events: the counters shown, the timing from the
// main screen's start command, closing the window.
#include "screens/GameFixture.h"

#include "core/game/CharacterSets.h"
#include "core/game/Syllables.h"
#include "core/GameCases.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

#include <cmath>

using namespace mogura;
using namespace mogura::testing;

namespace {

constexpr double kMarkSeconds = 0.5;

class GameTest : public GameFixture {
protected:
    // Plays one game from the main screen with the given answers (cycled over the turns).
    void play(bool kana, double startFraction, double promptSeconds, std::vector<Answer> answers)
    {
        speech.setDuration([promptSeconds](const QString& text) {
            return text.isEmpty() ? 0.0 : isPrompt(text) ? promptSeconds : kMarkSeconds;
        });
        if (kana)
            press(QStringLiteral("ﾜ"));
        player.reset();
        player = std::make_unique<ScriptedPlayer>(platform, speech, [answers](int turn, const QString&) {
            return answers[static_cast<size_t>(turn - 1) % answers.size()];
        });
        speech.removeListener(labelReader);
        labelReader = speech.onSpeak([this](const FakeSpeech::Utterance& u) {
            if (u.text.startsWith(QStringLiteral("得点は、")))
                labels = {label("Form2", "lbl正解数(0)"), label("Form2", "lbl減点(0)"), label("Form2", "lbl得点(0)")};
        });
        // The first prompt starts two seconds after the start command, at the chosen fraction.
        const double now = Clock();
        platform.advance(std::ceil(now) + startFraction - now);
        firstUtterance = speech.utterances().size();
        press(QStringLiteral(" "));
    }

    std::unique_ptr<ScriptedPlayer> player;
    int labelReader = 0;
    CounterLabels labels;
    size_t firstUtterance = 0;
};

class FullGame : public GameTest, public ::testing::WithParamInterface<GameCase> {};

TEST_P(FullGame, CountersFollowTheKeysAndTheirDelays)
{
    const GameCase& c = GetParam();
    play(c.kana, c.startFraction, c.promptSeconds, c.answers);
    EXPECT_EQ(player->drawn().size(), 10);
    EXPECT_EQ(labels.correct, QString::fromUtf8(c.correctLabel));
    EXPECT_EQ(labels.deduction, QString::fromUtf8(c.deductionLabel));
    EXPECT_EQ(labels.score, QString::fromUtf8(c.scoreLabel));
}

INSTANTIATE_TEST_SUITE_P(Games, FullGame, ::testing::ValuesIn(gameCases()),
                         [](const ::testing::TestParamInfo<GameCase>& info) { return std::string(info.param.name); });

// The wait for the end of the prompt lasts 3 s at the normal speed and scales with the player's speech
// speed (its time scale), so that the delay still counts from the prompt's real end; the 2 s before
// the first prompt is a fixed pause and does not scale.
TEST_F(GameTest, ThePromptsEndWaitScalesWithTheSpeechSpeed)
{
    struct Case {
        double timeScale;
        double promptSeconds;
        Answer answer;
        std::int32_t deduction;  // after the whole game
        double secondTurnAfter;  // from the first prompt to the second
    };
    const Case cases[] = {
        // Keys 1 s after the prompt's end, then the mark and its 1 s pause: at the normal speed a 5 s
        // prompt outlasts the wait.
        {1.0, 5.0, right1, 30, 6.0 + 1.0},
        {2.0, 5.0, right1, 10, 6.0 + 1.0},
        // No key: the answer wait of 30 s begins when the prompt ends or its wait runs out.
        {1.0, 2.0, none, 0, 2.0 + 30.0},
        {0.5, 2.0, none, 0, 1.5 + 30.0},
        {2.0, 5.0, none, 0, 5.0 + 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "time scale " << c.timeScale << ", prompt " << c.promptSeconds << " s");
        speech.setTimeScale(c.timeScale);
        const double pressed = std::ceil(Clock()) + 0.2;
        play(false, 0.2, c.promptSeconds, {c.answer});
        // A turn without a key shows no deduction at all.
        EXPECT_EQ(counters.last.deduction, c.answer.kind == Answer::None ? QString() : QString::number(c.deduction));
        const auto& said = speech.utterances();
        ASSERT_GT(said.size(), firstUtterance + 3);
        const auto isPromptAt = [&](std::size_t i) { return isPrompt(said[i].text); };
        std::vector<double> prompts;
        for (std::size_t i = firstUtterance; i < said.size(); ++i) {
            if (isPromptAt(i))
                prompts.push_back(said[i].startTime);
        }
        ASSERT_GE(prompts.size(), 2u);
        EXPECT_NEAR(prompts[0] - pressed, 2.0, 1e-4) << "the pause before the first prompt";
        EXPECT_NEAR(prompts[1] - prompts[0], c.secondTurnAfter, 1e-4);
    }
}

TEST_F(GameTest, FirstKeyRightThenWrongStaysRight)
{
    // The drawn letter is only known at the prompt: type it first, then a wrong key.
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
    player = std::make_unique<ScriptedPlayer>(platform, speech, [](int, const QString& drawn) {
        return Answer{Answer::Keys, 0.0, {drawn, QStringLiteral("#")}};
    });
    press(QStringLiteral(" "));
    EXPECT_EQ(counters.last.correct, QStringLiteral("100"));
    EXPECT_LE(counters.last.deduction.toInt(), 10);
}

TEST_F(GameTest, DeleteAndTabAreNotKeysOfTheGame)
{
    // Qt's texts of Delete and Tab (and Shift+Tab) before the right key: none of them is judged.
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
    player = std::make_unique<ScriptedPlayer>(platform, speech, [](int, const QString& drawn) {
        return Answer{Answer::Keys, 0.0, {QStringLiteral("\x7f"), QStringLiteral("\t"), drawn}};
    });
    press(QStringLiteral(" "));
    EXPECT_EQ(counters.last.correct, QStringLiteral("100"));
    EXPECT_LE(counters.last.deduction.toInt(), 10);
}

TEST_F(GameTest, TheWindowTakesTheKeysAndTheTextOfAnInputMethod)
{
    press(QStringLiteral("ﾜ"));
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
    // Half the turns answered by a commit of the input method (hiragana, as it commits them), half
    // by a key; nothing on the game screen takes the focus or is typed into.
    player = std::make_unique<ScriptedPlayer>(platform, speech, [this](int turn, const QString& drawn) {
        if (turn % 2 == 1)
            return Answer{Answer::Right, 0.0};
        platform.after(1.0, [drawn] {
            QWidget* game = visibleScreen(QStringLiteral("Form2"));
            ASSERT_NE(game, nullptr);
            EXPECT_TRUE(game->findChildren<QLineEdit*>().isEmpty());
            QString committed = drawn == QStringLiteral("ﾞ")   ? QStringLiteral("゛")
                                : drawn == QStringLiteral("ﾟ") ? QStringLiteral("゜")
                                                                : drawn.normalized(QString::NormalizationForm_KC);
            if (committed.size() == 1 && committed.at(0) >= QChar(0x30A1) && committed.at(0) <= QChar(0x30F6))
                committed = QString(QChar(committed.at(0).unicode() - 0x60));  // katakana to hiragana
            QInputMethodEvent commit;
            commit.setCommitString(committed);
            QApplication::sendEvent(game, &commit);
        });
        return Answer{Answer::None};
    });
    press(QStringLiteral(" "));
    EXPECT_EQ(counters.last.correct, QStringLiteral("100"));
}

TEST_F(GameTest, SpaceBarNeverCounts)
{
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
    player = std::make_unique<ScriptedPlayer>(platform, speech, [](int, const QString& drawn) {
        return Answer{Answer::Keys, 0.0, {QStringLiteral(" "), drawn}};
    });
    press(QStringLiteral(" "));
    // A space judged as a key would have made every turn wrong (deduction 20, no points).
    EXPECT_EQ(counters.last.correct, QStringLiteral("100"));
    EXPECT_LE(counters.last.deduction.toInt(), 10);
}

TEST_F(GameTest, UnansweredTurnsWaitThirtySecondsAfterThePrompt)
{
    const double start = Clock();
    play(false, 0.2, 1.0, {none});
    // 0.2 s to reach the start fraction, 2 s before the game, then per turn 1 s of prompt and 30 s of waiting, then the 5 s result.
    EXPECT_NEAR(Clock() - start, 0.2 + 2 + 10 * 31 + 5, 0.01);
}

TEST_F(GameTest, SpeaksEachTurnThenTheMarkThenTheResult)
{
    play(false, 0.2, 1.0, {right0, wrong, none});
    const QStringList spoken = spokenSince(static_cast<qsizetype>(firstUtterance));
    QStringList expected{QStringLiteral("ゲーム、スタート")};
    const QStringList& prompts = alphabetSet().prompts;
    for (int turn = 0; turn < 10; ++turn) {
        const int index = player->drawn()[turn].at(0).unicode() - alphabetSet().base;
        expected.append(prompts[index]);
        if (turn % 3 == 0)
            expected.append(QStringLiteral("まる"));
        else if (turn % 3 == 1)
            expected.append(QStringLiteral("ばつ"));
    }
    // 4 right at no delay, 3 wrong: 40 - 6 = 34, the first result of an empty table.
    expected.append(QStringLiteral("得点は、34点です。ハイスコアが、出ました。第1いの 成績です。"));
    ASSERT_GE(spoken.size(), expected.size());
    EXPECT_EQ(spoken.mid(0, expected.size()), expected);
    // Back on the main screen, the menu with the new table follows.
    EXPECT_TRUE(spoken.last().contains(QStringLiteral("  １位 ；。 34点。")));
}

TEST_F(GameTest, TenDifferentCharactersInEveryGame)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        random.setFixedSeed(seed);
        const bool kana = seed % 2 == 0;
        play(kana, 0.2, 0.5, {right0});
        const QStringList& drawn = player->drawn();
        EXPECT_EQ(QSet<QString>(drawn.begin(), drawn.end()).size(), 10) << "seed " << seed;
        for (const QString& c : drawn) {
            const int code = c.at(0).unicode();
            const bool inSet = kana ? code >= 0xFF70 && code <= 0xFF9F : code >= 'A' && code <= 'Z';
            EXPECT_TRUE(inSet) << "seed " << seed;
        }
        if (kana) {
            press(QStringLiteral("ﾜ"));  // round the romaji set back to the alphabet
            press(QStringLiteral("ﾜ"));
        }
    }
}

TEST_F(GameTest, CommandsDuringThePauseBeforeTheGameAreIgnored)
{
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 0.5; });
    player = std::make_unique<ScriptedPlayer>(platform, speech, [](int, const QString&) { return right0; });
    int gamesStarted = 0;
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        if (u.text == QStringLiteral("ゲーム、スタート"))
            ++gamesStarted;
    });
    platform.after(1.0, [this] { typeKey(mainScreen.get(), QStringLiteral(" ")); });
    platform.after(1.5, [this] { typeKey(mainScreen.get(), QStringLiteral("0")); });
    press(QStringLiteral(" "));
    EXPECT_EQ(gamesStarted, 1);
    EXPECT_EQ(mainScreen->characterSet(), CharacterSetKind::Alphabet);
    EXPECT_EQ(player->drawn().size(), 10);
}

TEST_F(GameTest, ClosingTheGameWindowEndsTheGameAndRecordsNothing)
{
    double closedAt = 0;
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
    player = std::make_unique<ScriptedPlayer>(platform, speech, [this, &closedAt](int turn, const QString&) {
        if (turn == 3)
            platform.after(5, [this, &closedAt] {
                closedAt = Clock();
                visibleScreen(QStringLiteral("Form2"))->close();
            });
        return turn < 3 ? right0 : none;
    });
    const QByteArray fileBefore = [this] {
        QFile f(scorePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    press(QStringLiteral(" "));
    EXPECT_EQ(player->drawn().size(), 3);
    EXPECT_EQ(scores->rows(), emptyScoreRows());
    QFile f(scorePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), fileBefore);
    EXPECT_EQ(visibleScreen(QStringLiteral("Form2")), nullptr);
    // Back on the main screen at once, no wait left running: the menu was spoken at the close.
    EXPECT_TRUE(speech.spokenTexts().last().startsWith(QStringLiteral("音声 モグラ叩き")));
    EXPECT_NEAR(speech.utterances().back().startTime, closedAt, 0.01);
}

TEST_F(GameTest, KeyAfterAnUnansweredLastTurnStillChangesTheCounters)
{
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 1.0; });
    player = std::make_unique<ScriptedPlayer>(platform, speech, [this](int turn, const QString&) {
        if (turn == 10)  // a wrong key during the 5-second result, after the 30-second wait
            platform.after(1.0 + 30.5 + 1.0, [] { typeKey(visibleScreen(QStringLiteral("Form2")), QStringLiteral("#")); });
        return turn < 10 ? right0 : none;
    });
    QString announced;
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        if (u.text.startsWith(QStringLiteral("得点は、")))
            announced = u.text;
    });
    press(QStringLiteral(" "));
    EXPECT_EQ(announced, QStringLiteral("得点は、90点です。ハイスコアが、出ました。第1いの 成績です。"));
    EXPECT_EQ(counters.last.score, QStringLiteral("88"));
    EXPECT_EQ(scores->rows()[0].score, QStringLiteral("90"));
}

} // namespace

namespace {

TEST_F(GameTest, TheRomajiSetShowsTheKeysTypedSoFarReadWholeAsOneLabel)
{
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 0.5; });
    press(QStringLiteral("ﾜ"));
    press(QStringLiteral("ﾜ"));
    ASSERT_EQ(mainScreen->characterSet(), CharacterSetKind::Romaji);
    // Each turn: the first letter of its spelling, a look at the label, then the rest.
    QStringList shown;
    QStringList readAs;
    player = std::make_unique<ScriptedPlayer>(platform, speech, [&](int, const QString& drawn) {
        const QString spelling = findSyllable(drawn)->hepburn;
        platform.after(0.55, [&] {
            QWidget* game = visibleScreen(QStringLiteral("Form2"));
            auto* typed = game ? game->findChild<QLabel*>(QStringLiteral("lbl打鍵")) : nullptr;
            shown << (typed ? typed->text() : QStringLiteral("<no label>"));
            readAs << (typed ? typed->accessibleName() : QString());
        });
        return Answer{Answer::Keys, 0.0, spelling.split(QString(), Qt::SkipEmptyParts)};
    });
    press(QStringLiteral(" "));
    ASSERT_EQ(player->drawn().size(), 10);
    ASSERT_EQ(shown.size(), 10);
    for (int turn = 0; turn < 10; ++turn) {
        const QString first = findSyllable(player->drawn()[turn])->hepburn.left(1);
        EXPECT_EQ(shown[turn], first) << "turn " << turn + 1;
        EXPECT_EQ(readAs[turn], QStringLiteral("打ったキー ") + first);
    }
}

} // namespace
