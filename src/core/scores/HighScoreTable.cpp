/*
 * Keeps the score rows in memory in step with the score file. show replaces the rows and signals
 * only on a real change. m_rowsAreNewest decides whether refresh reads the file again. enter
 * passes a copy of the rows to the file's enterResult and shows the copy that comes back.
 */
#include "core/scores/HighScoreTable.h"

namespace mogura {

HighScoreTable::HighScoreTable(ScoreFile file, QObject* parent)
    : QObject(parent)
    , m_file(std::move(file))
{
}

void HighScoreTable::refresh()
{
    if (!m_rowsAreNewest)
        load();
}

void HighScoreTable::load()
{
    show(m_file.load());
    emit loaded(m_file.lastLoad());
}

HighScoreTable::Entry HighScoreTable::enter(int score, const QDateTime& when)
{
    ScoreRows rows = m_rows;
    const ScoreFile::Entry written = m_file.enterResult(rows, score, dateText(when.date()), timeText(when.time()));
    // The new row stays in the table even when the file cannot take it: the player still hears it.
    show(rows);
    Entry entry;
    entry.saved = written.saved;
    if (written.row)
        entry.rank = *written.row + 1;
    // A result that ranked nowhere and failed nothing wrote nothing, so it sends no signal.
    if (written.row || !written.saved)
        emit saved(written.saved, m_file.lastError());
    return entry;
}

bool HighScoreTable::clear()
{
    // This is reset before the write, so the next refresh reads the file again whether the clear
    // worked or not.
    m_rowsAreNewest = false;
    const bool ok = m_file.clear();
    emit cleared(ok, m_file.lastError());
    return ok;
}

void HighScoreTable::setRows(const ScoreRows& rows)
{
    show(rows);
    m_rowsAreNewest = true;
}

void HighScoreTable::show(const ScoreRows& rows)
{
    if (rows == m_rows)
        return;
    m_rows = rows;
    emit rowsChanged();
}

} // namespace mogura
