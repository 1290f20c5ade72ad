// The record of play: what a game records of each turn, the weak characters it finds, the practice
// round that starts with them, the report's sentences, and the record's file (merging two copies of
// the game, keeping a damaged file aside, staying small).
#include "core/SessionFixture.h"

#include "core/lessons/KeyPhrases.h"
#include "core/lessons/Lessons.h"

#include "core/record/PlayRecordJson.h"
#include "core/record/RecordReport.h"
#include "core/texts/ReadySpeech.h"
#include "speech/SpeechText.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>

#include <algorithm>
#include <limits>

using namespace mogura;
using namespace mogura::testing;

namespace {

// Tests of the play record either drive a GameSession through the shared session fixture or build
// PlayRecords directly from judged turns. They then check what the record keeps of each turn,
// which characters reportFigures calls weakest and fastest, and the spoken sentences
// phrases::reportLines makes of them. The helpers right, wrong and unanswered each give one
// JudgedTurn, and alphabetGame and romajiGame wrap a list of turns in a PlayedGame. The bytes are
// checked through formatPlayRecord and parsePlayRecord, and the file on disk through RecordFile
// and RecordKeeper. RecordFileTest gives each of its tests its own temporary directory.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE inside this void function ends only the function when the file cannot be opened; the
// failure is recorded and the calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The braces fill a JudgedTurn in order: character, outcome, key pressed, reaction in ms, and
// whether the key came while the prompt was still sounding. A right answer carries no pressed key.
JudgedTurn right(const char* character, int ms)
{
    return {QString::fromUtf8(character), TurnOutcome::Right, {}, ms, false};
}

// A wrong turn keeps the key pressed instead and a time of 0 ms, so it never enters a mean
// reaction time.
JudgedTurn wrong(const char* character, const char* pressed)
{
    return {QString::fromUtf8(character), TurnOutcome::Wrong, QString::fromUtf8(pressed), 0, false};
}

// An unanswered turn has neither a key nor a time; in the record it shows as the letter U among
// the recent outcomes.
JudgedTurn unanswered(const char* character)
{
    return {QString::fromUtf8(character), TurnOutcome::Unanswered, {}, 0, false};
}

// The practice flag defaults to false because only normal games are compared for progress; a
// practice game is left out of the last-five-against-five-before figure.
PlayedGame alphabetGame(std::vector<JudgedTurn> turns, bool practice = false)
{
    return {CharacterSetKind::Alphabet, practice, std::move(turns)};
}

// Romaji games are always built as normal games here, so they count toward the romaji set's games
// and progress.
PlayedGame romajiGame(std::vector<JudgedTurn> turns)
{
    return {CharacterSetKind::Romaji, false, std::move(turns)};
}

// The pieces of the ready speech made at build time: the fixed phrases and every result of a game.
QSet<QString> readySpeechPieces()
{
    QSet<QString> ready;
    // The result sentences cover every score from kLowestScore to kHighestScore, so a test can
    // check any reachable score against this set. The QSet drops pieces shared by several
    // sentences.
    for (const QString& text : phrases::fixedPhrasesInOrderOfUse()
                                   + phrases::resultSentences(GameSession::kLowestScore, GameSession::kHighestScore))
        for (const QString& piece : synthesisPieces(text))
            ready.insert(piece);
    return ready;
}

// RecordTest keeps the record file in the fixture's directory and reads it back from disk on every
// call to recorded(), so assertions see what was written rather than any state held in memory.
class RecordTest : public GameSessionTest {
protected:
    QString recordPath() const { return dir.filePath(QStringLiteral("record.json")); }
    PlayRecord recorded() const { return RecordFile(recordPath()).load().record; }
};

// Misses Q every time (pressing W instead), Z every other time (no key at all), and answers X right
// but slowly; every other character right at once.
class WeakPlayer : public RecordTest {
protected:
    // Answer takes a kind, a time in seconds, and for Keys the keys typed. Q always gets the wrong
    // key w, and X is right but 2.5 s late.
    Answer answer(const QString& drawn)
    {
        if (drawn == QStringLiteral("Q"))
            return {Answer::Keys, 0.3, {QStringLiteral("w")}};
        // zDrawn counts every Z drawn across games. The first Z (count 1, odd) goes unanswered,
        // the second is answered right, and so on, so Z ends up missed half the time.
        if (drawn == QStringLiteral("Z"))
            return (++zDrawn % 2 == 0) ? Answer{Answer::Right, 0.3} : Answer{Answer::None};
        if (drawn == QStringLiteral("X"))
            return {Answer::Right, 2.5};
        return {Answer::Right, 0.3};
    }

    // Games until Q, Z and X have been drawn often enough to tell.
    void playUntilEachWasDrawn(int times)
    {
        QMap<QString, int> drawnTimes;
        // Up to 200 games are played; drawn holds only the last game's characters, so the counts
        // are summed into drawnTimes game by game.
        for (int game = 0; game < 200; ++game) {
            play(false, 0.2, 1.0, [this](int, const QString& character) { return answer(character); });
            for (const QString& c : drawn)
                ++drawnTimes[c];
            if (drawnTimes[QStringLiteral("Q")] >= times && drawnTimes[QStringLiteral("Z")] >= times
                && drawnTimes[QStringLiteral("X")] >= times)
                return;
        }
        FAIL() << "Q, Z and X were not drawn often enough";
    }

    int zDrawn = 0;
};

TEST_F(WeakPlayer, HearsTheCharactersTheyMissOrFindSlowlyNamedWeakestFirst)
{
    // Four draws each are needed before Q, Z and X stand out as weak against the characters always
    // answered right at 0.3 s.
    playUntilEachWasDrawn(4);
    const SetRecord alphabet = recorded().alphabet;
    const ReportFigures figures = reportFigures(alphabet, CharacterSetKind::Alphabet);
    // Q never right, Z right half the time, X always right but slow: the expected order puts
    // missed characters before slow ones, and the more often missed first.
    ASSERT_EQ(figures.weakest.size(), 3u);
    EXPECT_EQ(figures.weakest[0].character, QStringLiteral("Q"));
    EXPECT_EQ(figures.weakest[1].character, QStringLiteral("Z"));
    EXPECT_EQ(figures.weakest[2].character, QStringLiteral("X"));
    EXPECT_EQ(figures.weakest[0].recentRights, 0);
    EXPECT_EQ(figures.weakest[0].mostPressedInstead, QStringLiteral("w"));
    ASSERT_TRUE(figures.weakest[2].meanSeconds);
    EXPECT_NEAR(*figures.weakest[2].meanSeconds, 2.5, 0.01);
    EXPECT_EQ(figures.games, alphabet.games);
    EXPECT_TRUE(recorded().kana.empty());

    // Named first, Q first; then the number of games, and each with its prompt and figures.
    const QStringList lines = phrases::reportLines(figures);
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("苦手なのはＱ、Ｚ、Ｘです。"));
    EXPECT_EQ(lines[1], QStringLiteral("アルファベットの成績です。記録したゲームは、%1回です。").arg(alphabet.games));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("クィーン Ｑ。最近の"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("正解は0回。よくまちがえて押すのは、Ｗ。"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("ゼブラ Ｚ。"))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("エックスレイ Ｘ。"))) << lines[4].toStdString();
    EXPECT_TRUE(lines[4].contains(QStringLiteral("平均2.5秒。"))) << lines[4].toStdString();
    EXPECT_EQ(lines.last(), phrases::kReportKeys);

    // A practice round starts with the three, in some order, then seven others.
    const QByteArray scoresBefore = readAll(dir.filePath(QStringLiteral("data2.txt")));
    const ScoreRows rowsBefore = scores.rows();
    for (int practice = 0; practice < 3; ++practice) {
        // The practice list is rebuilt from the file each time. Across three rounds, the first
        // three drawn must always be Q, Z and X and all ten drawn distinct.
        round = {true, practiceCharacters(recorded().alphabet, CharacterSetKind::Alphabet, random)};
        play(false, 0.2, 1.0, [this](int, const QString& character) { return answer(character); });
        ASSERT_EQ(drawn.size(), 10);
        EXPECT_EQ(QSet<QString>(drawn.begin(), drawn.begin() + 3),
                  (QSet<QString>{QStringLiteral("Q"), QStringLiteral("Z"), QStringLiteral("X")}));
        EXPECT_EQ(QSet<QString>(drawn.begin(), drawn.end()).size(), 10);
        EXPECT_TRUE(spokenInTheGame().last().startsWith(QStringLiteral("練習は、おしまいです。得点は、")));
    }
    // Practice leaves the high scores alone, byte for byte; its turns are recorded.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("data2.txt"))), scoresBefore);
    EXPECT_EQ(scores.rows(), rowsBefore);
    // The three practice rounds still count as recorded games, and the last one is marked practice
    // in recentGames.
    EXPECT_EQ(recorded().alphabet.games, alphabet.games + 3);
    EXPECT_TRUE(recorded().alphabet.recentGames.back().practice);
}

TEST_F(RecordTest, EachJudgedTurnIsRecordedWithItsKeyAndItsTimeFromThePromptsEnd)
{
    // Right 0.73 s after the prompt, right during the prompt, wrong, unanswered; then the cycle again.
    play(false, 0.2, 1.0,
         {{Answer::Right, 0.73}, {Answer::Right, -0.6}, {Answer::Keys, 0.2, {QStringLiteral("%")}}, none});
    const std::vector<JudgedTurn>& turns = session->playedTurns().turns;
    ASSERT_EQ(turns.size(), 10u);
    for (size_t i = 0; i < turns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(turns[i].character, drawn[static_cast<qsizetype>(i)]);
        switch (i % 4) {
        case 0:
            EXPECT_EQ(turns[i].outcome, TurnOutcome::Right);
            // 0.73 s after the prompt's end is kept as about 730 ms; the 2 ms margin allows for
            // the fake clock's rounding.
            EXPECT_NEAR(turns[i].reactionMs, 730, 2);
            EXPECT_FALSE(turns[i].duringPrompt);
            break;
        case 1:
            EXPECT_EQ(turns[i].outcome, TurnOutcome::Right);
            // A key pressed while the prompt sounds (the -0.6 s answer) is kept as 0 ms with
            // duringPrompt set, not as a negative time.
            EXPECT_EQ(turns[i].reactionMs, 0);
            EXPECT_TRUE(turns[i].duringPrompt);
            break;
        case 2:
            EXPECT_EQ(turns[i].outcome, TurnOutcome::Wrong);
            EXPECT_EQ(turns[i].pressed, QStringLiteral("%"));
            break;
        case 3: EXPECT_EQ(turns[i].outcome, TurnOutcome::Unanswered); break;
        }
    }
    // The score keeps its whole seconds: 0.73 s rounds to 1 point off, during the prompt to none.
    EXPECT_EQ(session->score(), 3 * 9 + 3 * 10 - 2 * 2);

    // The file holds the same, character by character.
    const PlayRecord record = recorded();
    EXPECT_EQ(record.alphabet.games, 1);
    ASSERT_EQ(record.alphabet.recentGames.size(), 1u);
    // The game's mean stored in recentGames must equal the mean the session computed from its own
    // turns.
    EXPECT_EQ(record.alphabet.recentGames[0].meanReactionMs, session->playedTurns().meanReactionMs());
    const CharacterRecord& duringPrompt = record.alphabet.characters.at(drawn[1]);
    // recentRight holds pairs of time and during-prompt flag; the during-prompt answer is stored
    // as {0, true}.
    EXPECT_EQ(duringPrompt.recentRight, (std::vector<RightAnswer>{{0, true}}));
    const CharacterRecord& missed = record.alphabet.characters.at(drawn[2]);
    // recent holds outcome letters, R for right, W for wrong and U for unanswered, as RWU in the
    // two-copies test shows.
    EXPECT_EQ(missed.recent, QStringLiteral("W"));
    EXPECT_EQ(missed.mostPressedInstead(3), QStringList{QStringLiteral("%")});
    EXPECT_EQ(record.alphabet.characters.at(drawn[3]).unanswered, 1);
}

TEST_F(RecordTest, TheLateKeyAfterAnUnansweredLastTurnIsNotRecorded)
{
    // turn counts from 1: turns 1 to 9 are answered right at once, and the tenth is left
    // unanswered.
    play(false, 0.2, 1.0, [this](int turn, const QString&) {
        if (turn == 10)
            platform.after(1.0 + 30.5 + 1.0, [this] { session->onAnswerKey('#'); });
        return turn < 10 ? right0 : none;
    });
    EXPECT_EQ(session->score(), 88);  // the counters moved
    const PlayRecord record = recorded();
    const CharacterRecord& last = record.alphabet.characters.at(drawn[9]);
    EXPECT_EQ(last.recent, QStringLiteral("U"));
    EXPECT_EQ(last.wrong, 0);
}

TEST_F(RecordTest, AGameLeftEarlyKeepsTheTurnsAlreadyJudgedAndNoKeyAfterIt)
{
    play(false, 0.2, 1.0, [this](int turn, const QString& character) {
        // The window closes during the third turn's wait, and its right key comes right after.
        if (turn == 3)
            platform.after(5, [this, character] {
                session->abandon();
                session->onAnswerKey(codeOfCharacter(character));
            });
        return turn < 3 ? right0 : none;
    });
    // 20 points are the two turns judged before the window closed, 10 each; the third turn's key
    // after abandon() adds nothing.
    EXPECT_EQ(session->correctPoints(), 20) << "a key after the window closed is not judged";
    EXPECT_EQ(session->playedTurns().turns.size(), 2u);
    const PlayRecord record = recorded();
    EXPECT_EQ(record.alphabet.games, 1);
    int drawnTimes = 0;
    // Summing drawn over every character proves only two turns entered the record, whichever
    // characters they were.
    for (const auto& [character, history] : record.alphabet.characters)
        drawnTimes += history.drawn;
    EXPECT_EQ(drawnTimes, 2);
    EXPECT_FALSE(record.alphabet.characters.contains(drawn[2])) << "the turn left during its wait is not judged";
}

TEST_F(RecordTest, NothingIsWrittenWhileRecordingIsOff)
{
    // The second argument switches recording off, so the session below plays a full kana game
    // through a keeper that must not create the file.
    RecordKeeper off(RecordFile(recordPath()), false);
    session = std::make_unique<GameSession>(platform, facade, random, scores, off, CharacterSetKind::Kana);
    // Each non-empty text lasts 0.5 s so the fake speech advances the clock and the game runs its
    // ten turns without any answer.
    speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 0.5; });
    session->play();
    EXPECT_EQ(session->playedTurns().turns.size(), 10u);
    EXPECT_FALSE(QFile::exists(recordPath()));
}

TEST_F(RecordTest, AfterAWrongKeyInPracticeTheKeyAndTheWayToTheWantedOneAreSaidAndTheMarksPauseFollows)
{
    round.practice = true;
    std::vector<double> promptStarts;
    // Only prompt start times are kept, to measure the gap between prompts that the wrong-key
    // sentences and the pause add.
    speech.onSpeak([&](const FakeSpeech::Utterance& u) {
        if (isPrompt(u.text))
            promptStarts.push_back(u.startTime);
    });
    // The first turn gets "q" and the second "1". If Q was drawn first, "q" is right and gives no
    // mark, which is why the first check below is guarded.
    play(false, 0.2, 1.0, {{Answer::Keys, 0.0, {QStringLiteral("q")}}, {Answer::Keys, 0.0, {QStringLiteral("1")}}});
    const QStringList spoken = spokenInTheGame();
    const qsizetype firstMark = spoken.indexOf(phrases::kWrong);
    // The second turn is always wrong, so at least one mark is spoken whatever was drawn first.
    ASSERT_GE(firstMark, 0);
    // "q" names Q, which may have been the drawn one, and the way from Q; "1" is always wrong, and is
    // on no key of the game: the wanted key's place is said.
    if (drawn[0] != QStringLiteral("Q")) {
        EXPECT_EQ(spoken[firstMark + 1], QStringLiteral("押したのは、Ｑ。")
                                             + phrases::wayBetween(*keyOf(CharacterSetKind::Alphabet, QStringLiteral("Q")),
                                                                   *keyOf(CharacterSetKind::Alphabet, drawn[0])));
    }
    EXPECT_TRUE(spoken.contains(QStringLiteral("押したのは、1。")
                                + phrases::placeSentence(*keyOf(CharacterSetKind::Alphabet, drawn[1]))));
    // Prompt 1 s, key at its end, "ばつ" 0.5 s, the key and the way 0.5 s, then the 1 s pause: 3 s to the
    // next prompt.
    ASSERT_GE(promptStarts.size(), 3u);
    EXPECT_NEAR(promptStarts[2] - promptStarts[1], 3.0, 0.01);
    EXPECT_EQ(spoken.last(), phrases::practiceResultSentence(session->score()));
    // A practice round must leave the score table as empty as it started.
    EXPECT_EQ(scores.rows(), emptyScoreRows());
}

TEST(PracticeResult, SaysItWasPracticeInPiecesThatAreReadyBeforeAnyPractice)
{
    EXPECT_EQ(phrases::practiceResultSentence(-6), QStringLiteral("練習は、おしまいです。得点は、マイナス6点です。"));
    EXPECT_EQ(phrases::practiceResultSentence(85), QStringLiteral("練習は、おしまいです。得点は、85点です。"));
    const QSet<QString> ready = readySpeechPieces();
    // Every possible score's practice sentence is split into synthesis pieces, and each must
    // already be in the ready speech, so practice never waits for synthesis.
    for (int score = GameSession::kLowestScore; score <= GameSession::kHighestScore; ++score)
        for (const QString& piece : synthesisPieces(phrases::practiceResultSentence(score)))
            EXPECT_TRUE(ready.contains(piece)) << piece.toStdString();
}

TEST(SpokenKey, SaysEachKeyAsTheGameSaysCharacters)
{
    const struct {
        int code;
        const char* said;
    } cases[] = {
        {'q', "Ｑ"},   {'Q', "Ｑ"},      {0xB1, "あ"},    {0xDD, "うん"},         {0xB0, "長音"},
        {0xDE, "濁点"}, {0xDF, "半濁点"}, {0xA6, "ヲ"},    {'7', "7"},             {'@', "@"},
        {0xCD, "ヘ"},  {0xA7, "ァ"},  {0xAF, "ほかのキー"},
        {'#', "ほかのキー"}, {0xA1, "ほかのキー"}, {'\r', "ほかのキー"}, {0xE0, "ほかのキー"},
    };
    // Lower and upper case letters give the same spoken name, and codes outside the game's keys
    // fall back to the phrase for any other key, as the last rows expect.
    for (const auto& c : cases)
        EXPECT_EQ(phrases::spokenKey(c.code), QString::fromUtf8(c.said)) << c.code;
    EXPECT_TRUE(phrases::menuIntroLines().contains(QStringLiteral("成績と 練習は、Ｓ。")));
}

// --- The report's figures and sentences -------------------------------------------------------------

TEST(Report, TellsProgressOverTheLastFiveGamesAgainstTheFiveBefore)
{
    const struct {
        const char* name;
        std::vector<int> means;  // normal games, oldest first
        Progress progress;
        const char* sentence;
    } cases[] = {
        {"too few", {900, 900, 900, 900, 900, 900, 900, 900, 900}, Progress::Unknown, nullptr},
        {"faster", {900, 900, 900, 900, 900, 700, 700, 700, 700, 700}, Progress::Faster,
         "最近の5ゲームの平均は、0.7秒で、その前の5ゲームより速くなりました。"},
        {"slower", {500, 500, 500, 500, 500, 800, 800, 800, 800, 900}, Progress::Slower,
         "最近の5ゲームの平均は、0.8秒で、その前の5ゲームより遅くなりました。"},
        {"same to a tenth", {610, 610, 610, 610, 610, 640, 640, 640, 640, 640}, Progress::Same,
         "最近の5ゲームの平均は、0.6秒で、その前の5ゲームと同じです。"},
    };
    // Each case adds its normal games oldest first and then one practice game at 5000 ms; if
    // practice were compared, that time would turn every case slower.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayRecord record;
        // Worked case: "same to a tenth" compares a mean of 610 ms with 640 ms; both are said as
        // 0.6 s, so the result is Same. "too few" has nine normal games, not the ten needed, so
        // progress is Unknown and no sentence is expected.
        for (int mean : c.means)
            record.add(alphabetGame({right("A", mean)}));
        // Practice rounds start with the weak characters: they are not compared.
        record.add(alphabetGame({right("B", 5000)}, true));
        const ReportFigures figures = reportFigures(record.alphabet, CharacterSetKind::Alphabet);
        EXPECT_EQ(figures.progress, c.progress);
        const QStringList lines = phrases::reportLines(figures);
        if (c.sentence) {
            EXPECT_TRUE(lines.contains(QString::fromUtf8(c.sentence))) << lines.join(u'|').toStdString();
        }
    }
}

TEST(Report, KeysWhileThePromptSoundedAreRightAnswersButInNoMean)
{
    // A during-prompt answer counts as right but is stored with 0 ms, so it must stay out of every
    // mean.
    const auto duringPrompt = [](const char* character) {
        return JudgedTurn{QString::fromUtf8(character), TurnOutcome::Right, {}, 0, true};
    };
    // A answered at once every time, E once after 0.9 s; B, C and D steadily at about 0.8 s.
    PlayRecord record;
    // Each game holds A during the prompt, B at 800, C at 820 and D at 780; E is timed (900 ms)
    // only in game 1.
    for (int game = 0; game < 3; ++game)
        record.add(alphabetGame({duringPrompt("A"), right("B", 800), right("C", 820), right("D", 780),
                                 game == 1 ? right("E", 900) : duringPrompt("E")}));
    const SetRecord& alphabet = record.alphabet;
    // Game 0 averages (800 + 820 + 780) / 3 = 800; game 1 adds E's 900, giving 3300 / 4 = 825. A
    // and E's during-prompt answers are left out.
    EXPECT_EQ(alphabet.recentGames[0].meanReactionMs, 800);
    EXPECT_EQ(alphabet.recentGames[1].meanReactionMs, 825);
    const CharacterRecord& a = alphabet.characters.at(QStringLiteral("A"));
    EXPECT_EQ(a.right, 3);
    EXPECT_EQ(a.recentRights(), 3);
    // A has three right answers but no timed one, so it has no mean at all rather than a mean of
    // 0.
    EXPECT_FALSE(a.meanReactionMs());
    EXPECT_EQ(alphabet.characters.at(QStringLiteral("E")).meanReactionMs(), 900.0);

    const ReportFigures figures = reportFigures(alphabet, CharacterSetKind::Alphabet);
    // gtest evaluates the streamed message only when the check fails, so weakest[0] is read only
    // when the list is not empty.
    EXPECT_TRUE(figures.weakest.empty()) << "a steady character is called slow: " << figures.weakest[0].character.toStdString();
    QStringList fastest;
    for (const auto& f : figures.fastest)
        fastest << f.character;
    // Ordered by mean: D 780, B 800, C 820. E, with its single 900 ms answer, falls outside the
    // three fastest.
    EXPECT_EQ(fastest, (QStringList{QStringLiteral("D"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_FALSE(phrases::reportLines(figures).join(QString()).contains(QStringLiteral("0.0秒")));
}

TEST(Report, NamesAtMostFiveWeakAndThreeFastAndSaysWhenNothingIsRecorded)
{
    // An empty SetRecord gives just two lines: the nothing-recorded sentence for the set and the
    // keys.
    const ReportFigures none = reportFigures(SetRecord{}, CharacterSetKind::Kana);
    EXPECT_EQ(phrases::reportLines(none),
              (QStringList{QStringLiteral("かなの記録は、まだありません。"), phrases::kReportKeys}));

    PlayRecord record;
    // Seven characters missed once each, the last the worst; six right at growing times.
    std::vector<JudgedTurn> turns;
    // A to F are wrong once and right once (one miss in two); G is unanswered twice and right once
    // (two misses in three), so G comes first.
    for (const char* c : {"A", "B", "C", "D", "E", "F"})
        turns.push_back(wrong(c, "#"));
    turns.push_back(unanswered("G"));
    turns.push_back(unanswered("G"));
    for (const char* c : {"A", "B", "C", "D", "E", "F", "G"})
        turns.push_back(right(c, 500));
    int ms = 300;
    // ms grows before each push, so S is 310, R 320, P 330 and so on up to M at 360. Only the
    // three fastest are named, each said as 0.3 s.
    for (const char* c : {"S", "R", "P", "O", "N", "M"})
        turns.push_back(right(c, ms += 10));
    record.add(alphabetGame(turns));
    const ReportFigures figures = reportFigures(record.alphabet, CharacterSetKind::Alphabet);
    QStringList weakest, fastest;
    for (const auto& f : figures.weakest)
        weakest << f.character;
    for (const auto& f : figures.fastest)
        fastest << f.character;
    // G missed two of three; the rest one of two, in the set's order.
    EXPECT_EQ(weakest, (QStringList{QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                    QStringLiteral("D")}));
    EXPECT_EQ(fastest, (QStringList{QStringLiteral("S"), QStringLiteral("R"), QStringLiteral("P")}));
    const QStringList lines = phrases::reportLines(figures);
    EXPECT_EQ(lines.first(), QStringLiteral("苦手なのはＧ、Ａ、Ｂ、Ｃ、Ｄです。"));
    EXPECT_TRUE(lines.contains(QStringLiteral("速いのは、Ｓ0.3秒、Ｒ0.3秒、Ｐ0.3秒。"))) << lines.join(u'|').toStdString();
    // A kana prompt is said with a full stop, which some need to be read right; a kana named in a
    // list is quoted, which keeps "ヘ" from being read as a particle.
    record.add({CharacterSetKind::Kana, false, {unanswered("ﾍ"), right("ﾈ", 400), right("ﾈ", 400)}});
    const QStringList kanaLines = phrases::reportLines(reportFigures(record.kana, CharacterSetKind::Kana));
    ASSERT_GE(kanaLines.size(), 4);
    EXPECT_EQ(kanaLines[0], QStringLiteral("苦手なのは「ヘ」です。"));
    EXPECT_TRUE(kanaLines[2].startsWith(QStringLiteral("平和の ヘ。最近の1回で、正解は0回。"))) << kanaLines[2].toStdString();
    EXPECT_EQ(kanaLines[3], QStringLiteral("速いのは、「ね」0.4秒。"));
}

TEST(Report, ItsFirstSentenceIsWhatToPractiseAndTheFiguresFollow)
{
    const QSet<QString> ready = readySpeechPieces();
    const struct {
        const char* name;
        CharacterSetKind set;
        std::vector<JudgedTurn> turns;
        const char* first;
        // Cases with nothing recorded set heading to nullptr, and only then is the second line not
        // checked.
        const char* heading;  // the next line's start; nullptr: nothing recorded
        // fixed marks a first sentence that names no character, so it can and must be found whole
        // in the ready speech.
        bool fixed;           // the first sentence is in the ready speech
    } cases[] = {
        {"weak ones", CharacterSetKind::Alphabet, {wrong("Q", "w"), unanswered("Z"), right("A", 400)},
         "苦手なのはＱ、Ｚです。", "アルファベットの成績です。記録したゲームは、1回です。", false},
        {"weak kana", CharacterSetKind::Kana, {unanswered("ﾊ"), wrong("ﾞ", "ﾟ"), right("ｱ", 400)},
         "苦手なのは「ハ」、「濁点」です。", "かなの成績です。記録したゲームは、1回です。", false},
        {"none weak", CharacterSetKind::Alphabet, {right("A", 400), right("B", 420)}, "苦手な文字は、ありません。",
         "アルファベットの成績です。記録したゲームは、1回です。", true},
        {"nothing recorded", CharacterSetKind::Kana, {}, "かなの記録は、まだありません。", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayRecord record;
        // Every case records one normal game of its set, even the one with no turns; that set must
        // still report nothing recorded.
        record.add({c.set, false, c.turns});
        const QStringList lines = phrases::reportLines(reportFigures(record, c.set));
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], QString::fromUtf8(c.first));
        if (c.heading) {
            EXPECT_EQ(lines[1], QString::fromUtf8(c.heading));
            // The heading's first sentence names the set, with no number: it is ready too.
            EXPECT_TRUE(ready.contains(synthesisPieces(lines[1]).first())) << lines[1].toStdString();
        }
        if (c.fixed) {
            EXPECT_TRUE(ready.contains(lines[0])) << "not in the ready speech: " << lines[0].toStdString();
        }
        EXPECT_EQ(lines.last(), phrases::kReportKeys);
    }
    // The keys sentence and the recording-off sentence are fixed texts, so each of their pieces
    // must be ready as well.
    for (const QString& fixed : {phrases::kReportKeys, phrases::kRecordingOff})
        for (const QString& piece : synthesisPieces(fixed))
            EXPECT_TRUE(ready.contains(piece)) << piece.toStdString();
}

TEST(Report, TheRomajiSetNamesItsWeakestSyllablesWithTheSpellingTypedAndPracticeDrawsThemFirst)
{
    PlayRecord record;
    // し is wrong in both games with "sa", ん is unanswered once, か is always right, and きゃ is right
    // but slower.
    record.add(romajiGame({wrong("し", "sa"), right("か", 400), right("きゃ", 900), unanswered("ん")}));
    record.add(romajiGame({wrong("し", "sa"), right("か", 500), right("きゃ", 700)}));
    const ReportFigures figures = reportFigures(record, CharacterSetKind::Romaji);
    ASSERT_EQ(figures.weakest.size(), 2u);
    EXPECT_EQ(figures.weakest[0].character, QStringLiteral("し")) << "every turn of it wrong";
    EXPECT_EQ(figures.weakest[1].character, QStringLiteral("ん"));
    const QStringList lines = phrases::reportLines(figures);
    EXPECT_EQ(lines[0], QStringLiteral("苦手なのは「し」、「ん」です。"));
    EXPECT_EQ(lines[1], QStringLiteral("ローマ字の成績です。記録したゲームは、2回です。"));
    // The typed spelling "sa" is named letter by letter in the report sentence, as the expected
    // line shows.
    EXPECT_EQ(lines[2], QStringLiteral("しかの し。最近の2回で、正解は0回。よくまちがえて打つのは、エス、エー。"));
    // The romaji set is typed on the letters: its lessons are reported beside the alphabet's.
    ASSERT_EQ(figures.lessons.size(), 2u);
    EXPECT_EQ(figures.lessons[0].characters, CharacterSetKind::Romaji);
    EXPECT_EQ(figures.lessons[1].characters, CharacterSetKind::Alphabet);
    RandomSource random(3);
    // The list holds just the two weak syllables, in whatever order the seeded random source
    // gives.
    const QStringList first = practiceCharacters(record.romaji, CharacterSetKind::Romaji, random);
    EXPECT_EQ(QSet<QString>(first.begin(), first.end()), (QSet<QString>{QStringLiteral("し"), QStringLiteral("ん")}));
    EXPECT_TRUE(record.alphabet.empty() && record.kana.empty()) << "the other sets are left alone";
}

TEST(Report, NamesTheLessonReachedInEachSetTheReportedOneFirst)
{
    // The kana lesson count is taken from the lessons themselves, so the all-passed case holds
    // however many kana lessons exist.
    const int allKana = static_cast<int>(lessonsOf(CharacterSetKind::Kana).size());
    const struct {
        const char* name;
        CharacterSetKind set;
        int alphabetPassed;
        int kanaPassed;
        bool played;
        const char* said;
    } cases[] = {
        {"none passed", CharacterSetKind::Alphabet, 0, 0, true, "アルファベットはレッスン1、かなはレッスン1です。"},
        {"some passed", CharacterSetKind::Alphabet, 3, 1, true, "アルファベットはレッスン4、かなはレッスン2です。"},
        {"all kana passed", CharacterSetKind::Kana, 5, allKana, true, "かなはすべて合格、アルファベットはレッスン6です。"},
        {"nothing played", CharacterSetKind::Kana, 2, 0, false, "かなはレッスン1、アルファベットはレッスン3です。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayRecord record;
        if (c.played)
            record.add({c.set, false, {wrong(c.set == CharacterSetKind::Kana ? "ｱ" : "A", "#")}});
        record.alphabet.lessonsPassed = c.alphabetPassed;
        record.kana.lessonsPassed = c.kanaPassed;
        const QStringList lines = phrases::reportLines(reportFigures(record, c.set));
        ASSERT_GE(lines.size(), 3);
        // Said after the figures, just before the keys.
        EXPECT_EQ(lines[lines.size() - 2], QString::fromUtf8(c.said)) << lines.join(u'|').toStdString();
        EXPECT_EQ(lines.last(), phrases::kReportKeys);
    }
}

TEST(Report, ItsOwnSentencesCarryNoSpacesThatOnlyStretchThem)
{
    // Every kind of sentence of the report of either set: weak characters with a mean and a key
    // pressed instead, fast ones, the progress and the lessons. Only the prompts it quotes keep their
    // spaces, which the synthesizer needs to read them right.
    for (const CharacterSetKind set : {CharacterSetKind::Alphabet, CharacterSetKind::Kana}) {
        const bool kana = set == CharacterSetKind::Kana;
        PlayRecord record;
        for (int game = 0; game < 10; ++game) {
            // Ten games with the weak character wrong once and right at 900 ms, plus three
            // steadily fast ones, produce every kind of sentence the report can make.
            record.add({set, false,
                        {wrong(kana ? "ﾍ" : "Q", kana ? "ﾎ" : "w"), right(kana ? "ﾍ" : "Q", 900),
                         right(kana ? "ｱ" : "A", 400), right(kana ? "ｲ" : "B", 420), right(kana ? "ｳ" : "C", 440)}});
        }
        record.of(set).lessonsPassed = 2;
        const QStringList lines = phrases::reportLines(reportFigures(record, set));
        // Seven lines are expected, so a missing kind of sentence fails here instead of passing
        // the space check unnoticed.
        ASSERT_EQ(lines.size(), 7) << lines.join(u'|').toStdString();
        QString own = lines.join(u'\n');
        const CharacterSet& characters = characterSet(set);
        // Characters are numbered from 1 to size; each quoted prompt is removed so that only the
        // report's own wording is checked for spaces.
        for (int i = 1; i <= characters.size; ++i)
            own.remove(phrases::promptOf(characters.character(i), set));
        EXPECT_FALSE(own.contains(u' ')) << own.toStdString();
    }
    for (const QString& own : {phrases::nothingRecorded(CharacterSetKind::Alphabet), phrases::kReportKeys,
                               phrases::kRecordingOff, phrases::kNewerRecord,
                               QString(phrases::kClearRecordQuestion).remove(phrases::kLessonsStay),
                               phrases::kRecordCleared, phrases::kRecordClearCancelled, phrases::kRecordClearFailed})
        EXPECT_FALSE(own.contains(u' ')) << own.toStdString();
}

// --- The record and its file --------------------------------------------------------------------------

TEST(PlayRecordFormat, ReadsBackWhatItWritesAndKeepsOnlyTheRecentTurns)
{
    PlayRecord record;
    // 30 games of each set: B's wrong key alternates between v and n, D is always answered during
    // the prompt, and every third kana game is practice.
    for (int game = 0; game < 30; ++game) {
        record.add(alphabetGame({right("A", 100 + game), wrong("B", game % 2 ? "v" : "n"), unanswered("C"),
                                 {QStringLiteral("D"), TurnOutcome::Right, {}, 0, true}}));
        record.add({CharacterSetKind::Kana, game % 3 == 0, {right("ｱ", 900), wrong("ﾞ", "ﾟ")}});
    }
    // All kana lessons are marked passed, the largest value a file may hold, to show the upper
    // bound reads back.
    record.kana.lessonsPassed = static_cast<int>(lessonsOf(CharacterSetKind::Kana).size());
    const std::optional<PlayRecord> read = parsePlayRecord(formatPlayRecord(record));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, record);
    const CharacterRecord& a = read->alphabet.characters.at(QStringLiteral("A"));
    EXPECT_EQ(a.drawn, 30);
    // Thirty right answers leave only ten letters in recent; recentRight keeps twenty times.
    EXPECT_EQ(a.recent, QStringLiteral("RRRRRRRRRR"));
    ASSERT_EQ(a.recentRight.size(), 20u);
    EXPECT_EQ(a.recentRight.front().ms, 110);  // the last twenty of 100..129
    // v and n were each pressed 15 times; with that tie the test expects n before v.
    EXPECT_EQ(read->alphabet.characters.at(QStringLiteral("B")).mostPressedInstead(3),
              (QStringList{QStringLiteral("n"), QStringLiteral("v")}));
    EXPECT_TRUE(read->alphabet.characters.at(QStringLiteral("D")).recentRight.back().duringPrompt);
    // One line per character: a person can read it.
    EXPECT_TRUE(formatPlayRecord(record).contains("\n      \"A\": {"));
}

TEST(PlayRecordFormat, BytesThisGameWouldNotHaveWrittenAreDamaged)
{
    PlayRecord record;
    record.add(alphabetGame({right("A", 400), wrong("B", "v")}));
    record.add(romajiGame({wrong("し", "sa")}));
    const QByteArray good = formatPlayRecord(record);
    ASSERT_TRUE(parsePlayRecord(good));
    // Each damaged case starts from the good bytes and changes one thing, so every failure to
    // parse is caused by that one change.
    const auto replaced = [&good](const char* from, const char* to) { return QByteArray(good).replace(from, to); };
    // The same record as the earlier versions wrote it, without the romaji set.
    const QByteArray withoutRomaji = good.left(good.indexOf(",\n  \"romaji\"")) + "\n}\n";
    // A version 2 file without romaji must parse, so the version and romaji cases below fail only
    // because the version and the sets do not match.
    ASSERT_TRUE(parsePlayRecord(QByteArray(withoutRomaji).replace("\"version\": 3", "\"version\": 2")));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "scores"},
        {"cut short", good.left(good.size() / 2)},
        {"an array", "[]"},
        {"another version", replaced("\"version\": 3", "\"version\": 4")},
        {"no version", replaced("\"version\": 3,", "")},
        {"a key of its own", replaced("\"version\": 3", "\"version\": 3, \"extra\": 0")},
        {"lessons in a version-1 file",
         QByteArray(withoutRomaji).replace("\"version\": 3", "\"version\": 1").replace("\"games\": 1,", "\"games\": 1, \"lessonsPassed\": 1,")},
        {"more lessons passed than the set has", replaced("\"games\": 1,", "\"games\": 1, \"lessonsPassed\": 14,")},
        {"a character of no set", replaced("\"A\":", "\"a\":")},
        {"a negative count", replaced("\"drawn\":1", "\"drawn\":-1")},
        {"a fraction", replaced("\"drawn\":1", "\"drawn\":1.5")},
        {"a count beyond any player's",
         replaced("\"drawn\":1,", "\"drawn\":2000000001,").replace("\"right\":1,", "\"right\":2000000001,")},
        {"counts that do not add up", replaced("\"right\":1", "\"right\":2")},
        {"an outcome letter of no kind", replaced("\"recent\":\"R\"", "\"recent\":\"X\"")},
        {"more recent turns than turns", replaced("\"recent\":\"R\"", "\"recent\":\"RR\"")},
        {"a time beyond any wait", replaced("[400]", "[4000000]")},
        {"a key of two characters", replaced("{\"v\":1}", "{\"vv\":1}")},
        {"romaji in a version-2 file", replaced("\"version\": 3", "\"version\": 2")},
        {"no romaji in a version-3 file", withoutRomaji},
        {"a syllable of no set", replaced("\"し\":", "\"し゜\":")},
        {"a spelling longer than a wrong answer can be", replaced("{\"sa\":1}", "{\"shia\":1}")},
        {"a spelling of no key", replaced("{\"sa\":1}", "{\"s a\":1}")},
        {"a mark on a real time", replaced("\"recentRightMs\":[400]", "\"recentRightMs\":[400],\"recentRightDuringPrompt\":[0]")},
        {"a game mean of text", replaced("\"meanMs\":400", "\"meanMs\":\"fast\"")},
    };
    for (const auto& c : cases) {
        // A pattern that no longer matches the good bytes would leave a case testing nothing; this
        // check names such a case.
        EXPECT_NE(c.bytes, good) << c.name << ": the case changes nothing";
        EXPECT_FALSE(parsePlayRecord(c.bytes)) << c.name;
    }
}

TEST(PlayRecordFormat, ReadsWhateverTheGameWritesUpToItsBounds)
{
    constexpr int most = PlayRecord::kMostCount;
    constexpr int longest = PlayRecord::kLongestReactionMs;
    // A character and a set whose counts have reached their bound.
    PlayRecord full;
    full.alphabet.games = most;
    CharacterRecord& a = full.alphabet.characters[QStringLiteral("A")];
    a.drawn = most;
    a.right = most - 2;
    a.wrong = 2;
    a.pressedInstead[QStringLiteral("s")] = 2;
    a.recent = QStringLiteral("RRRRRRRRWW");
    // The full record is kept consistent: drawn equals right plus wrong, the two wrong answers
    // match the two s presses, and recent and recentRight are at their lengths of ten and twenty.
    a.recentRight.assign(20, {400, false});
    ASSERT_TRUE(parsePlayRecord(formatPlayRecord(full)));
    const struct {
        const char* name;
        bool fromFull;  // added to the full record, else to an empty one
        PlayedGame game;
        int keptMs;  // the time kept of the game's first turn
    } cases[] = {
        {"a key after a wait stopped for an hour", false, alphabetGame({right("A", 3600 * 1000)}), longest},
        {"a key just within the bound", false, alphabetGame({right("A", longest)}), longest},
        {"the longest time there is", false, alphabetGame({right("A", std::numeric_limits<int>::max())}), longest},
        {"counts at their bound", true, alphabetGame({right("A", 300), wrong("A", "s"), right("B", 500)}), 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayRecord record = c.fromFull ? full : PlayRecord{};
        record.add(c.game);
        const std::optional<PlayRecord> read = parsePlayRecord(formatPlayRecord(record));
        ASSERT_TRUE(read) << "the record the game wrote is judged damaged";
        EXPECT_EQ(*read, record);
        EXPECT_EQ(read->alphabet.characters.at(QStringLiteral("A")).recentRight.back().ms, c.keptMs);
        EXPECT_LE(read->alphabet.characters.at(QStringLiteral("A")).drawn, most);
        EXPECT_LE(read->alphabet.games, most);
        ASSERT_TRUE(read->alphabet.recentGames.back().meanReactionMs);
        EXPECT_LE(*read->alphabet.recentGames.back().meanReactionMs, longest);
    }
}

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The nested folders do not exist at first; the first keeper's write must create them.
    QString path() const { return dir.filePath(QStringLiteral("data/onsei-mogura/record.json")); }
    QTemporaryDir dir;
};

TEST_F(RecordFileTest, TwoCopiesOfTheGameKeepBothRecords)
{
    RecordKeeper first(RecordFile(path()), true);
    RecordKeeper second(RecordFile(path()), true);
    first.addGame(alphabetGame({right("A", 400)}));
    // The second copy read the file before the first one wrote; each write re-reads it.
    const PlayRecord seenBySecond = second.read();
    second.addGame(alphabetGame({wrong("A", "s")}));
    first.addGame(alphabetGame({unanswered("A")}));
    const CharacterRecord a = RecordFile(path()).load().record.alphabet.characters.at(QStringLiteral("A"));
    // One game from each write, in the order written: right, wrong, unanswered.
    EXPECT_EQ(a.recent, QStringLiteral("RWU"));
    EXPECT_EQ(RecordFile(path()).load().record.alphabet.games, 3);
    EXPECT_EQ(seenBySecond.alphabet.games, 1);
}

TEST_F(RecordFileTest, ADamagedFileIsKeptAsideBeforeItIsReplaced)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // A truncated version 1 file is written directly, so the folders are made first.
    writeAll(path(), "{\"version\": 1, \"alphabet\": ");
    RecordKeeper keeper(RecordFile(path()), true);
    EXPECT_TRUE(RecordFile(path()).load().damaged);
    QSignalSpy written(&keeper, &RecordKeeper::written);
    keeper.addGame(alphabetGame({right("A", 400)}));
    ASSERT_EQ(written.size(), 1);
    // The written signal carries success, then the file error, then the path where the damaged
    // copy was kept.
    EXPECT_TRUE(written[0][0].toBool());
    EXPECT_EQ(written[0][2].toString(), path() + QStringLiteral(".damaged"));
    EXPECT_EQ(readAll(path() + QStringLiteral(".damaged")), "{\"version\": 1, \"alphabet\": ");
    const RecordFile::Loaded now = RecordFile(path()).load();
    EXPECT_FALSE(now.damaged);
    EXPECT_EQ(now.record.alphabet.games, 1);
}

TEST_F(RecordFileTest, ANewerVersionsRecordIsLeftAsItIs)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool newer;
    } cases[] = {
        {"a newer layout", "{\"version\": 4, \"lessons\": {\"A\": 3}}\n", true},
        {"a newer one cut short", "{\n  \"version\": 17,\n  \"alphabet\": {\"ga", true},
        {"this version's cut short", "{\n  \"version\": 1,\n  \"alphabet\": {\"ga", false},
        {"an older version", "{\"version\": 0}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty directory, so no damaged copy or lock from an earlier
        // case can affect the file listing below.
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        writeAll(path(), c.bytes);
        const RecordFile::Loaded loaded = RecordFile(path()).load();
        EXPECT_EQ(loaded.newer, c.newer);
        EXPECT_EQ(loaded.damaged, !c.newer);
        EXPECT_EQ(loaded.record, PlayRecord{});

        RecordKeeper keeper(RecordFile(path()), true);
        QSignalSpy written(&keeper, &RecordKeeper::written);
        keeper.addGame(alphabetGame({right("A", 400)}));
        ASSERT_EQ(written.size(), 1);
        // For a newer file the write reports failure and the keeper remembers it left the file
        // alone, so clear() is refused too.
        EXPECT_EQ(written[0][0].toBool(), !c.newer);
        EXPECT_EQ(keeper.file().leftNewerAlone(), c.newer);
        if (!c.newer)
            continue;
        EXPECT_EQ(readAll(path()), c.bytes) << "a newer record was replaced";
        EXPECT_FALSE(keeper.clear());
        EXPECT_EQ(readAll(path()), c.bytes) << "a newer record was cleared";
        // Hidden files are listed as well, so a leftover lock or damaged copy would show up.
        EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("record.json")})
            << "no damaged copy is kept of it, and no lock stays";
    }
}

TEST_F(RecordFileTest, AWriteThatFailsLeavesTheOldFileWholeAndSaysWhy)
{
    RecordKeeper keeper(RecordFile(path()), true);
    keeper.addGame(alphabetGame({right("A", 400)}));
    const QByteArray before = readAll(path());
    // Nothing can be written beside the file: its lock cannot be made.
    ASSERT_TRUE(QDir().mkpath(path() + QStringLiteral(".lock")));
    QSignalSpy written(&keeper, &RecordKeeper::written);
    keeper.addGame(alphabetGame({right("B", 400)}));
    ASSERT_EQ(written.size(), 1);
    EXPECT_FALSE(written[0][0].toBool());
    const auto failure = written[0][1].value<filecare::FileError>();
    EXPECT_TRUE(failure.failed());
    // The error text names the lock, which tells the player where the write failed.
    EXPECT_TRUE(failure.text.contains(QStringLiteral(".lock"))) << failure.text.toStdString();
    EXPECT_EQ(readAll(path()), before);
    EXPECT_FALSE(keeper.clear());
    EXPECT_EQ(readAll(path()), before);
}

TEST_F(RecordFileTest, VersionOneAndTwoFilesAreReadAndWrittenAsVersionThreeWithEveryFigureKept)
{
    PlayRecord record;
    record.add(alphabetGame({right("A", 400), wrong("B", "v"), unanswered("C")}));
    record.add(alphabetGame({right("A", 700), right("B", 900)}));
    record.add({CharacterSetKind::Kana, true, {right("ｱ", 800), wrong("ｲ", "ｳ")}});
    const QByteArray current = formatPlayRecord(record);
    ASSERT_TRUE(current.startsWith("{\n  \"version\": 3,\n"));
    // What the earlier versions wrote: the same sets, without the romaji set.
    const QByteArray withoutRomaji = current.left(current.indexOf(",\n  \"romaji\"")) + "\n}\n";
    // Both older versions hold the same figures as version 3 without romaji, so each must load
    // equal to the record built above.
    for (const char* version : {"1", "2"}) {
        SCOPED_TRACE(version);
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        writeAll(path(), QByteArray(withoutRomaji).replace("\"version\": 3", QByteArray("\"version\": ") + version));
        const RecordFile::Loaded loaded = RecordFile(path()).load();
        EXPECT_FALSE(loaded.damaged);
        EXPECT_EQ(loaded.record, record);

        RecordKeeper keeper(RecordFile(path()), true);
        // Passing kana lesson 0 makes lessonsPassed 1 and forces a write, which must come out as
        // version 3 with every other figure kept.
        keeper.passLesson(CharacterSetKind::Kana, 0);
        PlayRecord passed = record;
        passed.kana.lessonsPassed = 1;
        EXPECT_TRUE(readAll(path()).startsWith("{\n  \"version\": 3,\n"));
        EXPECT_EQ(RecordFile(path()).load().record, passed);
        EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("record.json")})
            << "no damaged copy is made of it";
    }
}

TEST_F(RecordFileTest, LessonsPassedOutliveTheProgramRecordingOffAndClearingTheRecord)
{
    {
        RecordKeeper off(RecordFile(path()), false);
        off.addGame(alphabetGame({right("A", 400)}));
        // Passing lessons 0 and 1 gives 2 passed. Lessons are written even while recording is off;
        // the game is not.
        off.passLesson(CharacterSetKind::Alphabet, 0);
        off.passLesson(CharacterSetKind::Alphabet, 1);
        EXPECT_EQ(off.read().alphabet.games, 0) << "the game was not recorded";
    }
    RecordKeeper keeper(RecordFile(path()), true);
    EXPECT_EQ(keeper.lessonsPassed(CharacterSetKind::Alphabet), 2);
    EXPECT_EQ(keeper.lessonsPassed(CharacterSetKind::Kana), 0);
    // Passing lesson 0 again leaves the count at 2; the count never goes down.
    keeper.passLesson(CharacterSetKind::Alphabet, 0);
    EXPECT_EQ(keeper.lessonsPassed(CharacterSetKind::Alphabet), 2) << "an earlier lesson passed again takes nothing back";
    keeper.addGame(alphabetGame({right("A", 400)}));
    EXPECT_TRUE(keeper.clear());
    EXPECT_EQ(keeper.lessonsPassed(CharacterSetKind::Alphabet), 2) << "the question says they stay";
    PlayRecord onlyLessons;
    onlyLessons.alphabet.lessonsPassed = 2;
    EXPECT_EQ(keeper.read(), onlyLessons) << "everything else is gone";
}

TEST_F(RecordFileTest, ClearingEmptiesTheRecord)
{
    RecordKeeper keeper(RecordFile(path()), true);
    keeper.addGame(alphabetGame({right("A", 400)}));
    EXPECT_TRUE(keeper.clear());
    // After clear() with no lessons passed, the record equals an empty one, and the file written
    // reads back as whole.
    EXPECT_EQ(keeper.read(), PlayRecord{});
    EXPECT_FALSE(RecordFile(path()).load().damaged);
}

TEST(PlayRecordSize, StaysUnderItsBoundAfterTenThousandGames)
{
    // Every character of both sets, each missed by many different keys: the largest a record gets.
    PlayRecord record;
    RandomSource random(7);
    for (int game = 0; game < 10000; ++game) {
        // Odd games are kana and even games alphabet, 5000 each; every fifth game is practice.
        const bool kana = game % 2 == 1;
        const CharacterSet& set = kana ? kanaSet() : alphabetSet();
        PlayedGame played{kana ? CharacterSetKind::Kana : CharacterSetKind::Alphabet, game % 5 == 0, {}};
        for (int turn = 0; turn < 10; ++turn) {
            const QString character = set.character(1 + static_cast<int>(random.nextUniform() * set.size));
            const int kind = static_cast<int>(random.nextUniform() * 3);
            // Wrong keys are drawn from codes 0x21 up to 0x7E, so each character collects many
            // different pressed keys, the largest pressedInstead maps a record can get.
            const QString pressed = characterOfCode(0x21 + static_cast<int>(random.nextUniform() * 0x5E));
            played.turns.push_back({character, kind == 0 ? TurnOutcome::Right : kind == 1 ? TurnOutcome::Wrong : TurnOutcome::Unanswered,
                                    kind == 1 ? pressed : QString(), kind == 0 ? 10000 + game : 0, false});
        }
        record.add(played);
    }
    const QByteArray bytes = formatPlayRecord(record);
    EXPECT_LT(bytes.size(), 300 * 1024);
    // Only the last 200 games are kept per set even though 5000 alphabet games were played, while
    // the game counts still total 10000.
    EXPECT_EQ(record.alphabet.recentGames.size(), 200u);
    EXPECT_EQ(record.alphabet.games + record.kana.games, 10000);
    EXPECT_EQ(parsePlayRecord(bytes), record);
}

} // namespace
