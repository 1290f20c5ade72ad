#include "core/HighScores.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>

namespace mogura {

namespace {

const QString kFileName = QStringLiteral("data2.txt");
// A real file has 11 short lines; more than this is not a score file, and reading it all is pointless.
constexpr qint64 kMaxFileBytes = 1 << 20;

void tell(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Written beside the target, flushed to disk and renamed over it: a crash, a kill or a full disk
// leaves either the old file or the new one, never a torn mix.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    error = file.errorString();
    return false;
}

} // namespace

bool canCreateFilesIn(const QString& dir)
{
    if (!QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".data2-probe-XXXXXX")));
    return probe.open() && probe.write("-", 1) == 1 && probe.flush();
}

ScoreLocation chooseScoreLocation(const QString& exeDir, const QString& dataDir,
                                  const std::function<bool(const QString&)>& canWrite, ScorePlace place)
{
    const QString inDataDir = QDir(dataDir).filePath(kFileName);
    if (place == ScorePlace::UserDataOnly) {
        QDir().mkpath(dataDir);
        return {inDataDir, {}};
    }

    const QString besideExecutable = QDir(exeDir).filePath(kFileName);
    if (canWrite(exeDir))
        return {besideExecutable, {}};

    QStringList notes;
    QDir().mkpath(dataDir);
    // The scores made while the game could still write beside itself come along, once; after that
    // the copy in the data directory is the one that counts.
    if (!QFileInfo::exists(inDataDir) && QFileInfo::exists(besideExecutable)) {
        QFile original(besideExecutable);
        QString error;
        if (!original.open(QIODevice::ReadOnly))
            error = original.errorString();
        else if (writeAtomically(inDataDir, original.read(kMaxFileBytes), error))
            notes << QStringLiteral("High scores copied from %1").arg(besideExecutable);
        if (!error.isEmpty())
            notes << QStringLiteral("Could not copy the high scores from %1: %2").arg(besideExecutable, error);
    }
    notes << QStringLiteral("High scores are kept in %1 (%2 is not writable)").arg(inDataDir, exeDir);
    return {inDataDir, notes};
}

ScoreFile::ScoreFile(QString path)
    : m_path(std::move(path))
{
}

ScoreFile ScoreFile::atStandardLocation()
{
#if MOGURA_SCORES_IN_USER_DATA
    constexpr ScorePlace place = ScorePlace::UserDataOnly;
#else
    constexpr ScorePlace place = ScorePlace::BesideExecutableIfWritable;
#endif
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                            + QStringLiteral("/onsei-mogura");
    const ScoreLocation location =
        chooseScoreLocation(QCoreApplication::applicationDirPath(), dataDir, canCreateFilesIn, place);
    for (const QString& note : location.notes)
        tell(note);
    return ScoreFile(location.path);
}

QString ScoreFile::path() const
{
    return m_path;
}

bool ScoreFile::createIfMissing() const
{
    if (QFileInfo::exists(m_path))
        return false;
    tell(QStringLiteral("No high-score file yet: creating %1 with an empty table").arg(m_path));
    QString error;
    if (writeAtomically(m_path, formatScoreFile(emptyScoreRows()), error))
        return true;
    tell(QStringLiteral("Could not create %1: %2").arg(m_path, error));
    return false;
}

ScoreRows ScoreFile::load() const
{
    QFile file(m_path);
    if (!file.exists()) {
        createIfMissing();
        return emptyScoreRows();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        tell(QStringLiteral("Could not read %1 (%2): the table starts empty and the file is rewritten "
                            "at the next save")
                 .arg(m_path, file.errorString()));
        return emptyScoreRows();
    }
    return parseScoreFile(file.read(kMaxFileBytes));
}

bool ScoreFile::save(const ScoreRows& rows)
{
    if (writeAtomically(m_path, formatScoreFile(rows), m_lastError)) {
        m_lastError.clear();
        return true;
    }
    tell(QStringLiteral("Could not save the high scores to %1: %2").arg(m_path, m_lastError));
    return false;
}

bool ScoreFile::clear()
{
    return save(emptyScoreRows());
}

QString ScoreFile::lastError() const
{
    return m_lastError;
}

} // namespace mogura
