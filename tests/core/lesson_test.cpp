// The lessons on virtual time: the places and ways said, the lesson plans, the introduction of new keys
// with a scripted beginner, and the drill with its pass rule.
#include "core/SessionFixture.h"

#include "core/lessons/ExploredKeys.h"
#include "core/lessons/KeyIntroduction.h"
#include "core/lessons/KeyPhrases.h"
#include "core/lessons/Lessons.h"
#include "core/texts/ReadySpeech.h"
#include "speech/SpeechText.h"

#include <QRegularExpression>
#include <QSet>

using namespace mogura;
using namespace Qt::Literals::StringLiterals;
using namespace mogura::testing;

namespace {

const CharacterSetKind kAlphabet = CharacterSetKind::Alphabet;
const CharacterSetKind kKana = CharacterSetKind::Kana;

// Fails the current test if the character has no key, but still returns a default Key so the test
// can go on.
Key keyFor(CharacterSetKind set, const QString& character)
{
    const auto key = keyOf(set, character);
    EXPECT_TRUE(key) << character.toStdString();
    return key.value_or(Key{});
}

// Reverse lookup over the set's keys; returns an empty string when no character of the set is on
// that key.
QString characterOn(CharacterSetKind set, const Key& key)
{
    for (const auto& [character, place] : keysOf(set))
        if (place == key)
            return character;
    return {};
}

// Where these sentences lead a finger on a real keyboard is checked for every key and pair in
// key_directions_test.cpp; here, how they are worded.
TEST(KeyPlaces, EachKeyIsSaidByItsFingerItsRowAndWhichOfTheFingersColumns)
{
    // The column part is either empty for the finger's own column, "内側" for an index finger's
    // inner column, or a count of keys to the right for the right little finger's extra columns.
    const struct {
        CharacterSetKind set;
        const char* character;
        const char* said;
    } cases[] = {
        {kAlphabet, "F", "左手 人差し指の、ホームの段です。"},
        {kAlphabet, "G", "左手 人差し指の、ホームの段の 内側です。"},
        {kAlphabet, "C", "左手 中指の、下の段です。"},
        {kAlphabet, "B", "左手 人差し指の、下の段の 内側です。"},
        {kAlphabet, "Q", "左手 小指の、上の段です。"},
        {kAlphabet, "P", "右手 小指の、上の段です。"},
        {kAlphabet, "Y", "右手 人差し指の、上の段の 内側です。"},
        {kKana, "ﾛ", "右手 小指の、下の段の 一つ 右です。"},
        {kKana, "ｳ", "左手 人差し指の、数字の段です。"},
        {kKana, "ｰ", "右手 小指の、数字の段の 三つ 右です。"},
        {kKana, "ﾑ", "右手 小指の、ホームの段の 二つ 右です。"},
    };
    for (const auto& c : cases) {
        const QString character = QString::fromUtf8(c.character);
        EXPECT_EQ(phrases::placeSentence(keyFor(c.set, character)), QString::fromUtf8(c.said)) << c.character;
    }
    // characterPlace puts the character's spoken name in front of the place sentence.
    EXPECT_EQ(phrases::characterPlace(kKana, QStringLiteral("ﾊ")),
              QStringLiteral("葉書の ハ。左手 人差し指の、ホームの段です。"));
}

TEST(KeyPlaces, OnTheSameFingerTheWayGoesAlongItsColumnOtherwiseItIsTheWantedKeysPlace)
{
    // The same key says "そこです。". On the same finger the way counts rows up or down its column,
    // adding inner or outer for an index finger. On any other finger the way is the wanted key's
    // full place.
    const struct {
        CharacterSetKind set;
        const char* from;
        const char* to;
        const char* said;
    } cases[] = {
        {kAlphabet, "F", "F", "そこです。"},
        {kAlphabet, "F", "R", "同じ 指で、一つ 上です。"},
        {kAlphabet, "E", "C", "同じ 指で、二つ 下です。"},
        {kAlphabet, "F", "T", "同じ 指で、一つ 上の 内側です。"},
        {kAlphabet, "T", "V", "同じ 指で、二つ 下の 外側です。"},
        {kAlphabet, "G", "F", "同じ 指で、同じ 段の 外側です。"},
        {kAlphabet, "D", "V", "左手 人差し指の、下の段です。"},
        {kAlphabet, "F", "J", "右手 人差し指の、ホームの段です。"},
        {kAlphabet, "U", "Y", "同じ 指で、同じ 段の 内側です。"},
        {kKana, "ﾊ", "ｳ", "同じ 指で、二つ 上です。"},
        {kKana, "ﾂ", "ﾇ", "同じ 指で、三つ 上です。"},
        {kKana, "ﾚ", "ﾑ", "右手 小指の、ホームの段の 二つ 右です。"},
        {kKana, "ﾛ", "ﾎ", "同じ 指で、三つ 上です。"},
        {kKana, "ﾛ", "ｰ", "右手 小指の、数字の段の 三つ 右です。"},
        {kKana, "ﾛ", "ﾁ", "左手 小指の、ホームの段です。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(phrases::wayBetween(keyFor(c.set, QString::fromUtf8(c.from)), keyFor(c.set, QString::fromUtf8(c.to))),
                  QString::fromUtf8(c.said))
            << c.from << " to " << c.to;
    }
}

TEST(KeyPlaces, ExploredKeysAreNamedAndPlacedAndALetterWhileKanaIsPlayedSaysKanaInputIsOff)
{
    // The arguments are the typed code and the wanted character. A code with no key in the set,
    // such as 0xCA while the Alphabet set is played, answers with the wanted key's place.
    EXPECT_EQ(phrases::wayToCharacter(kAlphabet, 'd', QStringLiteral("F")), QStringLiteral("左手 人差し指の、ホームの段です。"));
    EXPECT_EQ(phrases::wayToCharacter(kAlphabet, 'g', QStringLiteral("F")), QStringLiteral("同じ 指で、同じ 段の 外側です。"));
    EXPECT_EQ(phrases::wayToCharacter(kAlphabet, ';', QStringLiteral("P")), QStringLiteral("同じ 指で、一つ 上です。"));
    EXPECT_EQ(phrases::wayToCharacter(kAlphabet, 0xCA, QStringLiteral("F")), phrases::placeSentence(keyFor(kAlphabet, "F")));
    // While the Kana set is played, a letter or ';' means kana input is off, so no way is given.
    EXPECT_EQ(phrases::wayToCharacter(kKana, 'f', QStringLiteral("ﾊ")), phrases::kKanaInputOff);
    EXPECT_EQ(phrases::wayToCharacter(kKana, ';', QStringLiteral("ﾚ")), phrases::kKanaInputOff);
    const struct {
        CharacterSetKind set;
        int code;
        const char* said;
    } explored[] = {
        {kKana, 'f', "かなキー入力モードが オフです。"},
        {kKana, '1', "かなキー入力モードが オフです。"},
        {kAlphabet, 'j', "ジャパン Ｊ。右手 人差し指の、ホームの段です。"},
        {kAlphabet, 13, "エンター キーです。"},
        {kAlphabet, 8, "バックスペース キーです。"},
        {kAlphabet, ';', "セミコロン。右手 小指の、ホームの段です。"},
        {kAlphabet, ':', "コロン。右手 小指の、ホームの段の 一つ 右です。"},
        {kAlphabet, ',', "カンマ。右手 中指の、下の段です。"},
        {kAlphabet, '.', "ピリオド。右手 薬指の、下の段です。"},
        {kAlphabet, '1', "1。左手 小指の、数字の段です。"},
        {kAlphabet, '\\', "ゲームには 出ない キーです。"},
        {kAlphabet, 0xCA, "ハ。ゲームには 出ない キーです。"},
    };
    // Only the ending is compared with the expected sentence.
    for (const auto& c : explored)
        EXPECT_TRUE(phrases::exploredKey(c.set, c.code).endsWith(QString::fromUtf8(c.said))) << c.code;
    EXPECT_EQ(phrases::namedKeySentence(phrases::NamedKey::Eisu), QStringLiteral("英数 キーです。"));
    EXPECT_EQ(phrases::namedKeySentence(phrases::NamedKey::Other), QStringLiteral("名前の ない キーです。"));
    EXPECT_EQ(phrases::functionKeySentence(12), QStringLiteral("Ｆ１２ キーです。"));
}

TEST(KeyPlaces, EverySentenceOfPlacesWaysAndLessonsIsReadySpeechAndShort)
{
    // The pieces of the fixed phrases form the stock of ready speech. Every place, way,
    // explored-key, lesson-title and new-keys sentence must split only into pieces from that
    // stock.
    QSet<QString> ready;
    for (const QString& text : phrases::fixedPhrasesInOrderOfUse())
        for (const QString& piece : synthesisPieces(text))
            ready.insert(piece);
    QStringList places;
    QStringList lessons;
    for (const CharacterSetKind set : {kAlphabet, kKana}) {
        for (const auto& [to, toKey] : keysOf(set)) {
            places << phrases::characterPlace(set, to);
            // Each of the 256 codes is tried against every wanted character, but only the codes
            // that are on a key of the set, plus Enter (13) and Backspace (8).
            for (int code = 0; code < 0x100; ++code)
                if (keyOfCode(set, code) || code == 13 || code == 8)
                    places << phrases::wayToCharacter(set, code, to) << phrases::exploredKey(set, code);
        }
        for (size_t lesson = 0; lesson < lessonsOf(set).size(); ++lesson)
            lessons << phrases::lessonTitle(static_cast<int>(lesson) + 1)
                    << phrases::newKeysSentence(set, lessonsOf(set)[lesson]);
    }
    for (const QString& text : places + lessons)
        for (const QString& piece : synthesisPieces(text))
            EXPECT_TRUE(ready.contains(piece)) << piece.toStdString();
    // A place or a way is said in about three seconds at the normal speed: some eight morae a second.
    for (const QString& text : places)
        for (const QString& piece : synthesisPieces(text))
            EXPECT_LE(piece.size(), 24) << piece.toStdString();
}

TEST(LessonPlans, EachSetsLessonsBringInEveryCharacterOnceStartingWithTheIndexFingersHomeKeys)
{
    const struct {
        CharacterSetKind set;
        QStringList first;
    } cases[] = {{kAlphabet, {QStringLiteral("F"), QStringLiteral("J")}},
                 {kKana, {QStringLiteral("ﾊ"), QStringLiteral("ﾏ")}}};
    // Each lesson brings in one to three characters. Comparing the sorted concatenation of all
    // lessons with the sorted set proves that every character comes once and none is missing.
    for (const auto& c : cases) {
        const std::vector<QStringList>& lessons = lessonsOf(c.set);
        ASSERT_FALSE(lessons.empty());
        EXPECT_EQ(lessons.front(), c.first);
        QStringList all;
        for (const QStringList& lesson : lessons) {
            EXPECT_GE(lesson.size(), 1);
            EXPECT_LE(lesson.size(), 3);
            all << lesson;
        }
        QStringList set;
        for (int index = 1; index <= characterSet(c.set).size; ++index)
            set << characterSet(c.set).character(index);
        all.sort();
        set.sort();
        EXPECT_EQ(all, set) << "every character once";
    }
}

TEST(LessonPlans, RomajiLessonsGoRowByRowEverySyllableOnceAndBringInEachLetterKeyOnce)
{
    // Lessons are indexed from 0 here, so lessons[4] is the fifth row and keysIntroducedBy takes
    // the same 0-based index.
    const std::vector<QStringList>& lessons = lessonsOf(CharacterSetKind::Romaji);
    ASSERT_FALSE(lessons.empty());
    EXPECT_EQ(lessons.front(), (QStringList{u"あ"_s, u"い"_s, u"う"_s, u"え"_s, u"お"_s}));
    EXPECT_TRUE(lessons[4].contains(u"ん"_s)) << "な行 with ん";
    EXPECT_EQ(lessons[9], (QStringList{u"わ"_s, u"を"_s}));
    QStringList all;
    QStringList keys;
    for (int lesson = 0; lesson < static_cast<int>(lessons.size()); ++lesson) {
        all << lessons[static_cast<size_t>(lesson)];
        keys << keysIntroducedBy(CharacterSetKind::Romaji, lesson);
    }
    QStringList set = drawnItemsOf(CharacterSetKind::Romaji);
    all.sort();
    set.sort();
    EXPECT_EQ(all, set) << "every syllable once";
    // The vowels' keys first, each key of a taught spelling once, and every letter the spellings use.
    EXPECT_EQ(keysIntroducedBy(CharacterSetKind::Romaji, 0), (QStringList{u"A"_s, u"I"_s, u"U"_s, u"E"_s, u"O"_s}));
    EXPECT_EQ(keysIntroducedBy(CharacterSetKind::Romaji, 2), (QStringList{u"S"_s, u"H"_s})) << "さ行: sa, shi";
    // The set of keys is as large as the list, so no lesson brings in a key a second time.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    QStringList used;
    for (const Syllable& syllable : syllables())
        for (const QChar letter : syllable.hepburn)
            used << QString(letter.toUpper());
    used.removeDuplicates();
    // The keys brought in are exactly the uppercased letters that appear in the syllables' hepburn
    // spellings.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(used.begin(), used.end()));
}

TEST(LessonPlans, ADrillIsHalfNewKeysAndHalfEarlierOnesInRunsOfAtMostTwoAndNotForetoldByItsStart)
{
    RandomSource random(7);
    random.reseedFromClock(0);
    int twiceInARow = 0;
    QSet<QString> firstLessonDrills;
    // Each lesson of both sets is drawn 20 times from the one random source.
    for (const CharacterSetKind set : {kAlphabet, kKana}) {
        const std::vector<QStringList>& lessons = lessonsOf(set);
        for (int lesson = 0; lesson < static_cast<int>(lessons.size()); ++lesson) {
            for (int draw = 0; draw < 20; ++draw) {
                const QStringList turns = drillCharacters(set, lesson, random);
                ASSERT_EQ(turns.size(), LessonRules::kDrillTurns) << lesson;
                int fresh = 0;
                if (lesson == 0)
                    firstLessonDrills.insert(turns.join(u' '));
                for (int i = 0; i < turns.size(); ++i) {
                    if (i > 0)
                        twiceInARow += turns[i] == turns[i - 1];
                    // A key may come twice in a row, but three equal turns in a row fail the test.
                    if (i > 1) {
                        EXPECT_FALSE(turns[i] == turns[i - 1] && turns[i] == turns[i - 2])
                            << "lesson " << lesson << ": " << turns.join(u' ').toStdString();
                    }
                    // A turn that is not one of the lesson's own characters must come from an
                    // earlier lesson.
                    if (lessons[lesson].contains(turns[i])) {
                        ++fresh;
                    } else {
                        bool earlier = false;
                        for (int before = 0; before < lesson; ++before)
                            earlier = earlier || lessons[before].contains(turns[i]);
                        EXPECT_TRUE(earlier) << turns[i].toStdString();
                    }
                }
                // The first lesson has no earlier keys, so all ten turns are its own; every later
                // lesson has five of its own.
                EXPECT_EQ(fresh, lesson == 0 ? 10 : 5) << "lesson " << lesson;
            }
        }
    }
    EXPECT_GT(twiceInARow, 0) << "a key may come twice in a row";
    // The first lesson's two keys, five times each: far more orders than the two alternations.
    EXPECT_GT(firstLessonDrills.size(), 10);
}

TEST(LessonPlans, ADrillPassesWithNineRightAndAMeanOfTwoSecondsAtMostOverAnswersAfterThePrompt)
{
    // Builds a right answer to "F" after the given number of milliseconds, optionally while the
    // prompt was still being spoken.
    const auto right = [](int ms, bool duringPrompt = false) {
        return JudgedTurn{QStringLiteral("F"), TurnOutcome::Right, {}, ms, duringPrompt};
    };
    const JudgedTurn wrong{QStringLiteral("F"), TurnOutcome::Wrong, QStringLiteral("D"), 0, false};
    const JudgedTurn unanswered{QStringLiteral("F"), TurnOutcome::Unanswered, {}, 0, false};
    const struct {
        const char* name;
        std::vector<JudgedTurn> turns;
        bool passed;
    } cases[] = {
        {"ten right, fast", std::vector<JudgedTurn>(10, right(800)), true},
        {"nine right at 2.0 s", [&] { auto t = std::vector<JudgedTurn>(9, right(2000)); t.push_back(wrong); return t; }(), true},
        {"nine right at 2.001 s", [&] { auto t = std::vector<JudgedTurn>(9, right(2001)); t.push_back(unanswered); return t; }(), false},
        {"eight right", [&] { auto t = std::vector<JudgedTurn>(8, right(500)); t.push_back(wrong); t.push_back(wrong); return t; }(), false},
        {"every right during the prompt", std::vector<JudgedTurn>(10, right(0, true)), true},
        {"during the prompt left out of the mean",
         [&] { auto t = std::vector<JudgedTurn>(5, right(0, true)); t.insert(t.end(), 5, right(2500)); return t; }(), false},
    };
    for (const auto& c : cases) {
        PlayedGame drill;
        drill.turns = c.turns;
        EXPECT_EQ(drillResult(drill).passed(), c.passed) << c.name;
    }
}

// A lesson played through: the introduction of its keys, then its drill on a game session.
class LessonTest : public GameSessionTest {
protected:
    // Introduces the lesson's keys to a beginner who first presses the key left of each wanted one
    // (right of it in column 1), hears the way, then presses the wanted key.
    QStringList introduceToBeginner(CharacterSetKind set, const QStringList& keys)
    {
        // Every non-empty utterance lasts one virtual second, so the times of the presses below
        // are predictable.
        speech.setDuration([](const QString& text) { return text.isEmpty() ? 0.0 : 1.0; });
        KeyIntroduction introduction(platform, facade, set, keys);
        QStringList heard;
        int next = 0;
        bool triedNeighbour = false;
        // The first "press it" prompt for a key answers with its neighbour. The way that follows
        // answers with the wanted key and moves on to the next key. "Right" answers nothing. Once
        // every key is done, further utterances are only recorded.
        const int listener = speech.onSpeak([&](const FakeSpeech::Utterance& u) {
            heard << u.text;
            if (next >= keys.size())
                return;
            const QString wanted = keys[next];
            const Key key = keyFor(set, wanted);
            // Taken before `next` is incremented, so the way is answered with the key it
            // described.
            QString press = wanted;
            if (u.text.endsWith(phrases::kPressIt) && !triedNeighbour) {
                // Column 1 has no key to its left, so the beginner presses column 2 instead.
                press = characterOn(set, Key{key.row, key.column == 1 ? 2 : key.column - 1});
                triedNeighbour = true;
            } else if (u.text == phrases::kRight) {
                return;
            } else {
                ++next;
                triedNeighbour = false;
            }
            // The press comes 1.5 s after the utterance starts, half a second after it ends.
            // `press` is captured by value because the local is gone when the event fires.
            platform.at(u.startTime + 1.5, [&introduction, press] { introduction.onKey(codeOfCharacter(press)); });
        });
        introduction.run();
        // Removed before returning because the listener captures this call's locals by reference.
        speech.removeListener(listener);
        return heard;
    }

    // Plays a drill whose turns at the given numbers (1-10) are answered with a wrong key.
    DrillResult playDrill(CharacterSetKind set, int lesson, std::initializer_list<int> missedTurns)
    {
        round.practice = true;
        round.drill = true;
        round.firstCharacters = drillCharacters(set, lesson, random);
        // Turns are numbered from 1; a listed turn is answered wrong and every other turn right.
        play(set == kKana, 0.2, 1.0, [&](int turn, const QString&) {
            return std::find(missedTurns.begin(), missedTurns.end(), turn) != missedTurns.end() ? wrong : right0;
        });
        EXPECT_EQ(drawn, round.firstCharacters) << "the drill plays as planned";
        return drillResult(session->playedTurns());
    }
};

TEST_F(LessonTest, ABeginnerWhoFirstPressesTheNeighbouringKeyHearsTheWayAndThenPasses)
{
    for (const CharacterSetKind set : {kAlphabet, kKana}) {
        // The second lesson, whose first key has a neighbour on the ring finger.
        const QStringList keys = lessonsOf(set)[1];
        const QStringList heard = introduceToBeginner(set, keys);
        QStringList expected;
        for (const QString& key : keys) {
            const Key place = keyFor(set, key);
            // Each key is expected to produce its place with "press it", then the way from the
            // neighbour pressed, then "right".
            expected << phrases::characterPlace(set, key) + phrases::kPressIt
                     << phrases::wayBetween(Key{place.row, place.column == 1 ? 2 : place.column - 1}, place)
                     << phrases::kRight;
        }
        EXPECT_EQ(heard, expected);
        // The way from the ring finger's neighbour names the wanted key's middle finger.
        EXPECT_EQ(heard[1], QStringLiteral("左手 中指の、ホームの段です。")) << "the ring finger's key names the middle finger";

        const DrillResult result = playDrill(set, 1, {});
        EXPECT_EQ(result.rights, 10);
        EXPECT_TRUE(result.passed());
    }
    // After both sets' lessons and drills, the score rows must still equal the empty ones.
    EXPECT_EQ(scores.rows(), emptyScoreRows()) << "lessons never touch the high scores";
}

TEST_F(LessonTest, FiveWrongTriesSayThePlaceOnceMoreAndMoveOnAndSpaceRepeatsTheInstruction)
{
    speech.setDuration([](const QString& text) { return text.isEmpty() ? 0.0 : 1.0; });
    KeyIntroduction introduction(platform, facade, kAlphabet, {QStringLiteral("F"), QStringLiteral("J")});
    // Keys are pressed two seconds apart: space, then five wrong "d" presses, then "j". Space
    // repeats the place; the first four misses each hear the way from D. The fifth miss says the
    // place once more and moves on to J, which the "j" press answers correctly.
    const QStringList keys = {" ", "d", "d", "d", "d", "d", "j"};
    for (int i = 0; i < keys.size(); ++i)
        platform.at(platform.clock() + 2.0 * (i + 1), [&introduction, key = keys[i]] { introduction.onKey(codeOfCharacter(key)); });
    introduction.run();
    const QString placeOfF = phrases::characterPlace(kAlphabet, QStringLiteral("F"));
    const QString wayFromD = QStringLiteral("左手 人差し指の、ホームの段です。");
    const QStringList expected = {placeOfF + phrases::kPressIt, placeOfF + phrases::kPressIt,
                                  wayFromD, wayFromD, wayFromD, wayFromD,
                                  placeOfF + QStringLiteral("次に 進みます。"),
                                  phrases::characterPlace(kAlphabet, QStringLiteral("J")) + phrases::kPressIt,
                                  phrases::kRight};
    // The filter drops empty utterances, which carry no text.
    EXPECT_EQ(speech.spokenTexts().filter(QRegularExpression(QStringLiteral("."))), expected);
}

TEST_F(LessonTest, ADrillWithTwoMissesFailsAndEachMissIsFollowedByTheKeyAndTheWay)
{
    // Lesson index 2 with turns 3 and 7 missed gives eight right, one short of the nine needed.
    const DrillResult result = playDrill(kAlphabet, 2, {3, 7});
    EXPECT_EQ(result.rights, 8);
    EXPECT_FALSE(result.passed());
    const QStringList spoken = spokenInTheGame();
    EXPECT_EQ(spoken.count(phrases::kWrong), 2);
    for (const int turn : {3, 7}) {
        // `drawn` is indexed from 0, while the turn numbers start at 1.
        const QString wanted = drawn[turn - 1];
        // Each miss is followed by the sentence for the pressed '#' key, joined to the wanted
        // key's place.
        EXPECT_TRUE(spoken.contains(phrases::pressedKeySentence('#') + phrases::placeSentence(keyFor(kAlphabet, wanted))))
            << wanted.toStdString();
    }
    // A drill ends without the practice result sentence.
    EXPECT_FALSE(spoken.contains(phrases::practiceResultSentence(session->score()))) << "the lesson says the result";
    const PlayRecord record = records.read();
    // The drill is stored as a single recent game of the Alphabet set.
    ASSERT_EQ(record.alphabet.recentGames.size(), 1u);
    EXPECT_TRUE(record.alphabet.recentGames[0].practice) << "a drill is recorded as practice";
}

} // namespace
