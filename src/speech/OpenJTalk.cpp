#include "speech/OpenJTalk.h"

#include "speech/SpacePauses.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <SDL.h>

#include <cmath>

namespace mogura {

namespace {

// A synthesizer that takes longer than this on one sentence is stuck.
constexpr int kSynthesisTimeoutMs = 20000;

// -50 dBFS over 10 ms frames: quieter frames count as silence.
constexpr double kSilenceRms = 32768.0 * 0.0031622776601683794;
constexpr std::size_t kFrame = Clip::kRate / 100;
// The onset is then placed to the millisecond: every millisecond of quiet before it is a
// millisecond the player waits for the first sound.
constexpr std::size_t kOnsetStep = Clip::kRate / 1000;
// Kept around the audible part: the rise before it, the decay after it.
constexpr std::size_t kLeadMargin = Clip::kRate * 2 / 1000;
constexpr std::size_t kTailMargin = Clip::kRate * 10 / 1000;

// Runs program with arguments, input on stdin; its stdout if it exits with status 0. QProcess
// takes an argument vector (no shell), keeps both pipes flowing while it waits, and writes stdin
// without raising SIGPIPE when the program stops reading early. A run ended by a signal from
// outside (seen on a busy desktop) is tried once more before the text is given up.
std::optional<QByteArray> runOnce(const QString& program, const QStringList& arguments, const QByteArray& input,
                                  bool& killed)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(kSynthesisTimeoutMs))
        return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(kSynthesisTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    killed = process.exitStatus() == QProcess::CrashExit;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

std::optional<QByteArray> runProgram(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    bool killed = false;
    std::optional<QByteArray> output = runOnce(program, arguments, input, killed);
    if (!output && killed)
        output = runOnce(program, arguments, input, killed);
    return output;
}

double frameRms(const std::int16_t* samples, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return count ? std::sqrt(sum / count) : 0.0;
}

QString fileStamp(const QString& path)
{
    const QFileInfo info(path);
    return QStringLiteral("%1:%2:%3").arg(path).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

QStringList VoiceSound::arguments() const
{
    return {QStringLiteral("-r"), QString::number(speedRate, 'f', 3), QStringLiteral("-fm"),
            QString::number(halfTones, 'f', 3), QStringLiteral("-g"), QString::number(gainDb, 'f', 2)};
}

QString VoiceSound::key() const
{
    const QString sound = arguments().join(u' ');
    return voice.isEmpty() ? sound : sound + QStringLiteral(" -m ") + voice + u' ' + voiceStamp;
}

OpenJTalk::Paths OpenJTalk::debianPaths()
{
    return {QStringLiteral("/usr/bin/open_jtalk"), QStringLiteral("/var/lib/mecab/dic/open-jtalk/naist-jdic"),
            QStringLiteral("/usr/share/hts-voice/nitech-jp-atr503-m001/nitech_jp_atr503_m001.htsvoice")};
}

OpenJTalk::OpenJTalk(Paths paths) : m_paths(std::move(paths)) {}

std::vector<OpenJTalk::MissingPart> OpenJTalk::missingParts() const
{
    std::vector<MissingPart> missing;
    const QFileInfo program(m_paths.program);
    if (!program.isFile() || !program.isExecutable())
        missing.push_back({QStringLiteral("the speech synthesizer %1").arg(m_paths.program), QStringLiteral("open-jtalk")});
    if (!QFileInfo(m_paths.dictionary + QStringLiteral("/sys.dic")).isFile())
        missing.push_back({QStringLiteral("the synthesizer's dictionary %1").arg(m_paths.dictionary),
                           QStringLiteral("open-jtalk-mecab-naist-jdic")});
    if (!QFileInfo(m_paths.voice).isFile())
        missing.push_back({QStringLiteral("the synthesizer's voice %1 (from Debian's contrib section)").arg(m_paths.voice),
                           QStringLiteral("hts-voice-nitech-jp-atr503-m001")});
    return missing;
}

QString OpenJTalk::identity() const
{
    return QStringList{fileStamp(m_paths.program), fileStamp(m_paths.dictionary + QStringLiteral("/sys.dic")),
                       fileStamp(m_paths.voice), spacePauseRecipe()}
        .join(u'|');
}

QStringList OpenJTalk::baseArguments(const QString& voice) const
{
    return {QStringLiteral("-x"), m_paths.dictionary, QStringLiteral("-m"), voice.isEmpty() ? m_paths.voice : voice};
}

QStringList OpenJTalk::wavArguments(const VoiceSound& sound) const
{
    return baseArguments(sound.voice) + sound.arguments() + QStringList{QStringLiteral("-ow"), QStringLiteral("/dev/stdout")};
}

QByteArray OpenJTalk::synthesizeWav(const QString& line, const VoiceSound& sound) const
{
    return runProgram(m_paths.program, wavArguments(sound), line.toUtf8()).value_or(QByteArray());
}

std::optional<Clip> OpenJTalk::synthesize(const QString& line, const VoiceSound& sound) const
{
    // The trace (with the pauses' times) goes to a file in a folder only this user can read; the
    // WAV comes on stdout as always. Without such a folder the synthesizer's pauses stay.
    const QTemporaryDir traceDir;
    const QString tracePath = traceDir.isValid() ? traceDir.filePath(QStringLiteral("trace")) : QString();
    QStringList arguments = wavArguments(sound);
    if (!tracePath.isEmpty())
        arguments << QStringLiteral("-ot") << tracePath;
    const std::optional<Clip> clip =
        clipFromWav(runProgram(m_paths.program, arguments, line.toUtf8()).value_or(QByteArray()));
    if (!clip)
        return std::nullopt;
    QFile trace(tracePath);
    const QString traceText = trace.open(QIODevice::ReadOnly) ? QString::fromUtf8(trace.readAll()) : QString();
    const Clip shortened = withPausesShortened(*clip, spacePauses(line, traceText), spacePauseSamples(sound.speedRate));
    return trimmedOfSilence(shortened);
}

std::optional<QString> OpenJTalk::pronunciation(const QString& line) const
{
    const QStringList arguments = baseArguments() + QStringList{QStringLiteral("-ow"), QStringLiteral("/dev/null"),
                                                                QStringLiteral("-ot"), QStringLiteral("/dev/stdout")};
    const std::optional<QByteArray> trace = runProgram(m_paths.program, arguments, line.toUtf8());
    if (!trace)
        return std::nullopt;
    // Under "[Text analysis result]" each line is one word; its 10th field is how it is said.
    QString reading;
    bool inAnalysis = false;
    for (const QString& traceLine : QString::fromUtf8(*trace).split(u'\n')) {
        if (traceLine.startsWith(u'[')) {
            inAnalysis = traceLine == QStringLiteral("[Text analysis result]");
            continue;
        }
        const QStringList fields = traceLine.split(u',');
        if (inAnalysis && fields.size() > 9)
            reading += fields[9];
    }
    return reading;
}

std::optional<Clip> clipFromWav(const QByteArray& wav)
{
    SDL_RWops* stream = SDL_RWFromConstMem(wav.constData(), static_cast<int>(wav.size()));
    if (!stream)
        return std::nullopt;
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(stream, 1, &spec, &buffer, &length))
        return std::nullopt;
    std::optional<Clip> clip;
    if (spec.format == AUDIO_S16LSB && spec.channels == 1 && spec.freq == Clip::kRate) {
        clip.emplace();
        clip->samples.resize(length / sizeof(std::int16_t));
        for (std::size_t i = 0; i < clip->samples.size(); ++i)
            clip->samples[i] = qFromLittleEndian<qint16>(buffer + 2 * i);
    }
    SDL_FreeWAV(buffer);
    return clip;
}

std::optional<std::size_t> firstAudibleSample(const std::int16_t* samples, std::size_t count, std::size_t from)
{
    for (std::size_t at = from; at < count; at += kFrame) {
        const std::size_t length = std::min(kFrame, count - at);
        if (frameRms(samples + at, length) > kSilenceRms)
            return at;
    }
    return std::nullopt;
}

std::optional<std::size_t> endOfAudible(const std::int16_t* samples, std::size_t count)
{
    std::size_t end = count;
    while (end > 0) {
        const std::size_t length = std::min(kFrame, end);
        if (frameRms(samples + end - length, length) > kSilenceRms)
            return end;
        end -= length;
    }
    return std::nullopt;
}

namespace {

// The start of the first sound around the first audible frame, to the millisecond: three
// milliseconds in a row louder than silence. A lone louder millisecond in the quiet before the
// speech (a breath, a click) does not start it.
std::size_t audibleMillisecond(const std::int16_t* samples, std::size_t count, std::size_t audibleFrame)
{
    constexpr std::size_t kSustained = 3;
    // The frame before may end in sound too quiet on average to make its frame audible.
    const std::size_t from = audibleFrame > kFrame ? audibleFrame - kFrame : 0;
    // A run may start up to the end of the audible frame and go on past it.
    const std::size_t to = audibleFrame + kFrame + (kSustained - 1) * kOnsetStep;
    std::size_t run = 0;
    for (std::size_t at = from; at < to && at + kOnsetStep <= count; at += kOnsetStep) {
        run = frameRms(samples + at, kOnsetStep) > kSilenceRms ? run + 1 : 0;
        if (run == kSustained)
            return at - (kSustained - 1) * kOnsetStep;
    }
    return audibleFrame;
}

} // namespace

Clip trimmedOfSilence(const Clip& clip)
{
    const std::int16_t* samples = clip.samples.data();
    const std::size_t count = clip.samples.size();
    const std::optional<std::size_t> first = firstAudibleSample(samples, count);
    const std::optional<std::size_t> end = endOfAudible(samples, count);
    if (!first || !end)
        return {};
    const std::size_t onset = audibleMillisecond(samples, count, *first);
    const std::size_t from = onset > kLeadMargin ? onset - kLeadMargin : 0;
    const std::size_t to = std::min(count, *end + kTailMargin);
    Clip trimmed;
    trimmed.samples.assign(clip.samples.begin() + static_cast<std::ptrdiff_t>(from),
                           clip.samples.begin() + static_cast<std::ptrdiff_t>(to));
    return trimmed;
}

} // namespace mogura
