// Runs a fuzz target on files, without libFuzzer: its seed corpus and the inputs that once broke it,
// as an ordinary test. usage: replay_TARGET FOLDER_OR_FILE...  A folder that does not exist is
// passed over (a target may have no reproducers yet); finding no input at all is a failure, as is
// any input that throws.

#include "FuzzTarget.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <exception>

namespace {

QStringList inputFiles(const QStringList& places)
{
    QStringList files;
    for (const QString& place : places) {
        if (QFileInfo(place).isFile()) {
            files << place;
            continue;
        }
        QDirIterator it(place, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    return files;
}

// The failure, or an empty text when the input passed.
QString replay(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read: ") + file.errorString();
    const QByteArray bytes = file.readAll();
    try {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size()));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList places;
    for (int i = 1; i < argc; ++i)
        places << QString::fromLocal8Bit(argv[i]);
    const QStringList files = inputFiles(places);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no input found in %s\n", qPrintable(places.join(QStringLiteral(", "))));
        return 1;
    }
    int failures = 0;
    for (const QString& path : files) {
        // Said before the run, so that a crash is seen next to the input that caused it.
        std::printf("replaying %s\n", qPrintable(path));
        std::fflush(stdout);
        const QString failure = replay(path);
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "FAILED %s: %s\n", qPrintable(path), qPrintable(failure));
            ++failures;
        }
    }
    std::printf("%lld inputs, %d failed\n", static_cast<long long>(files.size()), failures);
    return failures == 0 ? 0 : 1;
}
