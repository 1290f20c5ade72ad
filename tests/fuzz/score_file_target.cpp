// The high-score file as the game uses it, in a temporary folder: load, save, enter a result and
// clear, with the damaged copy that a write keeps. The input is the file's bytes; its last byte
// also gives the score of the result entered.

#include "FuzzTarget.h"

#include "core/scores/HighScores.h"

#include <QDir>
#include <QTemporaryDir>

using mogura::fuzz::contentOf;
using mogura::fuzz::expect;

namespace {

QStringList filesIn(const QTemporaryDir& folder)
{
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Loads the file again through a new ScoreFile, as the next start of the game would.
mogura::ScoreRows loadedAgain(const QString& path, bool& damaged)
{
    mogura::ScoreFile again(path);
    const mogura::ScoreRows rows = again.load();
    damaged = again.lastLoad().damaged;
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = mogura::fuzz::bytesOf(data, size);
    QTemporaryDir folder;
    expect(folder.isValid(), "a temporary folder can be made");
    const QString path = folder.filePath(QStringLiteral("data2.txt"));
    mogura::fuzz::writeFile(path, bytes);

    mogura::ScoreFile scores(path);
    mogura::ScoreRows rows = scores.load();
    const bool damaged = scores.lastLoad().damaged;
    expect(!scores.lastLoad().created, "an existing file is not created again");
    expect(rows == mogura::parseScoreFile(bytes), "a load gives the rows the parser reads");
    expect(contentOf(path) == bytes, "a load changes nothing");

    const int score = size == 0 ? 1 : static_cast<std::int8_t>(data[size - 1]);
    mogura::ScoreRows entered = rows;
    const mogura::ScoreFile::Entry entry =
        scores.enterResult(entered, score, QStringLiteral("2001年5月12日"), QStringLiteral("15:44:47"));
    expect(entry.saved, "entering a result works in a writable folder");
    mogura::ScoreRows expected = rows;
    expect(mogura::insertScore(expected, score, QStringLiteral("2001年5月12日"), QStringLiteral("15:44:47")) == entry.row,
           "the result goes where the table says");
    expect(entered == expected, "the table entered into is the one on disk");

    // Nothing is written when the result ranks nowhere; otherwise the damaged bytes are kept first.
    const bool written = entry.row.has_value();
    const bool keptCopy = written && damaged;
    expect(filesIn(folder) == (keptCopy ? QStringList{QStringLiteral("data2.txt"), QStringLiteral("data2.txt.damaged")}
                                        : QStringList{QStringLiteral("data2.txt")}),
           "only a write of a damaged file keeps a copy beside it, and no lock or temporary file stays");
    if (keptCopy)
        expect(contentOf(path + QStringLiteral(".damaged")) == bytes, "the damaged copy holds the file's bytes as they were");
    if (!written)
        expect(contentOf(path) == bytes, "a result that ranks nowhere writes nothing");

    bool damagedAgain = false;
    const mogura::ScoreRows reread = loadedAgain(path, damagedAgain);
    expect(reread == entered, "the table saved reads back the same");
    expect(damagedAgain == (damaged && !written), "a file the game wrote is never judged damaged");

    expect(scores.save(rows), "a save works");
    expect(loadedAgain(path, damagedAgain) == rows && !damagedAgain, "a table read, saved and read again is the same");
    expect(scores.clear(), "a clear works");
    expect(loadedAgain(path, damagedAgain) == mogura::emptyScoreRows() && !damagedAgain, "a cleared file reads as empty");
    return 0;
}
