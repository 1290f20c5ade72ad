// How a synthesizer's output becomes a clip: the silence around the speech is cut, so that the
// first sound is heard as soon as the clip plays, and nothing the player could hear is lost.
#include "speech/OpenJTalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace mogura;

namespace {

constexpr std::size_t kPerMs = Clip::kRate / 1000;

// A sample's magnitude at this level.
double amplitudeAt(double dbfs)
{
    return 32768.0 * std::pow(10.0, dbfs / 20.0);
}

// Amplitude of a sine whose RMS is at this level.
double peakAt(double dbfs)
{
    return amplitudeAt(dbfs) * std::sqrt(2.0);
}

void appendTone(Clip& clip, std::size_t samples, double dbfs)
{
    for (std::size_t i = 0; i < samples; ++i)
        clip.samples.push_back(static_cast<std::int16_t>(peakAt(dbfs) * std::sin(2 * M_PI * 440.0 * double(i) / Clip::kRate)));
}

void appendSilence(Clip& clip, std::size_t samples)
{
    clip.samples.insert(clip.samples.end(), samples, 0);
}

// Index of the first sample louder than the level, or the size.
std::size_t firstLouderThan(const Clip& clip, double dbfs)
{
    for (std::size_t i = 0; i < clip.samples.size(); ++i) {
        if (std::abs(clip.samples[i]) > amplitudeAt(dbfs))
            return i;
    }
    return clip.samples.size();
}

std::size_t countLouderThan(const Clip& clip, double dbfs)
{
    std::size_t count = 0;
    for (const std::int16_t sample : clip.samples)
        count += std::abs(sample) > amplitudeAt(dbfs);
    return count;
}

} // namespace

struct LeadCase {
    const char* name;
    std::size_t silence;   // samples of digital silence first
    std::size_t hum;       // then samples of a hum at -60 dBFS, below what counts as sound
    std::size_t rise;      // then samples of a soft start at -45 dBFS
    double keptLeadMs;     // what the trimmed clip keeps before the rise or the speech
    bool click = false;    // a lone millisecond at -45 dBFS 8 ms before the speech
};

void PrintTo(const LeadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClipTrimLead : public ::testing::TestWithParam<LeadCase> {};

TEST_P(ClipTrimLead, TheClipStartsTwoMillisecondsBeforeItsFirstAudibleMillisecond)
{
    const LeadCase& c = GetParam();
    Clip clip;
    appendSilence(clip, c.silence);
    if (c.click) {
        appendTone(clip, kPerMs, -45);
        appendSilence(clip, 7 * kPerMs);
    }
    appendTone(clip, c.hum, -60);
    appendTone(clip, c.rise, -45);
    appendTone(clip, 300 * kPerMs, -12);
    appendSilence(clip, 200 * kPerMs);

    const Clip trimmed = trimmedOfSilence(clip);

    // Where the sound starts in the trimmed clip: the rise when there is one, else the speech.
    const std::size_t start = firstLouderThan(trimmed, c.rise ? -50 : -20);
    EXPECT_GE(double(start) / kPerMs, c.keptLeadMs - 0.05);
    EXPECT_LT(double(start) / kPerMs, c.keptLeadMs + 1.0) << "the onset is placed to the millisecond";
    if (!c.click) {
        // Nothing audible is cut.
        EXPECT_EQ(countLouderThan(trimmed, -50), countLouderThan(clip, -50));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Leads, ClipTrimLead,
    ::testing::Values(
        // An onset in the middle of a 10 ms frame: the quiet first half of that frame goes too.
        LeadCase{"OnsetMidFrame", 1234 * kPerMs / 10, 0, 0, 2.0},
        LeadCase{"OnsetOnAFrameEdge", 200 * kPerMs, 0, 0, 2.0},
        // A hum below -50 dBFS is silence; a soft start above it is sound and stays.
        LeadCase{"HumBeforeSpeech", 100 * kPerMs, 37 * kPerMs, 0, 2.0},
        LeadCase{"SoftStartKept", 100 * kPerMs + 7, 0, 4 * kPerMs, 2.0},
        // A click before the speech is not where it starts.
        LeadCase{"ClickBeforeSpeech", 100 * kPerMs, 0, 0, 2.0, true},
        // Speech from the first sample: nothing to keep before it.
        LeadCase{"SpeechFromTheFirstSample", 0, 0, 0, 0.0}),
    [](const ::testing::TestParamInfo<LeadCase>& info) { return std::string(info.param.name); });

TEST(ClipTrim, TheDecayAfterTheSpeechStaysAndTheSilenceAfterItGoes)
{
    Clip clip;
    appendSilence(clip, 100 * kPerMs);
    appendTone(clip, 300 * kPerMs, -12);
    appendTone(clip, 25 * kPerMs, -45);  // the decay
    appendSilence(clip, 500 * kPerMs);

    const Clip trimmed = trimmedOfSilence(clip);

    std::size_t lastDecay = 0;
    for (std::size_t i = 0; i < trimmed.samples.size(); ++i) {
        if (std::abs(trimmed.samples[i]) > amplitudeAt(-50))
            lastDecay = i;
    }
    const double afterDecayMs = double(trimmed.samples.size() - lastDecay) / kPerMs;
    EXPECT_GT(afterDecayMs, 0.0);
    EXPECT_LE(afterDecayMs, 21.0) << "at most the 10 ms kept after the last audible 10 ms frame";
}

TEST(ClipTrim, AClipWithNothingAudibleBecomesEmpty)
{
    Clip clip;
    appendSilence(clip, 50 * kPerMs);
    appendTone(clip, 100 * kPerMs, -60);
    EXPECT_TRUE(trimmedOfSilence(clip).samples.empty());
}
