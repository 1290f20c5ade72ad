#include "core/shared/FileCare.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace mogura::filecare {

QString systemError(int error)
{
    // Not strerror(): the application's locale would translate it.
    const char* description = strerrordesc_np(error);
    return description ? QString::fromUtf8(description) : QStringLiteral("error %1").arg(error);
}

FileError FileError::ofSystem(int number, const QString& text)
{
    switch (number) {
    case ENOSPC:
    case EDQUOT: return {NoSpace, number, text};
    case EACCES:
    case EPERM: return {NoPermission, number, text};
    case EROFS: return {ReadOnly, number, text};
    case ENOENT:
    case ENOTDIR: return {FolderMissing, number, text};
    default: return {Other, number, text};
    }
}

namespace {

// The error the last system call left, told with what failed; Qt's own text when it left none.
FileError lastSystemError(const QString& what, const QString& qtText)
{
    const int number = errno;
    return number != 0 ? FileError::ofSystem(number, QStringLiteral("%1: %2").arg(what, systemError(number)))
                       : FileError::other(QStringLiteral("%1: %2").arg(what, qtText));
}

} // namespace

// Unbuffered, so that a write that does not reach the disk fails here: buffered, a full disk lets the
// write and the commit succeed and renames an empty file over the old one.
bool writeAtomically(const QString& path, const QByteArray& bytes, FileError& error)
{
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = lastSystemError(QStringLiteral("%1 cannot be written").arg(path), file.errorString());
        return false;
    }
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        // Qt gives no reason for a failed unbuffered write; the system call's is the one to tell.
        error = lastSystemError(QStringLiteral("%1 cannot be written").arg(path), file.errorString());
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        error = lastSystemError(QStringLiteral("%1 cannot be replaced").arg(path), file.errorString());
        return false;
    }
    return true;
}

namespace {
constexpr int kRetryMs = 20;
// A lock file is written within microseconds of its making: one that says nothing after this long
// was left unfinished.
constexpr qint64 kUnfinishedAfterMs = 100;
} // namespace

WriteLock::WriteLock(const QString& path, int waitMs)
    : m_lock(path + QStringLiteral(".lock"))
    , m_waitMs(waitMs)
{
}

bool WriteLock::acquire(FileError& error)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        errno = 0;
        if (m_lock.tryLock(0))
            return true;
        if (m_lock.error() != QLockFile::LockFailedError || waited.elapsed() >= m_waitMs)
            break;
        if (!(leftUnfinished() && m_lock.removeStaleLockFile()))
            QThread::msleep(kRetryMs);
    }
    const int systemErrno = errno;
    qint64 pid = 0;
    QString host, application;
    switch (m_lock.error()) {
    case QLockFile::LockFailedError:
        error = {FileError::Locked, 0,
                 m_lock.getLockInfo(&pid, &host, &application)
                     ? QStringLiteral("%1 stayed locked by %2 (process %3) for %4 s")
                           .arg(lockPath(), application).arg(pid).arg(m_waitMs / 1000.0)
                     : QStringLiteral("%1 stayed locked for %2 s").arg(lockPath()).arg(m_waitMs / 1000.0)};
        break;
    case QLockFile::PermissionError:
        // Qt says so for a read-only file system too; the system's error tells which.
        error = systemErrno == EROFS
                    ? FileError::ofSystem(EROFS, QStringLiteral("the lock file %1 cannot be made on a read-only "
                                                                "file system").arg(lockPath()))
                    : FileError{FileError::NoPermission, systemErrno,
                                QStringLiteral("no permission to create the lock file %1").arg(lockPath())};
        break;
    default:
        error = systemErrno != 0
                    ? FileError::ofSystem(systemErrno, QStringLiteral("the lock file %1 could not be made: %2")
                                                           .arg(lockPath(), systemError(systemErrno)))
                    : FileError::other(
                          QStringLiteral("the lock file %1 could not be made: unknown error").arg(lockPath()));
        break;
    }
    return false;
}

bool WriteLock::leftUnfinished() const
{
    qint64 pid = 0;
    QString host, application;
    if (m_lock.getLockInfo(&pid, &host, &application))
        return false;
    const QFileInfo info(lockPath());
    return info.exists() && info.lastModified().msecsTo(QDateTime::currentDateTime()) > kUnfinishedAfterMs;
}

OnDisk readOnDisk(const QString& path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (!info.isFile())
        return {OnDisk::NotAFile, {}, true, {FileError::NotAFile, 0, QStringLiteral("%1 is not a file").arg(path)}};
    QFile file(path);
    const auto unreadable = [&file, &path] {
        return OnDisk{OnDisk::Unreadable, {}, true,
                      lastSystemError(QStringLiteral("%1 cannot be read").arg(path), file.errorString())};
    };
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        return unreadable();
    errno = 0;
    OnDisk disk{OnDisk::Readable, file.read(maxBytes), true, {}};
    if (file.error() != QFileDevice::NoError)
        return unreadable();
    disk.whole = file.atEnd();
    return disk;
}

// A hard link keeps the bytes as they are, however large the file and however full the disk; where
// the filesystem has none, a copy.
std::optional<QString> keepDamagedBytes(const QString& path, FileError& error)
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
        errno = 0;
        if (original.copy(name))
            return name;
        error = lastSystemError(QStringLiteral("the damaged file's bytes could not be kept as %1").arg(name),
                                original.errorString());
        return std::nullopt;
    }
    error = FileError::other(QStringLiteral("%1 damaged copies are kept already beside %2").arg(kMostCopies).arg(path));
    return std::nullopt;
}

bool replaceKeepingDamaged(const QString& path, const QByteArray& bytes, bool damaged, FileError& error,
                           QString& keptCopy)
{
    keptCopy.clear();
    std::optional<QString> kept;
    if (damaged && !(kept = keepDamagedBytes(path, error)))
        return false;
    if (!writeAtomically(path, bytes, error)) {
        if (kept)
            QFile::remove(*kept);
        return false;
    }
    if (kept)
        keptCopy = *kept;
    return true;
}

} // namespace mogura::filecare
