#pragma once

#include "core/scores/HighScores.h"

#include <QDateTime>
#include <QObject>

#include <optional>

namespace mogura {

// The high-score table the game works with: its rows in memory and the file they are kept in. The
// main screen shows it and reads it out; a game enters its result into it; the clear-scores screen
// empties it.
class HighScoreTable : public QObject {
    Q_OBJECT
public:
    explicit HighScoreTable(ScoreFile file, QObject* parent = nullptr);

    const ScoreRows& rows() const { return m_rows; }
    ScoreFile& file() { return m_file; }

    // Reads the file unless the rows in memory are the newest copy of the table. They are once a
    // game has started (its result goes into them); until then, and again after the file was
    // cleared, every refresh reads the file, so a table edited by hand shows up at once.
    void refresh();
    // Reads the rows from the file.
    void load();
    // From now on the rows in memory are the newest copy: a game is about to enter its result.
    void keepInMemory() { m_rowsAreNewest = true; }
    bool rowsAreNewest() const { return m_rowsAreNewest; }
    // Replaces the rows in memory, which become the newest copy.
    void setRows(const ScoreRows& rows);
    // The file changed behind the table's back: it is read again at the next refresh().
    void invalidate() { m_rowsAreNewest = false; }

    struct Entry {
        std::optional<int> rank;  // 1-10 when the result entered the table
        bool saved = true;        // false when the table with it could not be written
    };
    // Enters a result made at the given moment into the table as the file holds it now (another
    // copy of the game may have saved since), and saves it when the result ranks. The rows become
    // that table, and the rank is the rank in it.
    Entry enter(int score, const QDateTime& when);

    // Empties the file; the rows are read from it anew at the next refresh().
    bool clear();

    // Why the last save or clear failed.
    const filecare::FileError& lastError() const { return m_file.lastError(); }

signals:
    void rowsChanged();
    // The file was read; notes say whether it had to be made, or was found damaged.
    void loaded(const ScoreFile::LoadNotes& notes);
    // A result was entered (and saved, or not); one that ranks nowhere writes nothing and says
    // nothing.
    void saved(bool ok, const mogura::filecare::FileError& failure);
    void cleared(bool ok, const mogura::filecare::FileError& failure);

private:
    void show(const ScoreRows& rows);

    ScoreFile m_file;
    ScoreRows m_rows;
    bool m_rowsAreNewest = false;
};

} // namespace mogura
