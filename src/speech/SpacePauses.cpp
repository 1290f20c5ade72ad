#include "speech/SpacePauses.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace mogura {

namespace {

// The label times of the trace are in units of 100 ns.
constexpr long long kLabelTicksPerSecond = 10'000'000;
// How long the two halves of a shortened pause overlap: long enough that no click is heard and that
// the Opus coder of the installed speech settles as it did over the whole pause (at 5 ms a short
// prompt's onset after the pause lost its loudness), short against any pause.
constexpr std::size_t kCrossfade = Clip::kRate * 20 / 1000;

// One word of the synthesizer's text analysis: the 3rd field is the detail of its part of speech
// ("空白" for a blank), the 10th how it is said, "、" (or "？") for a mark it pauses at instead.
struct AnalysedWord {
    bool blank = false;
    bool pauseMark = false;
};

struct Trace {
    std::vector<AnalysedWord> words;
    std::vector<SampleSpan> pauses;  // the "pau" labels, in samples
};

std::optional<SampleSpan> pauseLabel(const QString& line)
{
    // "<begin> <end> p1^p2-p3+p4=p5/A:...": the phoneme is p3.
    const QStringList fields = line.split(u' ');
    if (fields.size() != 3)
        return std::nullopt;
    const QString& label = fields[2];
    const qsizetype minus = label.indexOf(u'-');
    const qsizetype plus = label.indexOf(u'+', minus + 1);
    if (minus < 0 || plus < 0 || label.mid(minus + 1, plus - minus - 1) != QStringLiteral("pau"))
        return std::nullopt;
    bool beginRead = false;
    bool endRead = false;
    const long long begin = fields[0].toLongLong(&beginRead);
    const long long end = fields[1].toLongLong(&endRead);
    if (!beginRead || !endRead || begin < 0 || end <= begin)
        return std::nullopt;
    const auto sample = [](long long ticks) {
        return static_cast<std::size_t>(ticks * Clip::kRate / kLabelTicksPerSecond);
    };
    return SampleSpan{sample(begin), sample(end)};
}

Trace parsedTrace(const QString& text)
{
    Trace trace;
    QString section;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(u'[')) {
            section = line;
            continue;
        }
        if (section == QStringLiteral("[Text analysis result]")) {
            const QStringList fields = line.split(u',');
            if (fields.size() > 9)
                trace.words.push_back({fields[2] == QStringLiteral("空白"),
                                       fields[9] == QStringLiteral("、") || fields[9] == QStringLiteral("？")});
        } else if (section == QStringLiteral("[Output label]")) {
            if (const std::optional<SampleSpan> pause = pauseLabel(line))
                trace.pauses.push_back(*pause);
        }
    }
    return trace;
}

// For each blank of the piece in order, whether it is a half-width space (or a full-width one).
std::vector<bool> halfWidthBlanks(const QString& piece)
{
    std::vector<bool> blanks;
    for (QChar c : piece) {
        if (c == u' ' || c == u'\u3000')
            blanks.push_back(c == u' ');
    }
    return blanks;
}

} // namespace

std::vector<SampleSpan> spacePauses(const QString& piece, const QString& traceText)
{
    const Trace trace = parsedTrace(traceText);
    const std::vector<bool> halfWidth = halfWidthBlanks(piece);
    // The runs of marks between two spoken words, each true when it is made of half-width spaces
    // only. The synthesizer pauses once for each such run; marks before the first word and after
    // the last are its silence at either end.
    std::vector<bool> runsOfSpaces;
    std::size_t blank = 0;
    bool spoken = false;
    bool inRun = false;
    bool spacesOnly = true;
    for (const AnalysedWord& word : trace.words) {
        if (word.pauseMark) {
            if (word.blank && blank >= halfWidth.size())
                return {};
            spacesOnly = spacesOnly && word.blank && halfWidth[blank];
            blank += word.blank ? 1 : 0;
            inRun = true;
            continue;
        }
        if (inRun && spoken)
            runsOfSpaces.push_back(spacesOnly);
        spoken = true;
        inRun = false;
        spacesOnly = true;
    }
    if (blank != halfWidth.size() || runsOfSpaces.size() != trace.pauses.size())
        return {};
    std::vector<SampleSpan> pauses;
    for (std::size_t i = 0; i < runsOfSpaces.size(); ++i) {
        if (runsOfSpaces[i])
            pauses.push_back(trace.pauses[i]);
    }
    return pauses;
}

std::size_t spacePauseSamples(double rate)
{
    const double seconds = std::chrono::duration<double>(kSpacePause).count() *
                           std::pow(rate > 0 ? rate : 1.0, -1.0 / kRatePerSpeedExponent);
    return static_cast<std::size_t>(std::lround(seconds * Clip::kRate));
}

Clip withPausesShortened(const Clip& clip, const std::vector<SampleSpan>& pauses, std::size_t length)
{
    const std::vector<std::int16_t>& in = clip.samples;
    Clip shortened;
    shortened.samples.reserve(in.size());
    const std::size_t crossfade = std::min(kCrossfade, length / 2);
    std::size_t copied = 0;  // samples of the clip up to here are in shortened
    for (const SampleSpan& pause : pauses) {
        const std::size_t end = std::min(pause.end, in.size());
        if (pause.begin < copied || end <= pause.begin || end - pause.begin <= length)
            continue;
        // [cut, resume) goes; the crossfade ends at cut on the left and at resume on the right.
        const std::size_t cut = pause.begin + length / 2;
        const std::size_t resume = end - (length - length / 2);
        shortened.samples.insert(shortened.samples.end(), in.begin() + static_cast<std::ptrdiff_t>(copied),
                                 in.begin() + static_cast<std::ptrdiff_t>(cut - crossfade));
        for (std::size_t i = 0; i < crossfade; ++i) {
            const double fadeIn = (static_cast<double>(i) + 0.5) / static_cast<double>(crossfade);
            const double mixed = in[cut - crossfade + i] * (1.0 - fadeIn) + in[resume - crossfade + i] * fadeIn;
            shortened.samples.push_back(static_cast<std::int16_t>(std::lround(mixed)));
        }
        copied = resume;
    }
    shortened.samples.insert(shortened.samples.end(), in.begin() + static_cast<std::ptrdiff_t>(copied), in.end());
    return shortened;
}

QString spacePauseRecipe()
{
    return QStringLiteral("pauses: the synthesizer's pause at half-width spaces alone cut to %1 ms (at rate 1, "
                          "rate^-1/%2), crossfaded over %3 ms")
        .arg(kSpacePause.count())
        .arg(kRatePerSpeedExponent)
        .arg(kCrossfade * 1000 / Clip::kRate);
}

} // namespace mogura
