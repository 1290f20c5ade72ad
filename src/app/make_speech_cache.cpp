// Makes the read-only speech cache installed with the game: every piece of every sentence the game
// can say that is known in advance (the fixed phrases and every result sentence), synthesized in the
// message voice exactly as the game would synthesize it, named by the content of the synthesizer's
// data (see SpeechCache.h), and coded as Opus (ClipEncoder.h): a clip that would not keep its
// speech fails the build. The pieces of the line the game says first are kept as samples instead:
// decoding them would hold back the first sound of every start with an empty player's cache. Its
// "identity" file also records how the clips are coded and the Debian packages (and versions) of
// the voice and dictionary they were made from. Run at build time; not installed.
//
//   mogura_make_speech_cache --output DIR [--threads N]
//   mogura_make_speech_cache --check-determinism N   (synthesizes N pieces twice, compares the WAVs)

#include "app/ClipEncoder.h"
#include "app/ClipLedger.h"
#include "core/game/GameSession.h"
#include "core/texts/Phrases.h"
#include "core/texts/ReadySpeech.h"
#include "speech/ClipFile.h"
#include "speech/OpenJTalk.h"
#include "speech/RealSpeech.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QSet>

#include <atomic>
#include <mutex>
#include <cstdio>
#include <thread>
#include <vector>

using namespace mogura;

namespace {

// Every piece, once, in the order first met.
QStringList piecesOf(const QStringList& texts)
{
    QStringList pieces;
    QSet<QString> seen;
    for (const QString& text : texts) {
        for (const QString& piece : synthesisPieces(text)) {
            if (!seen.contains(piece)) {
                seen.insert(piece);
                pieces.append(piece);
            }
        }
    }
    return pieces;
}

QStringList everyKnownText()
{
    return phrases::fixedPhrasesInOrderOfUse()
           + phrases::resultSentences(GameSession::kLowestScore, GameSession::kHighestScore);
}

int usage()
{
    std::fprintf(stderr, "usage: mogura_make_speech_cache --output DIR [--threads N]\n"
                         "       mogura_make_speech_cache --check-determinism N\n");
    return 2;
}

int checkDeterminism(const OpenJTalk& synthesizer, const QStringList& pieces, int count)
{
    int same = 0;
    int tried = 0;
    for (const QString& piece : pieces.mid(0, count)) {
        const QByteArray first = synthesizer.synthesizeWav(piece, messageVoice());
        const QByteArray second = synthesizer.synthesizeWav(piece, messageVoice());
        ++tried;
        if (!first.isEmpty() && first == second)
            ++same;
        else
            std::printf("differs: %s\n", qPrintable(piece));
    }
    std::printf("%d of %d pieces synthesized twice gave byte-identical WAV files\n", same, tried);
    return same == tried ? 0 : 1;
}

// The pieces of what the game says first. Decoding them from Opus takes about 25 ms (2.8 s of
// speech), as long as the rest of the start-up; as samples they are read in under a millisecond,
// for 250 KB more on disk.
QSet<QString> piecesKeptAsSamples()
{
    const QStringList pieces = synthesisPieces(phrases::firstWords());
    return QSet<QString>(pieces.begin(), pieces.end());
}

// How the clips are coded: clips coded otherwise are made again.
QString codingLine()
{
    return QStringLiteral("coding: Ogg Opus %1 bit/s, the menu's first line as samples").arg(kSpeechBitsPerSecond);
}

// The Debian packages of the synthesizer and its data, with their versions ("open-jtalk 1.11-5, ..."),
// read from dpkg; empty where dpkg does not know the files.
QString packagesOf(const OpenJTalk::Paths& paths)
{
    QProcess owners;
    owners.start(QStringLiteral("dpkg-query"),
                 {QStringLiteral("-S"), paths.program, paths.dictionary + QStringLiteral("/sys.dic"), paths.voice});
    if (!owners.waitForFinished() || owners.exitCode() != 0)
        return {};
    QStringList packages;
    for (const QByteArray& line : owners.readAllStandardOutput().split('\n')) {
        const QString package = QString::fromUtf8(line.left(line.indexOf(':')));
        if (!package.isEmpty() && !packages.contains(package))
            packages.append(package);
    }
    QProcess versions;
    versions.start(QStringLiteral("dpkg-query"),
                   QStringList{QStringLiteral("-W"), QStringLiteral("-f=${Package} ${Version}\n")} + packages);
    if (!versions.waitForFinished() || versions.exitCode() != 0)
        return {};
    return QString::fromUtf8(versions.readAllStandardOutput()).trimmed().split(u'\n').join(QStringLiteral(", "));
}

// A clip coded for the installed cache, with how well it kept its loudness.
struct CodedClip {
    QByteArray bytes;  // empty when the coding failed or lost the speech (the reason is on stderr)
    LoudnessComparison comparison;
};

CodedClip codedClip(const QString& piece, const Clip& clip, clipfile::Coding coding)
{
    if (coding == clipfile::Coding::Samples)
        return {clipFileBytes(clip), {}};  // kept exactly: nothing to compare
    const std::optional<QByteArray> stream = oggOpusOf(clip);
    if (!stream) {
        std::fprintf(stderr, "mogura_make_speech_cache: the Opus encoder failed on \"%s\"\n", qPrintable(piece));
        return {};
    }
    QByteArray bytes = opusClipFileBytes(*stream, static_cast<quint32>(clip.samples.size()));
    const std::optional<Clip> decoded = clipFromFileBytes(bytes);
    const LoudnessComparison comparison = compareLoudness(clip, decoded.value_or(Clip{}));
    if (!decoded || !keepsTheSpeech(comparison, kShareOfEachClip)) {
        std::fprintf(stderr,
                     "mogura_make_speech_cache: \"%s\" coded at %d bit/s does not keep its speech "
                     "(%zu samples, %zu decoded; %zu of %zu audible frames within 1 dB)\n",
                     qPrintable(piece), kSpeechBitsPerSecond, clip.samples.size(),
                     decoded ? decoded->samples.size() : 0, comparison.framesWithin1Db, comparison.audibleFrames);
        return {};
    }
    return {std::move(bytes), comparison};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("The cache folder to fill."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"), QStringLiteral("Synthesizers run at once."),
                                           QStringLiteral("N"));
    const QCommandLineOption determinismOption(QStringLiteral("check-determinism"),
                                               QStringLiteral("Synthesize N pieces twice and compare the WAVs."),
                                               QStringLiteral("N"));
    parser.addOptions({outputOption, threadsOption, determinismOption});
    if (!parser.parse(app.arguments()) || !parser.positionalArguments().isEmpty())
        return usage();
    const QString output = parser.value(outputOption);
    const int threads = parser.isSet(threadsOption)
                            ? std::max(1, parser.value(threadsOption).toInt())
                            : static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    const int determinismCount = parser.value(determinismOption).toInt();

    const OpenJTalk synthesizer;
    for (const OpenJTalk::MissingPart& part : synthesizer.missingParts()) {
        std::fprintf(stderr, "mogura_make_speech_cache: %s is missing (Debian package %s)\n", qPrintable(part.what),
                     qPrintable(part.package));
        return 1;
    }
    const QStringList pieces = piecesOf(everyKnownText());
    if (determinismCount > 0)
        return checkDeterminism(synthesizer, pieces, determinismCount);
    if (output.isEmpty())
        return usage();

    const QStringList files = content::dataFiles(synthesizer.paths());
    const QString identity = content::identityOf(files);
    if (identity.isEmpty()) {
        std::fprintf(stderr, "mogura_make_speech_cache: cannot read the synthesizer's data\n");
        return 1;
    }
    QDir dir(output);
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "mogura_make_speech_cache: cannot make %s\n", qPrintable(output));
        return 1;
    }

    // Clips already made with this identity and coding are kept (ClipLedger); any other clip is
    // from other data or texts.
    struct Job {
        QString piece;
        QString name;
        clipfile::Coding coding;
    };
    const QSet<QString> asSamples = piecesKeptAsSamples();
    ClipLedger ledger(dir);
    QStringList wanted;
    std::vector<Job> jobs;
    for (const QString& piece : pieces) {
        const QString name = clipFileName(identity, clipKey(piece, messageVoice()));
        const clipfile::Coding coding = asSamples.contains(piece) ? clipfile::Coding::Samples : clipfile::Coding::Opus;
        wanted.append(name);
        if (!ledger.keeps(name, coding, codingLine()))
            jobs.push_back({piece, name, coding});
    }
    const QSet<QString> wantedNames(wanted.begin(), wanted.end());
    for (const QString& name : dir.entryList({QStringLiteral("*.clip"), QStringLiteral("*.pcm")}, QDir::Files)) {
        if (!wantedNames.contains(name))
            dir.remove(name);
    }

    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    std::mutex ledgerMutex;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < jobs.size(); i = next++) {
                const Job& job = jobs[i];
                const std::optional<Clip> clip = synthesizer.synthesize(job.piece, messageVoice());
                if (clip && clip->samples.empty())
                    continue;  // nothing audible: the game plays nothing for it either
                const CodedClip coded = clip ? codedClip(job.piece, *clip, job.coding) : CodedClip{};
                if (coded.bytes.isEmpty() || !writeClipFileBytes(dir.filePath(job.name), coded.bytes)) {
                    std::fprintf(stderr, "mogura_make_speech_cache: failed on \"%s\"\n", qPrintable(job.piece));
                    ++failures;
                    continue;
                }
                const std::lock_guard lock(ledgerMutex);
                ledger.record(job.name, coded.comparison);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    if (failures > 0)
        return 1;
    // Every clip of the folder, those kept from an earlier run too.
    const LoudnessComparison total = ledger.total(wanted);
    if (!keepsTheSpeech(total, kShareOfAllFrames)) {
        std::fprintf(stderr, "mogura_make_speech_cache: the clips keep only %.2f %% of their audible "
                             "frames within 1 dB\n", 100 * total.shareWithin1Db());
        return 1;
    }
    if (!ledger.save(wanted)) {
        std::fprintf(stderr, "mogura_make_speech_cache: cannot write %s\n", qPrintable(ClipLedger::fileName()));
        return 1;
    }

    QSaveFile identityFile(dir.filePath(InstalledSpeechCache::identityFileName()));
    if (!identityFile.open(QIODevice::WriteOnly))
        return 1;
    const QStringList lines{identity, content::stamps(files), codingLine(),
                            QStringLiteral("made from: ") + packagesOf(synthesizer.paths())};
    identityFile.write((lines.join(u'\n') + u'\n').toUtf8());
    if (!identityFile.commit())
        return 1;
    std::printf("speech cache: %lld pieces (%zu synthesized now; %.2f %% of all audible frames within 1 dB) in %s\n",
                static_cast<long long>(pieces.size()), jobs.size(), 100 * total.shareWithin1Db(), qPrintable(output));
    return 0;
}
