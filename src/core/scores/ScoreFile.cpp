/*
 * Decides where data2.txt lives, then reads and writes it whole. load reads without the lock and
 * takes it only to create a missing file. Every write goes through rewrite, which takes the lock,
 * reads the file again and lets a callback derive the table to write from what is on disk. It then
 * converts that table to code page 932 and replaces the file, keeping a damaged file's bytes
 * first. save and clear ignore the table on disk, while enterResult ranks into it. m_lastError and
 * m_keptDamagedCopy describe the latest rewrite, and m_lastLoad the latest load.
 */
#include "core/scores/HighScores.h"

#include "core/shared/CoreLog.h"
#include "core/shared/FileCare.h"
#include "platform/Cp932.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace mogura {

namespace {

const QString kFileName = QStringLiteral("data2.txt");
// A real file has 11 short lines; more than this is not a score file, and reading it all is pointless.
constexpr qint64 kMaxFileBytes = 1 << 20;

// The bytes of a table, or nullopt with the reason when the code page 932 converter failed.
std::optional<QByteArray> tableBytes(const ScoreRows& rows, filecare::FileError& error)
{
    // formatScoreFile is empty only when conversion fails, because any table gives 11 records of
    // quotes, commas and CR LF.
    QByteArray bytes = formatScoreFile(rows);
    if (bytes.isEmpty()) {
        error = filecare::FileError::other(
            QStringLiteral("the table cannot be converted to code page 932 (%1)").arg(cp932Error()));
        return std::nullopt;
    }
    return bytes;
}

// The high-score file as it is on disk now, and whether it is damaged.
struct ScoreFileOnDisk : filecare::OnDisk {
    explicit ScoreFileOnDisk(filecare::OnDisk disk)
        : OnDisk(std::move(disk))
    {
    }
    bool damaged() const
    {
        // Missing and NotAFile files are not damaged, so a write keeps no copy of them.
        return state == Unreadable || (state == Readable && (!whole || isDamagedScoreFile(bytes)));
    }
};

ScoreFileOnDisk readOnDisk(const QString& path)
{
    return ScoreFileOnDisk(filecare::readOnDisk(path, kMaxFileBytes));
}

// Fixes the wait for the score file's lock to kLockWaitMs.
class WriteLock : public filecare::WriteLock {
public:
    explicit WriteLock(const QString& path)
        : filecare::WriteLock(path, ScoreFile::kLockWaitMs)
    {
    }
};

} // namespace

bool canCreateFilesIn(const QString& dir)
{
    if (!QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".data2-probe-XXXXXX")));
    // Writing and flushing a byte checks that data really goes in, not just that a name can be
    // made; the probe is removed when it goes out of scope.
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
    // canWrite is a parameter so the choice can be decided without touching the disk; the default
    // is canCreateFilesIn.
    if (canWrite(exeDir))
        return {besideExecutable, {}};

    QStringList notes;
    QDir().mkpath(dataDir);
    // The scores made while the game could still write beside itself come along, once; after that
    // the copy in the data directory is the one that counts.
    if (!QFileInfo::exists(inDataDir) && QFileInfo::exists(besideExecutable)) {
        QFile original(besideExecutable);
        filecare::FileError error;
        // The lock is the one beside the data-directory file, so it excludes other copies of the
        // game that save there.
        WriteLock lock(inDataDir);
        // Another copy of the game may have made it meanwhile.
        if (lock.acquire(error) && !QFileInfo::exists(inDataDir)) {
            // The bytes are copied as they are, not parsed, so a damaged original is still found
            // damaged by a later load.
            if (!original.open(QIODevice::ReadOnly))
                error = filecare::FileError::other(original.errorString());
            else if (filecare::writeAtomically(inDataDir, original.read(kMaxFileBytes), error))
                notes << QStringLiteral("High scores copied from %1").arg(besideExecutable);
        }
        // error stays unfailed when the file appeared meanwhile; it fails on a lock timeout, an
        // open failure or a failed write.
        if (error.failed())
            notes << QStringLiteral("Could not copy the high scores from %1: %2").arg(besideExecutable, error.text);
    }
    // Added on every start that falls back, whether or not a copy was made.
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
    // On Linux this is $XDG_DATA_HOME, or ~/.local/share when that is unset.
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                            + QStringLiteral("/onsei-mogura");
    const ScoreLocation location =
        chooseScoreLocation(QCoreApplication::applicationDirPath(), dataDir, canCreateFilesIn, place);
    for (const QString& note : location.notes)
        qCInfo(coreLog).noquote() << note;
    return ScoreFile(location.path);
}

QString ScoreFile::path() const
{
    return m_path;
}

ScoreRows ScoreFile::load() const
{
    // Reset so the notes describe this call only.
    m_lastLoad = {};
    ScoreFileOnDisk disk = readOnDisk(m_path);
    if (disk.state == filecare::OnDisk::Missing) {
        // Made under the lock, unless another copy of the game has made it meanwhile.
        WriteLock lock(m_path);
        filecare::FileError error;
        // When the lock cannot be had, disk stays Missing and error is set, so no file is written
        // and the lock error is logged.
        if (lock.acquire(error))
            disk = readOnDisk(m_path);
        if (disk.state == filecare::OnDisk::Missing) {
            qCInfo(coreLog).noquote()
                << QStringLiteral("No high-score file yet: creating %1 with an empty table").arg(m_path);
            const std::optional<QByteArray> bytes = !error.failed() ? tableBytes(emptyScoreRows(), error) : std::nullopt;
            if (bytes && filecare::writeAtomically(m_path, *bytes, error))
                m_lastLoad.created = true;
            else
                qCWarning(coreLog).noquote() << QStringLiteral("Could not create %1: %2").arg(m_path, error.text);
            return emptyScoreRows();
        }
    }
    // Unreadable or NotAFile, possibly found by the second read; only Unreadable counts as
    // damaged.
    if (disk.state != filecare::OnDisk::Readable) {
        m_lastLoad.damaged = disk.damaged();
        qCWarning(coreLog).noquote()
            << QStringLiteral("Could not read %1 (%2): the table starts empty%3")
                   .arg(m_path, disk.error.text,
                        m_lastLoad.damaged ? QStringLiteral("; the file is kept beside it before a save replaces it")
                                           : QString());
        return emptyScoreRows();
    }
    if (disk.damaged()) {
        m_lastLoad.damaged = true;
        qCWarning(coreLog).noquote()
            << QStringLiteral("%1 is damaged: what could be read of it is used, and its bytes are kept as %1.damaged "
                              "before a save or clear replaces it")
                   .arg(m_path);
    }
    // A damaged but readable file still gives its readable records.
    return parseScoreFile(disk.bytes);
}

bool ScoreFile::rewrite(const std::function<std::optional<ScoreRows>(const std::optional<ScoreRows>&)>& makeTable)
{
    m_keptDamagedCopy.clear();
    // Callers set m_lastError before calling fail.
    const auto fail = [this] {
        qCWarning(coreLog).noquote()
            << QStringLiteral("Could not save the high scores to %1: %2").arg(m_path, m_lastError.text);
        return false;
    };
    WriteLock lock(m_path);
    if (!lock.acquire(m_lastError))
        return fail();
    const ScoreFileOnDisk disk = readOnDisk(m_path);
    // Something that is not a regular file is never replaced.
    if (disk.state == filecare::OnDisk::NotAFile) {
        m_lastError = disk.error;
        return fail();
    }
    std::optional<ScoreRows> onDisk;
    // A missing or unreadable file hands makeTable nullopt.
    if (disk.state == filecare::OnDisk::Readable)
        onDisk = parseScoreFile(disk.bytes);
    const std::optional<ScoreRows> rows = makeTable(onDisk);
    // Nothing to write counts as success and clears the error.
    if (!rows) {
        m_lastError = {};
        return true;
    }
    const std::optional<QByteArray> bytes = tableBytes(*rows, m_lastError);
    if (!bytes)
        return fail();
    // disk.damaged() makes the old bytes kept before the replacement; m_keptDamagedCopy receives
    // the name they went to.
    if (!filecare::replaceKeepingDamaged(m_path, *bytes, disk.damaged(), m_lastError, m_keptDamagedCopy))
        return fail();
    if (!m_keptDamagedCopy.isEmpty())
        qCWarning(coreLog).noquote()
            << QStringLiteral("The damaged high-score file's bytes are kept as %1").arg(m_keptDamagedCopy);
    m_lastError = {};
    return true;
}

bool ScoreFile::save(const ScoreRows& rows)
{
    // rewrite calls the callback before it returns, so capturing rows by reference is enough; the
    // table on disk is ignored.
    return rewrite([&rows](const std::optional<ScoreRows>&) { return rows; });
}

bool ScoreFile::clear()
{
    return save(emptyScoreRows());
}

ScoreFile::Entry ScoreFile::enterResult(ScoreRows& rows, int score, const QString& date, const QString& time)
{
    Entry entry;
    bool entered = false;
    // entered stays false when rewrite returns before calling the callback: the lock was not taken
    // or the path is not a file.
    entry.saved = rewrite([&](const std::optional<ScoreRows>& onDisk) -> std::optional<ScoreRows> {
        if (onDisk)
            rows = *onDisk;
        entered = true;
        entry.row = insertScore(rows, score, date, time);
        if (!entry.row)
            return std::nullopt;
        return rows;
    });
    // Without the lock the table on disk is unknown: the result goes into the one in memory, and
    // there is only something left unsaved when it ranks there.
    if (!entered) {
        entry.row = insertScore(rows, score, date, time);
        // A result that ranks nowhere leaves nothing unsaved; one that ranks, say at row 2 after a
        // lock timeout, exists only in memory, so saved is false.
        entry.saved = !entry.row;
    }
    return entry;
}

QString ScoreFile::keptDamagedCopy() const
{
    return m_keptDamagedCopy;
}

const filecare::FileError& ScoreFile::lastError() const
{
    return m_lastError;
}

} // namespace mogura
