#pragma once

#include "core/record/PlayRecord.h"
#include "core/shared/FileCare.h"

#include <QString>

#include <functional>

namespace mogura {

// The record of play in its file, one per player: record.json in $XDG_DATA_HOME/onsei-mogura,
// wherever the high scores are kept.
//
// Written with the care of the high-score file: every write takes the lock file beside it
// ("record.json.lock"), reads the file again under the lock and adds only its own game to what it
// read, so that two copies of the game keep both records; the file is replaced atomically (a full
// disk leaves the old one whole); a damaged file's bytes are kept as "record.json.damaged" (or
// ".damaged.1", ...) before it is replaced. A record of a newer version of the game is left as it
// is: this version neither reads it, adds to it, clears it nor replaces it, so that running two
// versions by turns loses nothing.
class RecordFile {
public:
    explicit RecordFile(QString path);
    static QString standardPath();

    QString path() const { return m_path; }

    struct Loaded {
        PlayRecord record;  // empty when the file is missing, damaged or newer
        bool damaged = false;
        bool newer = false;  // written by a newer version of the game
    };
    Loaded load() const;
    // Adds the game's judged turns to the record as the file holds it now.
    bool addGame(const PlayedGame& game);
    // Replaces the record by an empty one.
    bool clear();
    // Notes that lesson `lesson` (0-based) of the set was passed.
    bool passLesson(CharacterSetKind set, int lesson);

    // Why the last write failed; none after one that worked.
    const filecare::FileError& lastError() const { return m_lastError; }
    // Where the last write kept the bytes of a damaged file; empty when it kept none.
    QString keptDamagedCopy() const { return m_keptDamagedCopy; }
    // Whether the last write failed because a newer version of the game wrote the file.
    bool leftNewerAlone() const { return m_leftNewerAlone; }

    static constexpr int kLockWaitMs = 2000;

private:
    bool rewrite(const std::function<void(PlayRecord& record)>& change);

    QString m_path;
    filecare::FileError m_lastError;
    QString m_keptDamagedCopy;
    bool m_leftNewerAlone = false;
    bool m_newerTold = false;
};

} // namespace mogura
