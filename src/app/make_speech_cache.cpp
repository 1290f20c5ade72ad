// Makes the read-only speech cache installed with the game: every piece of every sentence the game
// can say that is known in advance (the fixed phrases and every result sentence), synthesized in the
// message voice exactly as the game would synthesize it, named by the content of the synthesizer's
// data (see SpeechCache.h). Run at build time; not installed.
//
//   mogura_make_speech_cache --output DIR [--threads N]
//   mogura_make_speech_cache --check-determinism N   (synthesizes N pieces twice, compares the WAVs)

#include "core/GameSession.h"
#include "core/Phrases.h"
#include "speech/OpenJTalk.h"
#include "speech/RealSpeech.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <atomic>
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

    // Clips already made with this identity are kept; any other clip is from other data or texts.
    QSet<QString> wanted;
    std::vector<std::pair<QString, QString>> jobs;  // piece, file
    for (const QString& piece : pieces) {
        const QString file = clipFileName(identity, clipKey(piece, messageVoice()));
        wanted.insert(file);
        if (!readClipFile(dir.filePath(file)))
            jobs.emplace_back(piece, dir.filePath(file));
    }
    for (const QString& name : dir.entryList({QStringLiteral("*.pcm")}, QDir::Files)) {
        if (!wanted.contains(name))
            dir.remove(name);
    }

    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < jobs.size(); i = next++) {
                const std::optional<Clip> clip = synthesizer.synthesize(jobs[i].first, messageVoice());
                if (clip && clip->samples.empty())
                    continue;  // nothing audible: the game plays nothing for it either
                if (!clip || !writeClipFile(jobs[i].second, *clip)) {
                    std::fprintf(stderr, "mogura_make_speech_cache: failed on \"%s\"\n", qPrintable(jobs[i].first));
                    ++failures;
                }
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    if (failures > 0)
        return 1;

    QSaveFile identityFile(dir.filePath(InstalledSpeechCache::identityFileName()));
    if (!identityFile.open(QIODevice::WriteOnly))
        return 1;
    identityFile.write((identity + u'\n' + content::stamps(files) + u'\n').toUtf8());
    if (!identityFile.commit())
        return 1;
    std::printf("speech cache: %lld pieces (%zu synthesized now) in %s\n", static_cast<long long>(pieces.size()),
                jobs.size(), qPrintable(output));
    return 0;
}
