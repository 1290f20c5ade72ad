#include "core/record/RecordKeeper.h"

#include <utility>

namespace mogura {

RecordKeeper::RecordKeeper(RecordFile file, bool recording, QObject* parent)
    : QObject(parent)
    , m_file(std::move(file))
    , m_recording(recording)
{
}

void RecordKeeper::addGame(const PlayedGame& game)
{
    if (m_recording && !game.turns.empty())
        tellWrite(m_file.addGame(game));
}

bool RecordKeeper::clear()
{
    return tellWrite(m_file.clear());
}

int RecordKeeper::lessonsPassed(CharacterSetKind set) const
{
    return m_file.load().record.of(set).lessonsPassed;
}

void RecordKeeper::passLesson(CharacterSetKind set, int lesson)
{
    // A player's progress is theirs to keep, also with the record of play switched off.
    tellWrite(m_file.passLesson(set, lesson));
}

bool RecordKeeper::tellWrite(bool ok)
{
    emit written(ok, m_file.lastError(), m_file.keptDamagedCopy());
    return ok;
}

} // namespace mogura
