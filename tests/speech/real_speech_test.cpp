// Real Japanese speech through Open JTalk, timed on the silent sink (no sound card needed).
#include "core/game/Syllables.h"
#include "core/record/PlayRecord.h"
#include "core/record/RecordReport.h"
#include "core/texts/Phrases.h"
#include "fakes/SkipOrFail.h"
#include "platform/PacedWait.h"
#include "platform/QtPlatform.h"
#include "speech/ClipFile.h"
#include "speech/GameTexts.h"
#include "speech/Milliseconds.h"
#include "speech/OpenJTalk.h"
#include "speech/RealSpeech.h"
#include "speech/Speech.h"
#include "speech/SpeechPlayer.h"
#include "speech/SpeechService.h"
#include "speech/SpeechText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace mogura;
using namespace mogura::testing;
using namespace std::chrono_literals;

namespace {

// The silent sink's timing, keeping every sample it is given since the last clear().
class CapturingSink final : public AudioSink {
public:
    void append(const std::int16_t* samples, std::size_t count) override
    {
        m_timing.append(samples, count);
        std::lock_guard lock(m_mutex);
        if (m_firstAppend == SteadyClock::time_point{})
            m_firstAppend = SteadyClock::now();
        m_samples.insert(m_samples.end(), samples, samples + count);
    }
    void clear() override
    {
        m_timing.clear();
        std::lock_guard lock(m_mutex);
        m_samples.clear();
        m_firstAppend = {};
    }
    Clock::duration timeLeft() override
    {
        return m_realTime ? m_timing.timeLeft() : Clock::duration::zero();
    }
    void getReady() override { ++readies; }
    void rest() override { ++rests; }
    // Off: every sample counts as played at once.
    void setRealTime(bool realTime) { m_realTime = realTime; }

    std::atomic<int> readies{0};
    std::atomic<int> rests{0};

    SteadyClock::time_point endOfLastSample() { return m_timing.endOfLastSample(); }
    std::vector<std::int16_t> samples()
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    SteadyClock::time_point firstAppend()
    {
        std::lock_guard lock(m_mutex);
        return m_firstAppend;
    }

private:
    SilentSink m_timing;
    std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    SteadyClock::time_point m_firstAppend{};
    std::atomic<bool> m_realTime{true};
};

// How often a timing is tried before it counts as missed: the threads' wake-ups are late now and
// then on a busy machine, while a fault in the code makes every try late.
constexpr int kTimingAttempts = 3;

QString withoutPauseMarks(QString reading)
{
    return reading.remove(u'、').remove(u'’');
}

class RealSpeechTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OpenJTalk().missingParts().empty())
            MOGURA_SKIP_OR_FAIL("Open JTalk, its dictionary or its voice is not installed");
    }

    std::shared_ptr<SpeechService> makeService(OpenJTalk::Paths paths = OpenJTalk::debianPaths())
    {
        SpeechService::Options options;
        options.synthesizer = std::move(paths);
        options.sink = sink;
        options.wake = [this] { platform.wake(); };
        return std::make_shared<SpeechService>(options);
    }

    // The speech façade over both engines of the service, as the game makes it.
    Speech& speakThrough(const std::shared_ptr<SpeechService>& service)
    {
        speech = std::make_unique<Speech>(makeSpeechEngines(service));
        return *speech;
    }

    static Speech::Engine engineNumber(int number)
    {
        return number == 0 ? Speech::Engine::Voices : Speech::Engine::Messages;
    }

    // The game's wait for the end of speech: poll the status after each pump, as the help screen does.
    // Returns when the status first read other than 1.
    SteadyClock::time_point waitForSpeechEnd(double limitSeconds = 20)
    {
        PacedWait wait(platform, limitSeconds);
        do {
            if (!wait.running())
                break;
            wait.pump();
        } while (speech->speaking());
        return SteadyClock::now();
    }

    QtPlatform platform;  // real time and Qt's event loop
    std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
    std::unique_ptr<Speech> speech;
};

} // namespace

TEST_F(RealSpeechTest, APromptGivesAudioOfPlausibleLengthWithTheSilencesCut)
{
    const OpenJTalk synthesizer;
    // Without a space inside: its pause would be shortened too.
    const std::optional<Clip> raw = clipFromWav(synthesizer.synthesizeWav(QStringLiteral("アメリカ。"), VoiceSound{}));
    const std::optional<Clip> trimmed = synthesizer.synthesize(QStringLiteral("アメリカ。"), VoiceSound{});
    ASSERT_TRUE(raw && trimmed);
    // About 0.4 s before and 0.55 s after the speech are gone.
    EXPECT_GT(raw->seconds() - trimmed->seconds(), 0.8);
    EXPECT_LT(raw->seconds() - trimmed->seconds(), 1.2);
    EXPECT_GT(trimmed->seconds(), 0.4);
    EXPECT_LT(trimmed->seconds(), 2.0);
    // Sound within the first and last 30 ms.
    const auto& s = trimmed->samples;
    EXPECT_LT(firstAudibleSample(s.data(), s.size()).value_or(s.size()), std::size_t(Clip::kRate * 30 / 1000));
    EXPECT_GT(endOfAudible(s.data(), s.size()).value_or(0), s.size() - Clip::kRate * 30 / 1000);
}

namespace {

// A piece as the synthesizer says it whole, with its own half second at each space: the clips the
// game made before it shortened those pauses.
Clip withTheSynthesizersPauses(const QString& piece, const VoiceSound& sound)
{
    return trimmedOfSilence(clipFromWav(OpenJTalk().synthesizeWav(piece, sound)).value_or(Clip{}));
}

// The longest run of silent 10 ms frames (below -50 dBFS) inside a clip, in seconds.
double longestInnerSilence(const Clip& clip)
{
    const auto& s = clip.samples;
    const std::size_t frame = Clip::kRate / 100;
    const std::size_t first = firstAudibleSample(s.data(), s.size()).value_or(s.size());
    const std::size_t end = endOfAudible(s.data(), s.size()).value_or(0);
    std::size_t run = 0, longest = 0;
    for (std::size_t at = first; at + frame <= end; at += frame) {
        const bool silent = !firstAudibleSample(s.data() + at, frame).has_value();
        run = silent ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return static_cast<double>(longest * frame) / Clip::kRate;
}

// The half-width spaces of a piece between two words, where the synthesizer pauses; a space beside
// a mark ("１位 ；") shares the mark's pause or none.
qsizetype spacesBetweenWords(const QString& piece)
{
    static const QRegularExpression between(QStringLiteral("[\\p{L}\\p{N}] +(?=[\\p{L}\\p{N}])"));
    qsizetype count = 0;
    for (auto match = between.globalMatch(piece); match.hasNext(); match.next())
        ++count;
    return count;
}

} // namespace

TEST_F(RealSpeechTest, AHalfWidthSpaceIsAShortPauseAndACommaStaysAsItWas)
{
    const OpenJTalk synthesizer;
    const struct {
        const char* piece;
        double shortest, longest;  // the longest silence inside, seconds
    } cases[] = {
        {"苦手な 文字を。", 0.1, 0.25},
        {"平和の ヘ。", 0.1, 0.25},
        {"15時 44分 47秒。", 0.1, 0.25},
        {"苦手な、文字を。", 0.3, 0.6},   // the synthesizer's own pause
        {"アメリカ　Ａ。", 0.3, 0.6},     // a full-width space is the text's own pause
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        const std::optional<Clip> clip = synthesizer.synthesize(QString::fromUtf8(c.piece), messageVoice());
        ASSERT_TRUE(clip);
        EXPECT_GT(longestInnerSilence(*clip), c.shortest);
        EXPECT_LT(longestInnerSilence(*clip), c.longest);
    }
    // The sentence that took 4.6 s where its words without the spaces take 2.9 s: now about as long
    // as those words and three short pauses.
    const QString sentence = QStringLiteral("苦手な 文字を、苦手な 順に 言います。");
    const auto seconds = [&](const QString& piece) {
        return synthesizer.synthesize(piece, messageVoice()).value_or(Clip{}).seconds();
    };
    const double now = seconds(sentence);
    const double before = withTheSynthesizersPauses(sentence, messageVoice()).seconds();
    const double words = seconds(QString(sentence).remove(u' '));
    std::printf("%.2f s, before %.2f s, without the spaces %.2f s\n", now, before, words);
    EXPECT_LT(now, before - 3 * 0.2);
    EXPECT_NEAR(now, words + 3 * 0.15, 0.3);
}

// Each half-width space between words costs 0.15 s instead of about 0.4 s; a piece without one is
// exactly the synthesizer's.
void expectShortenedAtItsSpacesOnly(const QString& piece, const Clip& now, const Clip& before)
{
    SCOPED_TRACE(piece.toStdString());
    const qsizetype spaces = spacesBetweenWords(piece);
    if (spaces == 0) {
        EXPECT_TRUE(now.samples == before.samples);
        return;
    }
    const double shorter = before.seconds() - now.seconds();
    EXPECT_GT(shorter, 0.2 * static_cast<double>(spaces));
    EXPECT_LT(shorter, 0.3 * static_cast<double>(spaces));
}

TEST_F(RealSpeechTest, EverySpaceBetweenWordsOfThePromptsAndFixedSentencesIsShortened)
{
    QStringList pieces;
    for (const QString& text : allPrompts() + fixedSentences())
        pieces += synthesisPieces(text);
    pieces.removeDuplicates();
    qsizetype spaces = 0;
    for (const QString& piece : pieces) {
        // Pieces without such a space are compared in the menu below.
        if (spacesBetweenWords(piece) == 0)
            continue;
        spaces += spacesBetweenWords(piece);
        const std::optional<Clip> now = OpenJTalk().synthesize(piece, messageVoice());
        ASSERT_TRUE(now) << qPrintable(piece);
        expectShortenedAtItsSpacesOnly(piece, *now, withTheSynthesizersPauses(piece, messageVoice()));
    }
    EXPECT_GT(spaces, 80);
}

TEST_F(RealSpeechTest, TheReportAndAFullMenuLoseTheHalfSecondAtEachSpaceWithEverySentenceInOrder)
{
    sink->setRealTime(false);
    const std::shared_ptr<SpeechService> service = makeService();
    speakThrough(service);
    speech->selectEngine(Speech::Engine::Messages);
    const std::size_t pause = Clip::kRate * SpeechService::Options{}.sentencePause.count() / 1000;
    // The report's own sentences have no spaces: only the prompts it quotes keep theirs.
    const struct {
        const char* name;
        QString text;
        qsizetype fewestSpaces;
    } cases[] = {{"the report", fullReport(), 3}, {"the menu with ten rows", menuWithTenRows(), 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink->clear();
        service->speak(c.text, messageVoice());
        waitForSpeechEnd(120);
        // Every sentence, in order, one pause between each two; and how long it was said before.
        std::vector<std::int16_t> expected;
        std::size_t before = 0;
        qsizetype spaces = 0;
        const QStringList pieces = synthesisPieces(c.text);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const std::optional<Clip> clip = OpenJTalk().synthesize(pieces[i], messageVoice());
            ASSERT_TRUE(clip) << qPrintable(pieces[i]);
            const Clip old = withTheSynthesizersPauses(pieces[i], messageVoice());
            expectShortenedAtItsSpacesOnly(pieces[i], *clip, old);
            if (i > 0)
                expected.insert(expected.end(), pause, 0);
            expected.insert(expected.end(), clip->samples.begin(), clip->samples.end());
            before += (i > 0 ? pause : 0) + old.samples.size();
            spaces += spacesBetweenWords(pieces[i]);
        }
        const std::vector<std::int16_t> played = sink->samples();
        EXPECT_TRUE(played == expected);
        const double seconds = static_cast<double>(played.size()) / Clip::kRate;
        const double secondsBefore = static_cast<double>(before) / Clip::kRate;
        std::printf("%s: %lld spaces, %.1f s, before %.1f s (%.0f %% shorter)\n", c.name,
                    static_cast<long long>(spaces), seconds, secondsBefore, 100 * (1 - seconds / secondsBefore));
        EXPECT_GE(spaces, c.fewestSpaces);
        EXPECT_LT(seconds, secondsBefore - 0.2 * static_cast<double>(spaces));
    }
}

TEST_F(RealSpeechTest, EveryPromptIsPronouncedAsWritten)
{
    // How each prompt must sound; the dictionary's own readings are wrong for 燕 (ツバクラ) and
    // for a final ヘ without a full stop (the particle エ).
    const QStringList expected = {
        "アメリカエイ", "ボンベイビー", "チャイナシー", "デンマークディー", "イングランドイー", "フランスエフ",
        "ジャーマニージー", "ホンコンエイチ", "アイスアイ", "ジャパンジェイ", "コーベケイ", "ロンドンエル",
        "メキシコエム", "ニューヨークエヌ", "オーサカオー", "ペキンピー", "クイーンキュー", "ローマアール",
        "シャンハイエス", "トーキョーティー", "ユニオンユー", "ビクトリーブイ", "ワシントンダブリュー",
        "エックスレイエックス", "ヨコハマワイ", "ゼブラズィー",
        "チョーオン", "アサヒノア", "イロハノイ", "ウエノノウ", "エーゴノエ", "オーサカノオ", "カエルノカ",
        "キッテノキ", "クラブノク", "ケシキノケ", "コドモノコ", "サクラノサ", "シンブンノシ", "スズメノス",
        "セカイノセ", "ソロバンノソ", "タバコノタ", "チドリノチ", "ツバメノツ", "テガミノテ", "トーキョーノト",
        "ナゴヤノナ", "ニッポンノニ", "ヌリエノヌ", "ネズミノネ", "ノハラノノ", "ハガキノハ", "ヒカリノヒ",
        "フトンノフ", "ヘーワノヘ", "ホケンノホ", "マッチノマ", "ミカンノミ", "ムセンノム", "メージノメ",
        "モミジノモ", "ヤマトノヤ", "ユミヤノユ", "ヨシノノヨ", "ラジオノラ", "リンゴノリ", "ルスバンノル",
        "レモンノレ", "ローマノロ", "ワラビノワ", "オシマイノウン", "ダクテン", "ハンダクテン",
    };
    const QStringList prompts = allPrompts();
    ASSERT_EQ(prompts.size(), expected.size());
    const OpenJTalk synthesizer;
    for (qsizetype i = 0; i < prompts.size(); ++i) {
        QString said;
        for (const QString& piece : synthesisPieces(prompts[i]))
            said += withoutPauseMarks(synthesizer.pronunciation(piece).value_or(QStringLiteral("<failed>")));
        EXPECT_EQ(said, expected[i]) << qPrintable(prompts[i]);
    }
}

// A hiragana text in katakana, as the synthesizer's readings are written.
QString inKatakana(const QString& hiragana)
{
    QString katakana;
    for (const QChar c : hiragana)
        katakana += (c >= u'ぁ' && c <= u'ゖ') ? QChar(char16_t(c.unicode() + 0x60)) : c;
    return katakana;
}

TEST_F(RealSpeechTest, EverySyllablesPromptAndSpellingEndAndBeginOnTheSyllableAsWritten)
{
    // A syllable read as a particle (は as ワ, へ as エ) or run into its word would send the player to
    // other keys. ぢ and づ sound as じ and ず; their prompts say how they are written.
    const OpenJTalk synthesizer;
    const auto reading = [&synthesizer](const QString& text) {
        QString said;
        for (const QString& piece : synthesisPieces(text))
            said += withoutPauseMarks(synthesizer.pronunciation(piece).value_or(QStringLiteral("<failed>")));
        // ヂ and ヅ are said as ジ and ズ: the dictionary writes either.
        return said.remove(u' ').replace(u'ヂ', u'ジ').replace(u'ヅ', u'ズ');
    };
    for (const Syllable& syllable : syllables()) {
        SCOPED_TRACE(syllable.kana.toStdString());
        const QString sound = syllable.kana == u"ぢ"   ? QStringLiteral("ジ")
                              : syllable.kana == u"づ" ? QStringLiteral("ズ")
                                                       : inKatakana(syllable.kana);
        const QString prompt = reading(syllable.prompt);
        EXPECT_TRUE(prompt.endsWith(QStringLiteral("ノ") + sound)) << qPrintable(prompt);
        // Where no word begins with the syllable (を, ん, ぢ, みゃ …) the prompt names it otherwise.
        const QString word = syllable.prompt.section(u'の', 0, 0);
        if (!word.contains(u' ') && syllable.kana != u"を" && syllable.kana != u"ん") {
            EXPECT_TRUE(prompt.startsWith(sound)) << qPrintable(prompt);
        }
        QStringList sentences{phrases::spellingSentence(syllable, SpellingStyle::Hepburn),
                              phrases::spellingSentence(syllable, SpellingStyle::Kunrei)};
        sentences.removeDuplicates();
        for (const QString& sentence : sentences) {
            const QString spelling = reading(sentence);
            EXPECT_TRUE(spelling.startsWith(sound + QStringLiteral("ワ"))) << qPrintable(spelling);
        }
    }
}

TEST_F(RealSpeechTest, TheReportsFirstSentenceNamesTheWeakestCharactersRightWithinAboutThreeSeconds)
{
    // Missed in one game each: three kana whose names are one kana (ヘ alone is read as a particle,
    // ね after "は" as part of "はね"), and two letters.
    PlayRecord record;
    record.add({CharacterSetKind::Kana, false,
                {{QStringLiteral("ﾍ"), TurnOutcome::Unanswered, {}, 0, false},
                 {QStringLiteral("ﾈ"), TurnOutcome::Unanswered, {}, 0, false},
                 {QStringLiteral("ﾊ"), TurnOutcome::Unanswered, {}, 0, false}}});
    record.add({CharacterSetKind::Alphabet, false,
                {{QStringLiteral("Q"), TurnOutcome::Unanswered, {}, 0, false},
                 {QStringLiteral("Z"), TurnOutcome::Unanswered, {}, 0, false}}});
    const struct {
        CharacterSetKind set;
        const char* said;
    } cases[] = {
        {CharacterSetKind::Kana, "ニガテナノワネハヘデス"},
        {CharacterSetKind::Alphabet, "ニガテナノワキューズィーデス"},
    };
    const OpenJTalk synthesizer;
    const auto seconds = [&](const QString& text) {
        const std::optional<Clip> clip = synthesizer.synthesize(text, messageVoice());
        return clip ? clip->seconds() : std::numeric_limits<double>::infinity();
    };
    const double pause = std::chrono::duration<double>(SpeechPlayer::Options{}.sentencePause).count();
    for (const auto& c : cases) {
        const QString first = phrases::reportLines(reportFigures(record, c.set)).first();
        SCOPED_TRACE(first.toStdString());
        EXPECT_EQ(withoutPauseMarks(synthesizer.pronunciation(first).value_or(QString())), QString::fromUtf8(c.said));
        // At speed 1.0, from the report's first word to the end of the first name; with recording
        // off, the sentence that says so comes first.
        const double firstName = seconds(first.section(u'、', 0, 0));
        const double recordingOff = seconds(phrases::kRecordingOff) + pause;
        std::printf("the first name ends %.2f s into the report, %.2f s with recording off\n", firstName,
                    recordingOff + firstName);
        EXPECT_LT(firstName, 1.8);
        EXPECT_LT(recordingOff + firstName, 3.4);
    }
}

TEST_F(RealSpeechTest, StatusIsOneFromSpeakUntilTheLastSampleThenFallsWithinFortyMs)
{
    const std::shared_ptr<SpeechService> service = makeService();
    speakThrough(service);
    for (const int engine : {1, 0}) {
        SCOPED_TRACE(::testing::Message() << "engine " << engine);
        speech->selectEngine(engineNumber(engine));
        // Never early; late only by the time the threads take to be woken, which a busy machine
        // stretches now and then: the best of a few tries shows what the code does.
        double soonest = std::numeric_limits<double>::infinity();
        for (int attempt = 0; attempt < kTimingAttempts && soonest >= 40.0; ++attempt) {
            speech->speak(1, QStringLiteral("平和の ヘ"));
            EXPECT_TRUE(speech->speaking());  // while still synthesizing
            const SteadyClock::time_point fell = waitForSpeechEnd();
            const SteadyClock::time_point lastSample = sink->endOfLastSample();
            EXPECT_GE(millisecondsBetween(lastSample, fell), -1.0) << "the status fell before the speech ended";
            EXPECT_GT(sink->samples().size(), std::size_t(Clip::kRate / 2));
            soonest = std::min(soonest, millisecondsBetween(lastSample, fell));
        }
        EXPECT_LT(soonest, 40.0);
    }
}

TEST_F(RealSpeechTest, ANewTextInterruptsTheOneSounding)
{
    const std::shared_ptr<SpeechService> service = makeService();
    const QString first = QStringLiteral("ゲームの説明をします。 ＯＫは、スペース。");
    const QString second = QStringLiteral("ゲーム、スタート");
    service->speak(first, messageVoice());
    // Waits for the first text to sound (its synthesis takes longer on a busy machine), then a little.
    const SteadyClock::time_point spoken = SteadyClock::now();
    while (sink->firstAppend() == SteadyClock::time_point{} && SteadyClock::now() - spoken < 20s)
        std::this_thread::sleep_for(5ms);
    ASSERT_NE(sink->firstAppend(), SteadyClock::time_point{}) << "the first text never sounded";
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(service->speaking());
    ASSERT_GT(millisecondsBetween(SteadyClock::now(), sink->endOfLastSample()), 100.0) << "the first text is still sounding";
    service->speak(second, messageVoice());
    EXPECT_TRUE(service->speaking());

    const std::optional<Clip> expected = OpenJTalk().synthesize(synthesisPieces(second).first(), messageVoice());
    ASSERT_TRUE(expected);
    speakThrough(service);
    speech->selectEngine(Speech::Engine::Messages);
    waitForSpeechEnd();
    // Only the second text sounded after the interruption...
    EXPECT_EQ(sink->samples(), expected->samples);
    // ...and from the moment it was handed over, for exactly its own length: nothing of the first
    // was left to play before it, however long its synthesis took.
    EXPECT_NEAR(millisecondsBetween(sink->firstAppend(), sink->endOfLastSample()), expected->seconds() * 1000, 1.0);
}

TEST_F(RealSpeechTest, AnEmptyTextMakesNoSoundAndTheStatusIsNotOneAtTheNextReading)
{
    const std::shared_ptr<SpeechService> service = makeService();
    speakThrough(service);
    for (const int engine : {1, 0}) {
        SCOPED_TRACE(::testing::Message() << "engine " << engine);
        speech->selectEngine(engineNumber(engine));
        speech->speak(1, QString());
        EXPECT_FALSE(speech->speaking());
        speech->speak(1, QStringLiteral("ハイスコアを読み上げます。"));
        std::this_thread::sleep_for(300ms);
        speech->speak(1, QString());  // as the main screen does before its announcement
        EXPECT_FALSE(speech->speaking());
        EXPECT_LE(sink->timeLeft(), AudioSink::Clock::duration::zero());
        std::this_thread::sleep_for(300ms);  // nothing left over starts later
        EXPECT_TRUE(sink->samples().empty());
    }
}

TEST_F(RealSpeechTest, ATextOverTheSynthesizersLimitIsSpokenWhole)
{
    const QString menu = helpSpeech() + menuWithTenRows();
    ASSERT_GT(menu.toUtf8().size(), 1022);
    sink->setRealTime(false);  // a minute and a half of speech, checked in seconds
    const std::shared_ptr<SpeechService> service = makeService();
    service->speak(menu, messageVoice());
    speakThrough(service);
    speech->selectEngine(Speech::Engine::Messages);
    waitForSpeechEnd(120);

    // Every sentence, in order, with one pause between each two.
    std::vector<std::int16_t> expected;
    const QStringList pieces = synthesisPieces(menu);
    const std::size_t pause = Clip::kRate * SpeechService::Options{}.sentencePause.count() / 1000;
    const OpenJTalk synthesizer;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const std::optional<Clip> clip = synthesizer.synthesize(pieces[i], messageVoice());
        ASSERT_TRUE(clip) << qPrintable(pieces[i]);
        if (i > 0)
            expected.insert(expected.end(), pause, 0);
        expected.insert(expected.end(), clip->samples.begin(), clip->samples.end());
    }
    const std::vector<std::int16_t> played = sink->samples();
    EXPECT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
}

TEST_F(RealSpeechTest, AMissingPartSilencesSpeechWithAMessageNamingItsPackage)
{
    const OpenJTalk::Paths real = OpenJTalk::debianPaths();
    const struct {
        OpenJTalk::Paths paths;
        const char* package;
    } cases[] = {
        {{"/nonexistent/open_jtalk", real.dictionary, real.voice}, "open-jtalk"},
        {{real.program, "/nonexistent/naist-jdic", real.voice}, "open-jtalk-mecab-naist-jdic"},
        {{real.program, real.dictionary, "/nonexistent/voice.htsvoice"}, "hts-voice-nitech-jp-atr503-m001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        ::testing::internal::CaptureStderr();
        const std::shared_ptr<SpeechService> service = makeService(c.paths);
        const std::string stderrText = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(stderrText.find(c.package), std::string::npos) << stderrText;
        EXPECT_TRUE(service->problem().contains(QString::fromUtf8(c.package)));

        speakThrough(service);
        EXPECT_EQ(speech->problem(), service->problem());
        speech->selectEngine(Speech::Engine::Messages);
        speech->speak(1, QStringLiteral("まる"));
        EXPECT_FALSE(speech->speaking());
        const SteadyClock::time_point start = SteadyClock::now();
        waitForSpeechEnd(5);
        EXPECT_LT(millisecondsBetween(start, SteadyClock::now()), 100.0);
    }
    EXPECT_TRUE(makeService()->problem().isEmpty());
}

TEST_F(RealSpeechTest, ASynthesizerThatFailsLeavesTheTextOutAndReportsTheEnd)
{
    OpenJTalk::Paths failing = OpenJTalk::debianPaths();
    failing.program = QStringLiteral("/bin/false");
    const std::shared_ptr<SpeechService> service = makeService(failing);
    speakThrough(service);
    speech->selectEngine(Speech::Engine::Messages);
    ::testing::internal::CaptureStderr();
    const SteadyClock::time_point start = SteadyClock::now();
    speech->speak(1, QStringLiteral("ゲーム、スタート"));
    waitForSpeechEnd(5);
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_LT(millisecondsBetween(start, SteadyClock::now()), 1000.0);
    EXPECT_NE(stderrText.find("ゲーム、スタート"), std::string::npos) << stderrText;
    EXPECT_TRUE(sink->samples().empty());
}

TEST_F(RealSpeechTest, EachVoiceSoundsWithItsOwnPitchAndSpeed)
{
    const OpenJTalk synthesizer;
    const QString text = QStringLiteral("ハイスコアを読み上げます。");
    const auto lengthAt = [&](int pitch, int speed) {
        return synthesizer.synthesize(text, voiceSoundFor(pitch, speed, 65535, 65535)).value_or(Clip{}).seconds();
    };
    // Menus (speed 170) are slower than the game's prompts (240); pitch alone keeps the length.
    EXPECT_GT(lengthAt(80, 170), lengthAt(150, 240) * 1.15);
    EXPECT_NEAR(lengthAt(80, 180), lengthAt(150, 180), 0.1);
    const Clip low = synthesizer.synthesize(text, voiceSoundFor(80, 180, 65535, 65535)).value_or(Clip{});
    const Clip high = synthesizer.synthesize(text, voiceSoundFor(150, 180, 65535, 65535)).value_or(Clip{});
    EXPECT_NE(low.samples, high.samples);
}

TEST_F(RealSpeechTest, PreparedTextsStartAtOnceAndTheDiskCacheOutlivesTheService)
{
    QTemporaryDir cacheDir;
    SpeechService::Options options;
    options.sink = sink;
    options.wake = [this] { platform.wake(); };
    options.diskCacheDir = cacheDir.path();
    const QStringList texts = {QStringLiteral("まる"), QStringLiteral("ばつ"), QStringLiteral("朝日の あ")};
    {
        SpeechService service(options);
        service.prepare(texts, messageVoice());
        ASSERT_TRUE(service.waitUntilSynthesized(20s));
        EXPECT_EQ(service.synthesisRuns(), 3);
        EXPECT_TRUE(service.isReady(QStringLiteral("朝日の あ"), messageVoice()));
        EXPECT_FALSE(service.isReady(QStringLiteral("朝日の あ"), voiceSoundFor(150, 240, 65535, 65535)));

        // At once: the best of a few tries, as a busy machine may be slow to wake the player.
        double soonest = std::numeric_limits<double>::infinity();
        for (int attempt = 0; attempt < kTimingAttempts && soonest >= 10.0; ++attempt) {
            service.stop();
            const SteadyClock::time_point spoken = SteadyClock::now();
            service.speak(QStringLiteral("朝日の あ"), messageVoice());
            while (sink->firstAppend() == SteadyClock::time_point{} && SteadyClock::now() - spoken < 1s)
                std::this_thread::sleep_for(1ms);
            ASSERT_NE(sink->firstAppend(), SteadyClock::time_point{});
            soonest = std::min(soonest, millisecondsBetween(spoken, sink->firstAppend()));
        }
        EXPECT_LT(soonest, 10.0);
        EXPECT_EQ(service.synthesisRuns(), 3);
    }
    SpeechService again(options);
    again.prepare(texts, messageVoice());
    ASSERT_TRUE(again.waitUntilSynthesized(20s));
    EXPECT_EQ(again.synthesisRuns(), 0);
    EXPECT_TRUE(again.isReady(QStringLiteral("ばつ"), messageVoice()));
}

TEST_F(RealSpeechTest, ClipsLeaveMemoryPastTheBoundAndComeBackFromTheirFiles)
{
    sink->setRealTime(false);
    const QString first = QStringLiteral("ハイスコアを読み上げます。");  // longer than the bound
    const QString second = QStringLiteral("ゲーム、スタート");
    for (const bool withDiskCache : {true, false}) {
        SCOPED_TRACE(withDiskCache ? "with a disk cache" : "without a disk cache");
        QTemporaryDir cacheDir;
        SpeechService::Options options;
        options.sink = sink;
        options.wake = [this] { platform.wake(); };
        options.diskCacheDir = withDiskCache ? cacheDir.path() : QString();
        options.mostSamplesInMemory = Clip::kRate;  // one second of sound
        SpeechService service(options);

        // Prepared clips that have a file wait there until spoken; without one they stay in memory.
        service.prepare({QStringLiteral("まる"), QStringLiteral("ばつ")}, messageVoice());
        ASSERT_TRUE(service.waitUntilSynthesized(20s));
        EXPECT_TRUE(service.isReady(QStringLiteral("まる"), messageVoice()));
        if (withDiskCache)
            EXPECT_EQ(service.samplesInMemory(), 0u);
        else
            EXPECT_GT(service.samplesInMemory(), 0u);

        const auto spoken = [&](const QString& text) {
            service.speak(text, messageVoice());
            for (int i = 0; i < 2000 && service.speaking(); ++i)
                std::this_thread::sleep_for(10ms);
            EXPECT_FALSE(service.speaking());
            return sink->samples();
        };
        const std::vector<std::int16_t> firstTime = spoken(first);
        ASSERT_FALSE(firstTime.empty());
        spoken(second);  // pushes the first text's clip out of memory
        const int runsBefore = service.synthesisRuns();
        EXPECT_EQ(spoken(first), firstTime);
        EXPECT_EQ(service.synthesisRuns(), runsBefore + (withDiskCache ? 0 : 1));
        // The prepared marks play from their files too.
        EXPECT_FALSE(spoken(QStringLiteral("まる")).empty());
        EXPECT_EQ(service.synthesisRuns(), runsBefore + (withDiskCache ? 0 : 1));
    }
}

TEST_F(RealSpeechTest, ADamagedClipInTheDiskCacheIsDeletedAndSynthesizedAgain)
{
    QTemporaryDir cacheDir;
    SpeechService::Options options;
    options.sink = sink;
    options.diskCacheDir = cacheDir.path();
    const QString text = QStringLiteral("まる");
    {
        SpeechService service(options);
        service.prepare({text}, messageVoice());
        ASSERT_TRUE(service.waitUntilSynthesized(20s));
    }
    const QStringList files = QDir(cacheDir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString path = cacheDir.filePath(files.first());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    QByteArray noisy = whole;
    for (qsizetype i = whole.size() / 3; i < whole.size() / 2; ++i)
        noisy[i] = char(i * 31);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut short", whole.left(whole.size() / 4 * 2)},
        {"overwritten in the middle", noisy},
        {"without a header, as older versions kept it", whole.mid(clipfile::kHeaderBytes)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        ::testing::internal::CaptureStderr();
        sink->setRealTime(false);
        sink->clear();
        SpeechService service(options);
        // A prepared text is only looked for; its file is read, and checked, when it is spoken.
        service.prepare({text}, messageVoice());
        ASSERT_TRUE(service.waitUntilSynthesized(20s));
        service.speak(text, messageVoice());
        for (int i = 0; i < 2000 && service.speaking(); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(service.waitUntilSynthesized(20s));
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(service.synthesisRuns(), 1) << "the damaged clip was used";
        EXPECT_EQ(sink->samples(), clipFromFileBytes(whole)->samples) << "what was heard is the whole clip";
        EXPECT_NE(told.find(files.first().toStdString()), std::string::npos) << told;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), whole) << "the clip in the cache is whole again";
        file.close();
    }
}

TEST_F(RealSpeechTest, AnOpeningWindowStartsTheSinkBeforeItSpeaksAndTheSinkRestsAfterAQuietSpell)
{
    SpeechService::Options options;
    options.sink = sink;
    SpeechService service(options);
    const auto within = [](std::chrono::milliseconds limit, const std::function<bool()>& condition) {
        const auto start = SteadyClock::now();
        while (!condition() && SteadyClock::now() - start < limit)
            std::this_thread::sleep_for(5ms);
        return condition();
    };

    // Opened and never spoken: started, then let go after the quiet spell, not kept running.
    service.getReady();
    EXPECT_TRUE(within(1s, [&] { return sink->readies == 1; }));
    EXPECT_TRUE(sink->samples().empty());
    EXPECT_EQ(sink->rests, 0);
    EXPECT_TRUE(within(4s, [&] { return sink->rests == 1; }));

    // Opened, then spoken: the words find the sink started; it rests once they are over.
    service.getReady();
    service.speak(QStringLiteral("まる"), messageVoice());
    EXPECT_TRUE(within(20s, [&] { return !service.speaking(); }));
    EXPECT_EQ(sink->readies, 2);
    EXPECT_FALSE(sink->samples().empty());
    EXPECT_EQ(sink->rests, 1) << "not while it spoke";
    EXPECT_TRUE(within(4s, [&] { return sink->rests == 2; }));
}

// --- The player's preferences ----------------------------------------------------------------------

namespace {

class PreferencesTest : public RealSpeechTest {
protected:
    std::shared_ptr<SpeechService> makeService(const SpeechPreferences& preferences, const QString& cacheDir = {})
    {
        SpeechService::Options options;
        options.sink = sink;
        options.diskCacheDir = cacheDir;
        options.preferences = preferences;
        return std::make_shared<SpeechService>(options);
    }

    // What the service played for text, every sample counting as played at once.
    std::vector<std::int16_t> played(SpeechService& service, const QString& text, const VoiceSound& sound)
    {
        sink->setRealTime(false);
        sink->clear();
        service.speak(text, sound);
        const auto start = SteadyClock::now();
        while (service.speaking() && SteadyClock::now() - start < 20s)
            std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(service.speaking());
        return sink->samples();
    }

    static std::vector<std::int16_t> synthesized(const QString& text, const VoiceSound& sound)
    {
        return OpenJTalk().synthesize(text, sound).value_or(Clip{}).samples;
    }

    const QString text = QStringLiteral("朝日の あ");
};

SpeechPreferences preferences(double speed, int volume, QString voice = {})
{
    SpeechPreferences p;
    p.speed = speed;
    p.volumePercent = volume;
    p.voice = std::move(voice);
    return p;
}

} // namespace

TEST_F(PreferencesTest, AtTheDefaultsEveryClipIsTheSynthesizersOwnSampleForSample)
{
    const auto service = makeService(SpeechPreferences{});
    for (const VoiceSound& sound : {messageVoice(), voiceSoundFor(150, 240, 65535, 65535), voiceSoundFor(80, 170, 65535, 65535)}) {
        SCOPED_TRACE(sound.key().toStdString());
        EXPECT_EQ(service->withPreferences(sound).key(), sound.key());
        const std::vector<std::int16_t> heard = played(*service, text, sound);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard, synthesized(text, sound));
    }
    EXPECT_EQ(service->preferences().timeScale(), 1.0);
}

TEST_F(PreferencesTest, VolumeIsAGainAtPlaybackThatNeedsNoNewSynthesis)
{
    QTemporaryDir cacheDir;
    {
        const auto full = makeService(SpeechPreferences{}, cacheDir.path());
        full->prepare({text}, messageVoice());
        ASSERT_TRUE(full->waitUntilSynthesized(20s));
        EXPECT_EQ(full->synthesisRuns(), 1);
    }
    const std::vector<std::int16_t> original = synthesized(text, messageVoice());
    struct Case {
        int volume;
        double gain;  // 3 dB less for every 10 below 100; below 10, as 10
    };
    for (const Case& c : {Case{50, 0.17783}, Case{80, 0.50119}, Case{10, 0.04467}, Case{0, 0.04467}}) {
        SCOPED_TRACE(c.volume);
        const auto service = makeService(preferences(1.0, c.volume), cacheDir.path());
        const std::vector<std::int16_t> heard = played(*service, text, messageVoice());
        EXPECT_EQ(service->synthesisRuns(), 0) << "found in the disk cache made at full volume";
        ASSERT_EQ(heard.size(), original.size());
        std::size_t different = 0;
        for (std::size_t i = 0; i < heard.size(); ++i)
            different += std::abs(heard[i] - static_cast<int>(std::lround(original[i] * c.gain))) > 1;
        EXPECT_EQ(different, 0u);
        // The quietest step is still clearly heard.
        int peak = 0;
        for (const std::int16_t sample : heard)
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        const double peakDbfs = 20 * std::log10(std::max(peak, 1) / 32768.0);
        std::printf("volume %d: peak %.1f dBFS\n", c.volume, peakDbfs);
        EXPECT_GT(peakDbfs, -41.0);
    }
}

TEST_F(PreferencesTest, SpeedIsAskedOfTheSynthesizerForBothEnginesAndKeysTheCache)
{
    QTemporaryDir cacheDir;
    const VoiceSound voice = voiceSoundFor(150, 240, 65535, 65535);  // engine 0's game voice: rate 1.6
    {
        const auto normal = makeService(SpeechPreferences{}, cacheDir.path());
        normal->prepare({text}, messageVoice());
        normal->prepare({text}, voice);
        ASSERT_TRUE(normal->waitUntilSynthesized(20s));
        EXPECT_EQ(normal->synthesisRuns(), 2);
    }
    const auto fast = makeService(preferences(2.0, 100), cacheDir.path());
    // 2^1.9 = 3.732: twice as fast (see kRatePerSpeedExponent); the fast voice's 1.6 * 3.732 is held at
    // the synthesizer's fastest rate.
    EXPECT_TRUE(fast->withPreferences(messageVoice()).arguments().join(u' ').startsWith(QStringLiteral("-r 3.732 ")));
    EXPECT_TRUE(fast->withPreferences(voice).arguments().join(u' ').startsWith(QStringLiteral("-r 5.000 ")));
    EXPECT_FALSE(fast->isReady(text, messageVoice())) << "a clip at another speed is another clip";
    for (const VoiceSound& sound : {messageVoice(), voice}) {
        SCOPED_TRACE(sound.key().toStdString());
        const std::vector<std::int16_t> heard = played(*fast, text, sound);
        VoiceSound twice = sound;
        twice.speedRate = std::min(twice.speedRate * std::pow(2.0, kRatePerSpeedExponent), kFastestRate);
        EXPECT_EQ(heard, synthesized(text, twice));
        const double ratio = static_cast<double>(heard.size()) / synthesized(text, sound).size();
        std::printf("%s: %.2f of the length at speed 1\n", qPrintable(sound.key()), ratio);
        EXPECT_GT(ratio, 0.35);
        EXPECT_LT(ratio, 0.65);
    }
    EXPECT_EQ(fast->synthesisRuns(), 2);
    EXPECT_EQ(fast->preferences().timeScale(), 0.5);

    // The game's waits read the scale through the façade.
    EXPECT_EQ(Speech(makeSpeechEngines(fast)).timeScale(), 0.5);
    EXPECT_EQ(Speech().timeScale(), 1.0);
}

TEST_F(PreferencesTest, AnotherVoiceFileIsUsedAndKeysTheDiskCache)
{
    QTemporaryDir cacheDir;
    const QString copy = cacheDir.filePath(QStringLiteral("mine.htsvoice"));
    ASSERT_TRUE(QFile::copy(OpenJTalk::debianPaths().voice, copy));
    {
        const auto usual = makeService(SpeechPreferences{}, cacheDir.path());
        usual->prepare({text}, messageVoice());
        ASSERT_TRUE(usual->waitUntilSynthesized(20s));
    }
    const auto mine = makeService(preferences(1.0, 100, copy), cacheDir.path());
    EXPECT_EQ(mine->synthesizer().paths().voice, copy);
    EXPECT_TRUE(mine->problem().isEmpty());
    EXPECT_EQ(played(*mine, text, messageVoice()), synthesized(text, messageVoice())) << "the same voice, copied";
    EXPECT_EQ(mine->synthesisRuns(), 1) << "clips of another voice file are never taken for this one's";

    const auto missing = makeService(preferences(1.0, 100, cacheDir.filePath(QStringLiteral("gone.htsvoice"))));
    EXPECT_FALSE(missing->problem().isEmpty());
}

// The settings screen's changes, through the setters of a running service: each holds from the next
// text, and sounds exactly as a service started with it.
TEST_F(PreferencesTest, SpeedVolumeAndVoiceChangedWhileRunningSoundAsIfStartedWithThem)
{
    QTemporaryDir cacheDir;
    const QString copy = cacheDir.filePath(QStringLiteral("mine.htsvoice"));
    ASSERT_TRUE(QFile::copy(OpenJTalk::debianPaths().voice, copy));
    const auto service = makeService(SpeechPreferences{}, cacheDir.path());
    const std::vector<std::int16_t> usual = played(*service, text, messageVoice());
    ASSERT_FALSE(usual.empty());

    // Twice as fast: the next text is about half as long, and the waits follow.
    service->setSpeed(2.0);
    const std::vector<std::int16_t> fast = played(*service, text, messageVoice());
    VoiceSound twice = messageVoice();
    twice.speedRate *= std::pow(2.0, kRatePerSpeedExponent);
    EXPECT_EQ(fast, synthesized(text, twice));
    // As at a start at speed 2: about half as long.
    const double ratio = static_cast<double>(fast.size()) / synthesized(text, messageVoice()).size();
    EXPECT_GT(ratio, 0.35);
    EXPECT_LT(ratio, 0.65);
    EXPECT_EQ(Speech(makeSpeechEngines(service)).timeScale(), 0.5);

    // Volume 50: as loud as a service started with --volume 50, and nothing synthesized for it.
    service->setSpeed(1.0);
    const int runs = service->synthesisRuns();
    service->setVolume(50);
    const std::vector<std::int16_t> half = played(*service, text, messageVoice());
    EXPECT_EQ(half, played(*makeService(preferences(1.0, 50), cacheDir.path()), text, messageVoice()));
    EXPECT_EQ(service->synthesisRuns(), runs);

    // Another voice file (a copy of the usual one): made anew for it, never taken from the usual
    // voice's clips; back to the usual voice, its clips are found again.
    service->setVolume(100);
    service->setVoice(copy);
    EXPECT_EQ(played(*service, text, messageVoice()), usual) << "the same voice, copied";
    EXPECT_EQ(service->synthesisRuns(), runs + 1);
    service->setVoice(OpenJTalk::debianPaths().voice);
    EXPECT_EQ(played(*service, text, messageVoice()), usual);
    EXPECT_EQ(service->synthesisRuns(), runs + 1);
}

// What was prepared for the old speed is withdrawn when the speed changes: only the texts prepared
// after the change are made.
TEST_F(PreferencesTest, AChangeOfSpeedWithdrawsWhatWasPreparedForTheOldOne)
{
    const auto service = makeService(SpeechPreferences{});
    QStringList many;
    for (const QString& prompt : allPrompts())
        many << prompt;
    service->prepare(many, messageVoice());
    service->setSpeed(1.5);
    service->prepare({text}, messageVoice());
    ASSERT_TRUE(service->waitUntilSynthesized(60s));
    EXPECT_TRUE(service->isReady(text, messageVoice()));
    // The synthesis threads may have started a few of the old ones before the change, not all.
    EXPECT_LT(service->synthesisRuns(), 10) << "of " << many.size() << " prepared at the old speed";
}
