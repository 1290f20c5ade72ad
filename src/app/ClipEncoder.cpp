#include "app/ClipEncoder.h"

#include <opusenc.h>

#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace mogura {

namespace {

constexpr std::size_t kFrame = Clip::kRate / 100;
// Quieter frames are silence: the level at which the game cuts its clips.
constexpr double kSilenceDb = -50.0;

struct EncoderCloser {
    void operator()(OggOpusEnc* encoder) const { ope_encoder_destroy(encoder); }
};
struct CommentsCloser {
    void operator()(OggOpusComments* comments) const { ope_comments_destroy(comments); }
};

int appendTo(void* bytes, const unsigned char* data, opus_int32 length)
{
    static_cast<QByteArray*>(bytes)->append(reinterpret_cast<const char*>(data), length);
    return 0;
}

int closeNothing(void*)
{
    return 0;
}

double decibelsOf(const double* samples, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += samples[i] * samples[i];
    const double rms = std::sqrt(sum / double(count)) / 32768.0;
    return rms > 0 ? 20.0 * std::log10(rms) : -200.0;
}

// A second-order filter, in direct form I.
struct Biquad {
    std::array<double, 3> b;
    std::array<double, 3> a;  // a[0] is 1

    std::vector<double> applied(const std::vector<double>& x) const
    {
        std::vector<double> y(x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            y[i] = b[0] * x[i] + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2;
            x2 = std::exchange(x1, x[i]);
            y2 = std::exchange(y1, y[i]);
        }
        return y;
    }
};

// The K-weighting of loudness meters (ITU-R BS.1770, at 48 kHz): a shelf that weighs the highs as
// the head does, then a high-pass near 38 Hz. Without it the synthesizer's inaudible drift below
// 20 Hz, which every lossy coder removes, would count as a loss of loudness.
std::vector<double> kWeighted(const std::vector<std::int16_t>& samples)
{
    static constexpr Biquad kShelf{{1.53512485958697, -2.69169618940638, 1.19839281085285},
                                   {1.0, -1.69065929318241, 0.73248077421585}};
    static constexpr Biquad kHighPass{{1.0, -2.0, 1.0}, {1.0, -1.99004745483398, 0.99007225036621}};
    return kHighPass.applied(kShelf.applied(std::vector<double>(samples.begin(), samples.end())));
}

} // namespace

std::optional<QByteArray> oggOpusOf(const Clip& clip, int bitsPerSecond)
{
    QByteArray stream;
    const OpusEncCallbacks callbacks{&appendTo, &closeNothing};
    const std::unique_ptr<OggOpusComments, CommentsCloser> comments(ope_comments_create());
    int error = OPE_OK;
    const std::unique_ptr<OggOpusEnc, EncoderCloser> encoder(
        ope_encoder_create_callbacks(&callbacks, &stream, comments.get(), Clip::kRate, 1, 0, &error));
    if (!encoder || error != OPE_OK)
        return std::nullopt;
    // A fixed serial number (instead of a random one) and no room left for editing the comments:
    // the same clip gives the same bytes, and no byte is spent on padding. The transform coder
    // ("music") in 10 ms frames: the speech coder loses up to 5 dB in 10 % of the 10 ms frames
    // at any bit rate, the transform coder in 20 ms frames smears the quiet ends of words.
    const bool configured = ope_encoder_ctl(encoder.get(), OPE_SET_SERIALNO(1)) == OPE_OK
                            && ope_encoder_ctl(encoder.get(), OPE_SET_COMMENT_PADDING(0)) == OPE_OK
                            && ope_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(bitsPerSecond)) == OPE_OK
                            && ope_encoder_ctl(encoder.get(), OPUS_SET_SIGNAL(OPUS_SIGNAL_MUSIC)) == OPE_OK
                            && ope_encoder_ctl(encoder.get(), OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_10_MS)) == OPE_OK
                            && ope_encoder_ctl(encoder.get(), OPUS_SET_COMPLEXITY(10)) == OPE_OK;
    if (!configured)
        return std::nullopt;
    if (ope_encoder_write(encoder.get(), clip.samples.data(), static_cast<int>(clip.samples.size())) != OPE_OK
        || ope_encoder_drain(encoder.get()) != OPE_OK)
        return std::nullopt;
    return stream;
}

LoudnessComparison compareLoudness(const Clip& original, const Clip& decoded)
{
    LoudnessComparison result;
    result.sameLength = original.samples.size() == decoded.samples.size();
    const std::vector<double> before = kWeighted(original.samples);
    const std::vector<double> after = kWeighted(decoded.samples);
    const std::size_t count = std::min(before.size(), after.size());
    for (std::size_t at = 0; at < count; at += kFrame) {
        const std::size_t length = std::min(kFrame, count - at);
        // Silence by the same measure, at the level where the game cuts its clips.
        const double level = decibelsOf(before.data() + at, length);
        if (level <= kSilenceDb)
            continue;
        ++result.audibleFrames;
        if (std::abs(decibelsOf(after.data() + at, length) - level) <= 1.0)
            ++result.framesWithin1Db;
    }
    return result;
}

bool keepsTheSpeech(const LoudnessComparison& comparison, double share)
{
    return comparison.sameLength && comparison.shareWithin1Db() >= share;
}

} // namespace mogura
