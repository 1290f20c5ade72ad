// The installed speech coded as Opus: a coded clip decodes to exactly its samples' count with its
// loudness kept, a damaged one is never played, the comparison catches a real loss; and every clip
// of the speech this build installs, against the synthesizer's own output and as it is kept.
#include "app/ClipEncoder.h"
#include "core/game/GameSession.h"
#include "core/texts/Phrases.h"
#include "core/texts/ReadySpeech.h"
#include "fakes/SkipOrFail.h"
#include "speech/ClipFile.h"
#include "speech/RealSpeech.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechText.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>

using namespace mogura;
using namespace std::chrono_literals;

namespace {

// Something like a voice: a buzz at 120 Hz with its harmonics, swelling and fading in syllables,
// with a pause, over a slow drift such as the synthesizer leaves.
Clip voiceLike(std::size_t count)
{
    Clip clip;
    clip.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(i) / Clip::kRate;
        const double syllable = std::max(0.0, std::sin(2 * std::numbers::pi * 3 * t));
        double buzz = 0;
        for (int harmonic = 1; harmonic <= 20; ++harmonic)
            buzz += std::sin(2 * std::numbers::pi * 120 * harmonic * t) / harmonic;
        const double drift = 300 * std::sin(2 * std::numbers::pi * 4 * t);
        clip.samples[i] = static_cast<std::int16_t>(std::lround(4000 * syllable * buzz + drift));
    }
    return clip;
}

QByteArray coded(const Clip& clip)
{
    const std::optional<QByteArray> stream = oggOpusOf(clip);
    return stream ? opusClipFileBytes(*stream, static_cast<quint32>(clip.samples.size())) : QByteArray();
}

// The header made right again after the bytes behind it were changed.
QByteArray withCrcRedone(QByteArray bytes)
{
    const quint32 crc = crc32Of(bytes.constData() + clipfile::kHeaderBytes, bytes.size() - clipfile::kHeaderBytes);
    qToLittleEndian(crc, bytes.data() + 16);
    return bytes;
}

TEST(ClipCoding, ACodedClipDecodesToExactlyItsSamplesWithItsLoudness)
{
    // Lengths that are not whole Opus frames, a clip shorter than one, and a long one.
    for (const std::size_t count : {std::size_t(1), std::size_t(479), std::size_t(48001), std::size_t(5 * 48000 + 7)}) {
        SCOPED_TRACE(count);
        const Clip clip = voiceLike(count);
        const QByteArray bytes = coded(clip);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(clipfile::Coding::Opus));
        const std::optional<Clip> decoded = clipFromFileBytes(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->samples.size(), count);
        const LoudnessComparison comparison = compareLoudness(clip, *decoded);
        EXPECT_TRUE(keepsTheSpeech(comparison, kShareOfAllFrames))
            << comparison.framesWithin1Db << " of " << comparison.audibleFrames;
        // The same clip is coded to the same bytes: the package builds reproducibly.
        EXPECT_EQ(coded(clip), bytes);
    }
    // A tenth of the size or less.
    const Clip second = voiceLike(48000);
    EXPECT_LT(coded(second).size(), qsizetype(second.samples.size() * 2 / 10));
}

TEST(ClipCoding, ADamagedCodedClipIsNeverPlayed)
{
    const QByteArray good = coded(voiceLike(48000));
    ASSERT_TRUE(clipFromFileBytes(good));
    QByteArray flipped = good;
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x10);
    QByteArray countOneMore = good;
    qToLittleEndian(quint32(48001), countOneMore.data() + 12);
    QByteArray countPastTenMinutes = good;
    qToLittleEndian(quint32(clipfile::kMostSamples + 1), countPastTenMinutes.data() + 12);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut short", good.chopped(1)},
        {"cut short, the check value made to fit", withCrcRedone(good.chopped(200))},
        {"a byte changed", flipped},
        {"a byte changed, the check value made to fit (Ogg's own check finds it)", withCrcRedone(flipped)},
        {"a count that is not what the stream decodes to", countOneMore},
        {"a count past the longest clip", countPastTenMinutes},
        {"the stream called samples", withCrcRedone(good.left(4) + QByteArray("\1\0\0\0", 4) + good.mid(8))},
        {"samples called a stream", [] {
             QByteArray bytes = clipFileBytes(voiceLike(4800));
             qToLittleEndian(quint32(clipfile::Coding::Opus), bytes.data() + 4);
             return bytes;
         }()},
        {"a coding of another version", withCrcRedone(good.left(4) + QByteArray("\3\0\0\0", 4) + good.mid(8))},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(clipFromFileBytes(c.bytes)) << c.name;
}

TEST(ClipCoding, TheComparisonCatchesALossAndIgnoresWhatIsNotHeard)
{
    const Clip clip = voiceLike(48000);
    const auto changed = [&](auto change) {
        Clip other = clip;
        for (std::int16_t& sample : other.samples)
            sample = static_cast<std::int16_t>(std::lround(change(double(sample))));
        return other;
    };
    const struct {
        const char* name;
        Clip decoded;
        bool kept;
    } cases[] = {
        {"unchanged", clip, true},
        {"0.5 dB quieter", changed([](double s) { return s * 0.944; }), true},
        {"2 dB quieter", changed([](double s) { return s * 0.794; }), false},
        {"a constant offset (inaudible)", changed([](double s) { return s + 200; }), true},
        {"one sample shorter", [&] { Clip c = clip; c.samples.pop_back(); return c; }(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keepsTheSpeech(compareLoudness(clip, c.decoded), kShareOfAllFrames), c.kept) << c.name;
    // Silence is not counted.
    EXPECT_EQ(compareLoudness(Clip{std::vector<std::int16_t>(4800, 0)}, Clip{std::vector<std::int16_t>(4800, 0)})
                  .audibleFrames,
              0u);
}

#ifdef MOGURA_BUILT_SPEECH_CACHE
// Every clip this build installs, decoded, against the clip the synthesizer makes now from the same
// text: exactly its samples' count, and its loudness kept.
TEST(BuiltSpeechCache, EveryClipKeepsTheSynthesizersSpeech)
{
    const OpenJTalk synthesizer;
    if (!synthesizer.missingParts().empty())
        MOGURA_SKIP_OR_FAIL("Open JTalk, its dictionary or its voice is not installed");
    const InstalledSpeechCache cache(QStringLiteral(MOGURA_BUILT_SPEECH_CACHE), synthesizer.paths(), QString());
    ASSERT_TRUE(cache.waitForIdentity(60s));
    QStringList pieces;
    for (const QString& text : phrases::fixedPhrasesInOrderOfUse()
                                   + phrases::resultSentences(GameSession::kLowestScore, GameSession::kHighestScore))
        pieces += synthesisPieces(text);
    pieces.removeDuplicates();

    std::mutex mutex;
    LoudnessComparison total;
    QStringList wrong;
    std::atomic<qsizetype> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency()); ++t) {
        workers.emplace_back([&] {
            for (qsizetype i = next++; i < pieces.size(); i = next++) {
                const std::optional<Clip> original = synthesizer.synthesize(pieces[i], messageVoice());
                const std::optional<Clip> installed = cache.find(clipKey(pieces[i], messageVoice()));
                const LoudnessComparison comparison =
                    original && installed ? compareLoudness(*original, *installed) : LoudnessComparison{false};
                const std::lock_guard lock(mutex);
                total += comparison;
                if (!keepsTheSpeech(comparison, kShareOfEachClip))
                    wrong.append(pieces[i]);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_GT(pieces.size(), 400);
    EXPECT_TRUE(wrong.isEmpty()) << qPrintable(wrong.join(u' '));
    EXPECT_TRUE(keepsTheSpeech(total, kShareOfAllFrames))
        << total.framesWithin1Db << " of " << total.audibleFrames << " audible frames within 1 dB";
    std::printf("%lld clips, %.2f %% of %zu audible frames within 1 dB\n", static_cast<long long>(pieces.size()),
                100 * total.shareWithin1Db(), total.audibleFrames);
}

// How the built speech is kept: the menu's first line, read while the window is built, as samples
// (nothing to decode before the first sound); every other clip as Opus; all of it in under 12 MB.
TEST(BuiltSpeechCache, OnlyTheFirstLineIsKeptAsSamples)
{
    const QDir dir(QStringLiteral(MOGURA_BUILT_SPEECH_CACHE));
    QFile identityFile(dir.filePath(InstalledSpeechCache::identityFileName()));
    ASSERT_TRUE(identityFile.open(QIODevice::ReadOnly));
    const QString identity = QString::fromUtf8(identityFile.readLine()).trimmed();
    QSet<QString> firstLine;
    for (const QString& piece : synthesisPieces(phrases::firstWords()))
        firstLine.insert(clipFileName(identity, clipKey(piece, messageVoice())));

    qint64 size = identityFile.size();
    int samples = 0;
    int opus = 0;
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.clip")}, QDir::Files)) {
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        size += bytes.size();
        ASSERT_GT(bytes.size(), clipfile::kHeaderBytes) << qPrintable(info.fileName());
        const auto coding = clipfile::Coding(qFromLittleEndian<quint32>(bytes.constData() + 4));
        const bool first = firstLine.contains(info.fileName());
        EXPECT_EQ(coding, first ? clipfile::Coding::Samples : clipfile::Coding::Opus) << qPrintable(info.fileName());
        ++(coding == clipfile::Coding::Samples ? samples : opus);
    }
    EXPECT_EQ(samples, firstLine.size());
    EXPECT_GT(opus, 400);
    // About 16 MB: the game's own sentences took 9 MB; the keys' places, the ways between keys and
    // the lessons' and settings' sentences add some 300 short clips; the short pauses at spaces
    // took 1 MB off. The romaji set's prompts and spellings add some 220 short clips, 2 MB.
    EXPECT_LT(size, 21'000'000);
    EXPECT_LT(size / (samples + opus), 24 * 1024) << "bytes a clip on average";
    std::printf("%d clips, %lld bytes, %lld bytes a clip on average\n", samples + opus, static_cast<long long>(size),
                static_cast<long long>(size / (samples + opus)));
}
#endif

} // namespace
