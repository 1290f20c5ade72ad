#pragma once

// How the game writes the files it keeps for the player (the high scores, the record of play): under
// a lock beside the file, re-read under it, replaced atomically, a damaged file's bytes kept aside
// first. Shared by the files' classes; not a file format of its own.

#include <QByteArray>
#include <QLockFile>
#include <QString>

#include <optional>

namespace mogura::filecare {

// Why reading or writing a kept file failed. The kind is what the player is told, in their language;
// the text, in English, is for the log.
struct FileError {
    enum Kind {
        None,
        NoSpace,        // the disk, or the player's share of it, is full
        NoPermission,
        ReadOnly,       // the file system is mounted read-only
        FolderMissing,  // a folder on the way is missing, or is a file
        Locked,         // another copy of the game held the lock for the whole wait
        NotAFile,       // something else than a file is in the file's place
        Other,          // see number, the system's error number (0 when there is none)
    };
    Kind kind = None;
    int number = 0;
    QString text;

    bool failed() const { return kind != None; }
    // The error a system call left in errno, with what failed.
    static FileError ofSystem(int number, const QString& text);
    static FileError other(const QString& text) { return {Other, 0, text}; }

    bool operator==(const FileError&) const = default;
};

// Written beside the target, flushed to disk and renamed over it: a crash, a kill or a full disk
// leaves either the old file or the new one, never a torn mix.
bool writeAtomically(const QString& path, const QByteArray& bytes, FileError& error);

// The lock file beside a kept file ("FILE.lock") that every write of it holds. QLockFile takes over a
// lock whose process is gone; so does this for a lock file that a process killed while making it
// left empty, once no process holds its native lock.
class WriteLock {
public:
    WriteLock(const QString& path, int waitMs);
    bool acquire(FileError& error);

private:
    bool leftUnfinished() const;
    QString lockPath() const { return m_lock.fileName(); }

    QLockFile m_lock;
    int m_waitMs;
};

// The file as it is on disk now, read up to maxBytes.
struct OnDisk {
    enum State { Missing, Readable, Unreadable, NotAFile };
    State state = Missing;
    QByteArray bytes;
    bool whole = true;  // all of the file was read
    FileError error;
};
OnDisk readOnDisk(const QString& path, qint64 maxBytes);

// Keeps the bytes of the damaged file at path under the first free name of path.damaged,
// path.damaged.1, path.damaged.2, ... Returns the name, or nullopt with the reason.
std::optional<QString> keepDamagedBytes(const QString& path, FileError& error);

// Replaces the file at path by bytes, atomically. A damaged file's bytes are kept first (see
// keepDamagedBytes), and that copy is dropped again when the replacement fails, since the bytes are
// then still in the file itself. keptCopy is the copy's name, or empty.
bool replaceKeepingDamaged(const QString& path, const QByteArray& bytes, bool damaged, FileError& error,
                           QString& keptCopy);

// Why a system call failed, in English, for the log.
QString systemError(int error);

} // namespace mogura::filecare
