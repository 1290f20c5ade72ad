#pragma once

#include "core/record/RecordFile.h"

#include <QObject>

namespace mogura {

// The record as the game uses it: games are added to it while recording is on (the player may switch
// it off), the report reads it, and the player may clear it. Tells how each write went.
class RecordKeeper : public QObject {
    Q_OBJECT
public:
    RecordKeeper(RecordFile file, bool recording, QObject* parent = nullptr);

    bool recording() const { return m_recording; }
    // Switched in the settings screen: the next game follows it.
    void setRecording(bool recording) { m_recording = recording; }
    const RecordFile& file() const { return m_file; }

    // Adds a game's judged turns, when recording is on and it has any.
    void addGame(const PlayedGame& game);
    PlayRecord read() const { return m_file.load().record; }
    RecordFile::Loaded load() const { return m_file.load(); }
    bool clear();

    // How many lessons of the set the player has passed; kept in the file also while recording is off.
    int lessonsPassed(CharacterSetKind set) const;
    // The player passed lesson `lesson` (0-based) of the set: the next one is reached.
    void passLesson(CharacterSetKind set, int lesson);

signals:
    // After each write: whether it worked, why not, and where a damaged file's bytes went (or "").
    void written(bool ok, const mogura::filecare::FileError& failure, const QString& keptDamagedCopy);

private:
    bool tellWrite(bool ok);

    RecordFile m_file;
    bool m_recording;
};

} // namespace mogura
