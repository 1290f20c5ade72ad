/*
 * Keeps the table the game shows in memory and signals rowsChanged only when its rows really
 * change. Rows come from the ScoreFile through load, or from outside through setRows; a result
 * entered is shown first and then the whole table is saved.
 */
#include "core/HighScoreTable.h"

namespace mogura {

HighScoreTable::HighScoreTable(ScoreFile file, QObject* parent)
    : QObject(parent)
    , m_file(std::move(file))
{
}

void HighScoreTable::refresh()
{
    // Rows given by setRows count as current and skip the read; clear marks them stale, so the
    // next refresh reads the file again.
    if (!m_rowsAreNewest)
        load();
}

void HighScoreTable::load()
{
    if (m_file.createIfMissing())
        emit fileCreated(m_file.path());
    show(m_file.load());
}

HighScoreTable::Entry HighScoreTable::enter(int score, const QDateTime& when)
{
    Entry entry;
    ScoreRows rows = m_rows;
    const std::optional<int> row = insertScore(rows, score, dateText(when.date()), timeText(when.time()));
    if (!row)
        return entry;
    entry.rank = *row + 1;
    // The new row stays in the table even when the file cannot take it: the player still hears it.
    show(rows);
    entry.saved = m_file.save(m_rows);
    if (!entry.saved)
        emit saveFailed(m_file.lastError());
    return entry;
}

bool HighScoreTable::clear()
{
    m_rowsAreNewest = false;
    return m_file.clear();
}

void HighScoreTable::setRows(const ScoreRows& rows)
{
    show(rows);
    m_rowsAreNewest = true;
}

void HighScoreTable::show(const ScoreRows& rows)
{
    // Equal rows emit nothing, so reloading an unchanged file does not make listeners redraw.
    if (rows == m_rows)
        return;
    m_rows = rows;
    emit rowsChanged();
}

} // namespace mogura
