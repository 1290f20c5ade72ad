// Run where the code page 932 converter cannot be opened (its glibc modules hidden in a private
// mount namespace): what the score file and the speech facade do then, one line each on stdout.
//
// usage: converter_failure_probe DIR   (DIR holds nothing yet)
#include "core/scores/HighScores.h"
#include "platform/Cp932.h"
#include "speech/Speech.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace mogura;

namespace {

// Keeps the text each SoundMessage call receives in the caller's byte array, so main can print
// what reached the engine; the status it reports is always 0.
class RecordingMessageEngine final : public MessageEngine {
public:
    explicit RecordingMessageEngine(QByteArray& heard) : m_heard(heard) {}
    int SoundMessage(const char* cp932Text, int) override
    {
        m_heard = cp932Text;
        return 0;
    }
    int SoundStatus() override { return 0; }
    void silence() override {}

private:
    // A reference: the array given to the constructor must outlive the engine, as heard in main
    // does.
    QByteArray& m_heard;
};

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Flushed at once so each line is on stdout in order even if the process ends early.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    say(QStringLiteral("started"));
    const std::optional<QByteArray> converted = toCp932(QStringLiteral("まる"));
    say(converted ? QStringLiteral("toCp932: converted") : QStringLiteral("toCp932: failed: %1").arg(cp932Error()));

    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("data2.txt"));
    // A header row and ten rows of " -" fields, each ended by CR LF; written first so the file's
    // bytes after save can be compared against them.
    const QByteArray old = QByteArray("\"85\",\"d\",\"t\"\r\n") + QByteArray("\" -\",\" -\",\" -\"\r\n").repeated(10);
    QFile file(path);
    // Exit code 3 when the starting file cannot be written whole; 2 is kept for bad usage.
    if (!file.open(QIODevice::WriteOnly) || file.write(old) != old.size())
        return 3;
    file.close();
    ScoreFile scores(path);
    ScoreRows rows = emptyScoreRows();
    rows[0] = {QStringLiteral("90"), QStringLiteral("2001年5月12日"), QStringLiteral("15:44:47")};
    const bool saved = scores.save(rows);
    // Read back to report whether the save altered the file, whatever save returned.
    file.open(QIODevice::ReadOnly);
    say(QStringLiteral("save: %1; file %2; error: %3")
            .arg(saved ? QStringLiteral("written") : QStringLiteral("refused"),
                 file.readAll() == old ? QStringLiteral("unchanged") : QStringLiteral("changed"), scores.lastError().text));

    // Stays "<nothing>" unless SoundMessage is called.
    QByteArray heard = "<nothing>";
    SpeechEngineFactory factory;
    factory.makeMessageEngine = [&heard] { return std::make_unique<RecordingMessageEngine>(heard); };
    Speech speech(factory);
    speech.selectEngine(Speech::Engine::Messages);
    speech.speak(1, QStringLiteral("まる"));
    // Printed as Latin-1 so whatever bytes arrived are shown one character each, without decoding
    // them as code page 932.
    say(QStringLiteral("speech engine got: '%1'").arg(QString::fromLatin1(heard)));
    return 0;
}
