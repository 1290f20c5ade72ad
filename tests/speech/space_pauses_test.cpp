// The short pause at a half-width space: which of the synthesizer's pauses belong to spaces (read
// from its trace), and how a pause is cut without touching the words around it.
#include "speech/SpacePauses.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace mogura;

namespace {

constexpr std::size_t kPerMs = Clip::kRate / 1000;

// One word of the trace's text analysis: how it is written, the detail of its part of speech, how
// it is said.
struct Word {
    const char* written;
    const char* detail;
    const char* said;
};
const Word kBlank{"　", "空白", "、"};  // the analysis writes every blank full-width
const Word kComma{"、", "読点", "、"};
const Word kStop{"。", "句点", "、"};
const Word kSemicolon{"；", "一般", "、"};
Word spoken(const char* said)
{
    return {said, "一般", said};
}

// One output label: its phoneme and its times in milliseconds.
struct Label {
    const char* phoneme;
    int fromMs;
    int toMs;
};

// A trace as open_jtalk -ot writes it, with the sections the pauses are read from.
QString traceOf(const std::vector<Word>& words, const std::vector<Label>& labels)
{
    QStringList lines{QStringLiteral("[Text analysis result]")};
    for (const Word& w : words) {
        lines << QStringLiteral("%1,名詞,%2,*,*,*,*,%1,%3,%3,0/0,*,0")
                     .arg(QString::fromUtf8(w.written), QString::fromUtf8(w.detail), QString::fromUtf8(w.said));
    }
    lines << QString() << QStringLiteral("[Output label]");
    for (const Label& l : labels) {
        lines << QStringLiteral("%1 %2 xx^xx-%3+xx=xx/A:xx+xx+xx/B:xx-xx_xx/K:5+5-18")
                     .arg(qint64(l.fromMs) * 10000)
                     .arg(qint64(l.toMs) * 10000)
                     .arg(QString::fromLatin1(l.phoneme));
    }
    lines << QString() << QStringLiteral("[Global parameter]")
          << QStringLiteral("Sampring frequency                     ->    48000(Hz)");
    return lines.join(u'\n');
}

SampleSpan ms(int from, int to)
{
    return {static_cast<std::size_t>(from) * kPerMs, static_cast<std::size_t>(to) * kPerMs};
}

// Speech around two pauses, as the synthesizer labels it.
const std::vector<Label> kTwoPauses{{"sil", 0, 400},  {"a", 400, 900},   {"pau", 900, 1320},
                                    {"i", 1320, 1800}, {"pau", 1800, 2235}, {"u", 2235, 2700},
                                    {"sil", 2700, 3200}};

// A tone at this RMS level in dBFS.
void appendTone(Clip& clip, std::size_t samples, double dbfs, double hz)
{
    const double peak = 32768.0 * std::pow(10.0, dbfs / 20.0) * std::sqrt(2.0);
    const std::size_t start = clip.samples.size();
    for (std::size_t i = 0; i < samples; ++i)
        clip.samples.push_back(static_cast<std::int16_t>(peak * std::sin(2 * M_PI * hz * double(start + i) / Clip::kRate)));
}

// The largest step from one sample to the next in [from, to): a cut in a waveform is a step.
int largestStep(const Clip& clip, std::size_t from, std::size_t to)
{
    int largest = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        largest = std::max(largest, std::abs(clip.samples[i] - clip.samples[i - 1]));
    return largest;
}

} // namespace

TEST(SpacePauses, OnlyPausesMadeOfHalfWidthSpacesAreFound)
{
    const struct {
        const char* name;
        const char* piece;
        std::vector<Word> words;
        std::vector<Label> labels;
        std::vector<SampleSpan> expected;
    } cases[] = {
        {"a space, then a comma", "苦手な 文字を、言います。",
         {spoken("ニガテ"), spoken("ナ"), kBlank, spoken("モジ"), spoken("ヲ"), kComma, spoken("イイマス"), kStop},
         kTwoPauses, {ms(900, 1320)}},
        {"two spaces in a row, then one", "苦手な  文字を 言います。",
         {spoken("ニガテナ"), kBlank, kBlank, spoken("モジヲ"), kBlank, spoken("イイマス"), kStop},
         kTwoPauses, {ms(900, 1320), ms(1800, 2235)}},
        {"a full-width space is the text's own pause", "アメリカ　Ａ。 ゼブラ Ｚ。",
         {spoken("アメリカ"), kBlank, spoken("エイ"), kStop, kBlank, spoken("ゼブラ"), kBlank, spoken("ズィー"), kStop},
         {{"sil", 0, 400}, {"a", 400, 900}, {"pau", 900, 1320}, {"i", 1320, 1800}, {"pau", 1800, 2235},
          {"u", 2235, 2700}, {"pau", 2700, 3100}, {"e", 3100, 3500}, {"sil", 3500, 4000}},
         {ms(2700, 3100)}},
        {"a space beside a comma keeps the comma's pause", "あ 、い、 う。",
         {spoken("ア"), kBlank, kComma, spoken("イ"), kComma, kBlank, spoken("ウ"), kStop}, kTwoPauses, {}},
        {"marks after the last word are the final silence", "あ い う ；。",
         {spoken("ア"), kBlank, spoken("イ"), kBlank, spoken("ウ"), kBlank, kSemicolon, kStop},
         kTwoPauses, {ms(900, 1320), ms(1800, 2235)}},
        {"no space", "苦手な、文字を、言います。",
         {spoken("ニガテナ"), kComma, spoken("モジヲ"), kComma, spoken("イイマス"), kStop}, kTwoPauses, {}},
        // What does not pair up is left as the synthesizer made it.
        {"fewer pauses than runs of marks", "あ い う。",
         {spoken("ア"), kBlank, spoken("イ"), kBlank, spoken("ウ"), kStop},
         {{"sil", 0, 400}, {"a", 400, 900}, {"pau", 900, 1320}, {"i", 1320, 2700}, {"sil", 2700, 3200}}, {}},
        {"the analysis has fewer blanks than the text", "あ い う。",
         {spoken("ア"), kBlank, spoken("イ"), kComma, spoken("ウ"), kStop}, kTwoPauses, {}},
        {"the analysis has more blanks than the text", "あ い、う。",
         {spoken("ア"), kBlank, spoken("イ"), kBlank, spoken("ウ"), kStop}, kTwoPauses, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spacePauses(QString::fromUtf8(c.piece), traceOf(c.words, c.labels)), c.expected);
    }
    // No trace (the synthesizer could not write it): nothing is touched.
    EXPECT_TRUE(spacePauses(QStringLiteral("苦手な 文字を。"), QString()).empty());
}

TEST(SpacePauses, ThePauseIsShortenedAsTheWordsAreAtOtherSpeeds)
{
    EXPECT_EQ(spacePauseSamples(1.0), 150 * kPerMs);
    // At speed 2 half as long, as the words; twice as long at speed 0.5.
    EXPECT_NEAR(static_cast<double>(spacePauseSamples(std::pow(2.0, kRatePerSpeedExponent))), 75.0 * kPerMs, 1.0 * kPerMs);
    EXPECT_NEAR(static_cast<double>(spacePauseSamples(std::pow(0.5, kRatePerSpeedExponent))), 300.0 * kPerMs, 1.0 * kPerMs);
}

TEST(SpacePauses, APauseLosesItsMiddleAndTheWordsStayAsTheyWere)
{
    // Words as tones, the pauses between them a faint hum (as a synthesizer's pauses are never
    // quite silent): a cut through the hum without a crossfade is a step.
    Clip clip;
    appendTone(clip, 300 * kPerMs, -20, 440);
    const std::size_t firstPause = clip.samples.size();
    appendTone(clip, 420 * kPerMs, -60, 97);
    appendTone(clip, 300 * kPerMs, -20, 330);
    const std::size_t secondPause = clip.samples.size();
    appendTone(clip, 120 * kPerMs, -60, 97);  // already short: stays
    appendTone(clip, 300 * kPerMs, -20, 550);
    const std::size_t length = 150 * kPerMs;
    const std::size_t cut = 420 * kPerMs - length;

    const Clip shortened = withPausesShortened(
        clip, {{firstPause, firstPause + 420 * kPerMs}, {secondPause, secondPause + 120 * kPerMs}}, 150 * kPerMs);

    ASSERT_EQ(shortened.samples.size(), clip.samples.size() - cut);
    // Everything up to the crossfade before the middle of the pause, and everything after it, sample
    // for sample.
    const std::size_t seam = firstPause + length / 2;
    const auto unchangedBefore = static_cast<std::ptrdiff_t>(seam - 20 * kPerMs);
    EXPECT_TRUE(std::equal(clip.samples.begin(), clip.samples.begin() + unchangedBefore, shortened.samples.begin()));
    EXPECT_TRUE(std::equal(clip.samples.begin() + static_cast<std::ptrdiff_t>(seam + cut), clip.samples.end(),
                           shortened.samples.begin() + static_cast<std::ptrdiff_t>(seam)));
    // No click where the halves meet: no step larger than the hum's own.
    const int humStep = largestStep(clip, firstPause + 10 * kPerMs, firstPause + 400 * kPerMs);
    EXPECT_LE(largestStep(shortened, seam - 30 * kPerMs, seam + 10 * kPerMs), humStep + 1);
}

TEST(SpacePauses, APauseNoLongerThanTheShortOneStays)
{
    Clip clip;
    appendTone(clip, 100 * kPerMs, -20, 440);
    appendTone(clip, 25 * kPerMs, -60, 97);  // as at speed 2
    appendTone(clip, 100 * kPerMs, -20, 440);
    const SampleSpan pause{100 * kPerMs, 125 * kPerMs};
    EXPECT_EQ(withPausesShortened(clip, {pause}, 75 * kPerMs).samples, clip.samples);
    EXPECT_EQ(withPausesShortened(clip, {pause}, 25 * kPerMs).samples, clip.samples);
    // A pause reaching past the clip's end (a label after the last sample) is cut within the clip.
    const std::size_t size = clip.samples.size();
    EXPECT_EQ(withPausesShortened(clip, {{125 * kPerMs, 400 * kPerMs}}, 50 * kPerMs).samples.size(),
              size - (100 * kPerMs - 50 * kPerMs));
}
