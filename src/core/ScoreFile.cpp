#include "core/HighScores.h"

#include "platform/Cp932.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace mogura {

namespace {

const QString kFileName = QStringLiteral("data2.txt");
// A real file has 11 short lines; more than this is not a score file, and reading it all is pointless.
constexpr qint64 kMaxFileBytes = 1 << 20;

void tell(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Written beside the target, flushed to disk and renamed over it: a crash, a kill or a full disk
// leaves either the old file or the new one, never a torn mix. Unbuffered, so that a write that
// does not reach the disk fails here: buffered, a full disk lets the write and the commit succeed
// and renames an empty file over the old one.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        // Qt gives no reason for a failed unbuffered write; the system call's is the one to tell.
        error = errno != 0 ? systemError(errno) : file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

// The bytes of a table, or nullopt with the reason when the code page 932 converter failed.
std::optional<QByteArray> tableBytes(const ScoreRows& rows, QString& error)
{
    QByteArray bytes = formatScoreFile(rows);
    if (bytes.isEmpty()) {
        error = QStringLiteral("the table cannot be converted to code page 932 (%1)").arg(cp932Error());
        return std::nullopt;
    }
    return bytes;
}

// The lock file beside the high-score file that every write of it holds. QLockFile takes over a
// lock whose process is gone; so does this for a lock file that a process killed while making it
// left empty, once no process holds its native lock.
class WriteLock {
public:
    explicit WriteLock(const QString& path)
        : m_lock(path + QStringLiteral(".lock"))
    {
    }

    bool acquire(QString& error)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            errno = 0;
            if (m_lock.tryLock(0))
                return true;
            if (m_lock.error() != QLockFile::LockFailedError || waited.elapsed() >= ScoreFile::kLockWaitMs)
                break;
            if (!(leftUnfinished() && m_lock.removeStaleLockFile()))
                QThread::msleep(kRetryMs);
        }
        const int systemErrno = errno;
        qint64 pid = 0;
        QString host, application;
        switch (m_lock.error()) {
        case QLockFile::LockFailedError:
            error = m_lock.getLockInfo(&pid, &host, &application)
                        ? QStringLiteral("%1 stayed locked by %2 (process %3) for %4 s")
                              .arg(lockPath(), application).arg(pid).arg(ScoreFile::kLockWaitMs / 1000.0)
                        : QStringLiteral("%1 stayed locked for %2 s").arg(lockPath()).arg(ScoreFile::kLockWaitMs / 1000.0);
            break;
        case QLockFile::PermissionError:
            error = QStringLiteral("no permission to create the lock file %1").arg(lockPath());
            break;
        default:
            error = QStringLiteral("the lock file %1 could not be made: %2")
                        .arg(lockPath(), systemErrno != 0 ? systemError(systemErrno) : QStringLiteral("unknown error"));
            break;
        }
        return false;
    }

private:
    static constexpr int kRetryMs = 20;
    // A lock file is written within microseconds of its making: one that says nothing after this
    // long was left unfinished.
    static constexpr qint64 kUnfinishedAfterMs = 100;

    QString lockPath() const { return m_lock.fileName(); }

    bool leftUnfinished() const
    {
        qint64 pid = 0;
        QString host, application;
        if (m_lock.getLockInfo(&pid, &host, &application))
            return false;
        const QFileInfo info(lockPath());
        return info.exists() && info.lastModified().msecsTo(QDateTime::currentDateTime()) > kUnfinishedAfterMs;
    }

    QLockFile m_lock;
};

// The file as it is on disk now.
struct OnDisk {
    enum State { Missing, Readable, Unreadable, NotAFile };
    State state = Missing;
    QByteArray bytes;
    bool whole = true;  // all of the file was read
    QString error;

    bool damaged() const
    {
        return state == Unreadable || (state == Readable && (!whole || isDamagedScoreFile(bytes)));
    }
};

OnDisk readOnDisk(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (!info.isFile())
        return {OnDisk::NotAFile, {}, true, QStringLiteral("%1 is not a file").arg(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {OnDisk::Unreadable, {}, true, file.errorString()};
    OnDisk disk{OnDisk::Readable, file.read(kMaxFileBytes), true, {}};
    if (file.error() != QFileDevice::NoError)
        return {OnDisk::Unreadable, {}, true, file.errorString()};
    disk.whole = file.atEnd();
    return disk;
}

// Keeps the bytes of the damaged file at path under the first free name of path.damaged,
// path.damaged.1, path.damaged.2, ... A hard link keeps them as they are, however large the file
// and however full the disk; where the filesystem has none, a copy.
std::optional<QString> keepDamagedBytes(const QString& path, QString& error)
{
    constexpr int kMostCopies = 1000;
    const QByteArray from = QFile::encodeName(path);
    for (int n = 0; n < kMostCopies; ++n) {
        const QString name = path + QStringLiteral(".damaged") + (n == 0 ? QString() : QStringLiteral(".%1").arg(n));
        if (::link(from.constData(), QFile::encodeName(name).constData()) == 0)
            return name;
        if (errno == EEXIST)
            continue;
        if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
            continue;
        QFile original(path);
        if (original.copy(name))
            return name;
        error = QStringLiteral("the damaged file's bytes could not be kept as %1: %2").arg(name, original.errorString());
        return std::nullopt;
    }
    error = QStringLiteral("%1 damaged copies are kept already beside %2").arg(kMostCopies).arg(path);
    return std::nullopt;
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
        WriteLock lock(inDataDir);
        // Another copy of the game may have made it meanwhile.
        if (lock.acquire(error) && !QFileInfo::exists(inDataDir)) {
            if (!original.open(QIODevice::ReadOnly))
                error = original.errorString();
            else if (writeAtomically(inDataDir, original.read(kMaxFileBytes), error))
                notes << QStringLiteral("High scores copied from %1").arg(besideExecutable);
        }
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

ScoreRows ScoreFile::load() const
{
    m_lastLoad = {};
    OnDisk disk = readOnDisk(m_path);
    if (disk.state == OnDisk::Missing) {
        // Made under the lock, unless another copy of the game has made it meanwhile.
        WriteLock lock(m_path);
        QString error;
        if (lock.acquire(error))
            disk = readOnDisk(m_path);
        if (disk.state == OnDisk::Missing) {
            tell(QStringLiteral("No high-score file yet: creating %1 with an empty table").arg(m_path));
            const std::optional<QByteArray> bytes = error.isEmpty() ? tableBytes(emptyScoreRows(), error) : std::nullopt;
            if (bytes && writeAtomically(m_path, *bytes, error))
                m_lastLoad.created = true;
            else
                tell(QStringLiteral("Could not create %1: %2").arg(m_path, error));
            return emptyScoreRows();
        }
    }
    if (disk.state != OnDisk::Readable) {
        m_lastLoad.damaged = disk.damaged();
        tell(QStringLiteral("Could not read %1 (%2): the table starts empty%3")
                 .arg(m_path, disk.error,
                      m_lastLoad.damaged ? QStringLiteral("; the file is kept beside it before a save replaces it")
                                         : QString()));
        return emptyScoreRows();
    }
    if (disk.damaged()) {
        m_lastLoad.damaged = true;
        tell(QStringLiteral("%1 is damaged: what could be read of it is used, and its bytes are kept as %1.damaged "
                            "before a save or clear replaces it")
                 .arg(m_path));
    }
    return parseScoreFile(disk.bytes);
}

bool ScoreFile::rewrite(const std::function<std::optional<ScoreRows>(const std::optional<ScoreRows>&)>& makeTable)
{
    m_keptDamagedCopy.clear();
    const auto fail = [this] {
        tell(QStringLiteral("Could not save the high scores to %1: %2").arg(m_path, m_lastError));
        return false;
    };
    WriteLock lock(m_path);
    if (!lock.acquire(m_lastError))
        return fail();
    const OnDisk disk = readOnDisk(m_path);
    if (disk.state == OnDisk::NotAFile) {
        m_lastError = disk.error;
        return fail();
    }
    std::optional<ScoreRows> onDisk;
    if (disk.state == OnDisk::Readable)
        onDisk = parseScoreFile(disk.bytes);
    const std::optional<ScoreRows> rows = makeTable(onDisk);
    if (!rows) {
        m_lastError.clear();
        return true;
    }
    const std::optional<QByteArray> bytes = tableBytes(*rows, m_lastError);
    if (!bytes)
        return fail();
    std::optional<QString> kept;
    if (disk.damaged() && !(kept = keepDamagedBytes(m_path, m_lastError)))
        return fail();
    if (!writeAtomically(m_path, *bytes, m_lastError)) {
        // The damaged bytes are still in the file itself.
        if (kept)
            QFile::remove(*kept);
        return fail();
    }
    if (kept) {
        m_keptDamagedCopy = *kept;
        tell(QStringLiteral("The damaged high-score file's bytes are kept as %1").arg(*kept));
    }
    m_lastError.clear();
    return true;
}

bool ScoreFile::save(const ScoreRows& rows)
{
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
        entry.saved = !entry.row;
    }
    return entry;
}

QString ScoreFile::keptDamagedCopy() const
{
    return m_keptDamagedCopy;
}

QString ScoreFile::lastError() const
{
    return m_lastError;
}

} // namespace mogura
