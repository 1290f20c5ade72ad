#pragma once

// The high-score table: 11 rows of three texts, the ten best results (rows 0-9 = ranks 1-10) and a
// hidden row 10 that catches the result pushed out of rank 10 (kept on purpose:
// docs/kept-on-purpose.md). The file data2.txt holds the same rows as 11 records of three quoted
// fields, code page 932, CR LF.

#include "core/shared/FileCare.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <functional>
#include <optional>

namespace mogura {

// The mark of an empty cell: a space and a hyphen.
inline const QString kEmptyMark = QStringLiteral(" -");
constexpr int kScoreRows = 11;  // rows 0-9 = ranks 1-10, row 10 hidden

struct ScoreRow {
    QString score = kEmptyMark;
    QString date = kEmptyMark;
    QString time = kEmptyMark;

    bool operator==(const ScoreRow&) const = default;
};
using ScoreRows = std::array<ScoreRow, kScoreRows>;

ScoreRows emptyScoreRows();

// The leading number of a score text (after leading spaces, with an optional sign), 0 when there is
// none: " -" counts as 0. Numbers beyond the int range are clamped.
int scoreValue(const QString& scoreText);

// Puts a result into the first of rows 0-9 whose score it beats strictly; the rows from there on move
// down by one into the hidden row 10, whose old content is lost. Returns the row, or nullopt when the
// score beats none (so 0 and less never enter a table of empty rows).
std::optional<int> insertScore(ScoreRows& rows, int score, const QString& date, const QString& time);

// "2001年5月12日": no leading zeros.
QString dateText(const QDate& date);
// " 9:05:03", "15:44:47": H:mm:ss right-aligned in 8 characters whatever the locale, because the
// spoken table takes the hours, minutes and seconds from fixed character positions.
QString timeText(const QTime& time);

// The file's bytes: 11 records "score","date","time" in code page 932, each ending in CR LF. Empty
// when the code page 932 converter fails (a table never is): a save then refuses to write.
QByteArray formatScoreFile(const ScoreRows& rows);
// Reads whatever the bytes hold without failing; see ScoreFileFormat.cpp for how damaged records are
// mended. Filled rows come first, in the file's order; the rest are empty.
ScoreRows parseScoreFile(const QByteArray& bytes);
// Whether the reader had to mend the bytes: they are not what a save of the table read from them
// would write.
bool isDamagedScoreFile(const QByteArray& bytes);

// Where the scores live: the executable's directory when the game may write there, else the user's
// data directory. notes are what to tell the user (in the log) about the choice.
struct ScoreLocation {
    QString path;
    QStringList notes;
};
// Which rule a build follows. A game installed by a package keeps its scores in the player's data
// directory only (the build option MOGURA_SCORES_IN_USER_DATA).
enum class ScorePlace {
    BesideExecutableIfWritable,
    UserDataOnly,
};
// True when a new file can be created and written in dir (what an atomic save needs).
bool canCreateFilesIn(const QString& dir);
// BesideExecutableIfWritable: exeDir/data2.txt when canWrite(exeDir); otherwise dataDir/data2.txt,
// created from exeDir/data2.txt the first time (an existing file in dataDir is never overwritten).
// UserDataOnly: always dataDir/data2.txt; the executable's directory is neither written nor read,
// however writable it is (as it is to root).
ScoreLocation chooseScoreLocation(const QString& exeDir, const QString& dataDir,
                                  const std::function<bool(const QString&)>& canWrite = canCreateFilesIn,
                                  ScorePlace place = ScorePlace::BesideExecutableIfWritable);

// The high-score file at one chosen path, read and written whole.
//
// Every write (a save, a clear, creating a missing file) takes the lock file beside it
// ("data2.txt.lock"; a lock left by a process that is gone is taken over) and reads the file again
// under the lock, so that two copies of the game never overwrite each other's results. A damaged
// file (one that cannot be read, or whose bytes are not what a save of the table read from it would
// write) is never lost: before a write replaces it, its bytes are kept beside it as
// "data2.txt.damaged", or ".damaged.1", ".damaged.2", ... when that name is taken.
class ScoreFile {
public:
    explicit ScoreFile(QString path);
    // The location rule of this build applied to this executable and $XDG_DATA_HOME/onsei-mogura;
    // says in the log where the file is when the executable's directory could not take it.
    static ScoreFile atStandardLocation();

    QString path() const;
    // A missing file is created with 11 empty rows; an unreadable one reads as empty rows. What the
    // load found is in lastLoad().
    ScoreRows load() const;
    struct LoadNotes {
        bool created = false;  // the file was missing and this load created it
        bool damaged = false;  // the file is damaged: a write will keep its bytes first
    };
    const LoadNotes& lastLoad() const { return m_lastLoad; }

    // Atomic: the file is either the old or the new table, whatever happens during the save (a
    // full disk included). On failure the file is untouched, the reason is in the log and in
    // lastError().
    bool save(const ScoreRows& rows);
    // Writes 11 empty records, atomically.
    bool clear();

    // Enters a result into the table as the file holds it now: under the lock the file is read
    // again, the result is ranked into that table, and the table is saved when the result ranks.
    // rows becomes that table. When the file is missing or cannot be read, the result is ranked into
    // rows as they are; so it is without the lock, and then saved is false.
    struct Entry {
        std::optional<int> row;  // where the result went (0 = rank 1); nullopt when it ranks nowhere
        bool saved = true;
    };
    Entry enterResult(ScoreRows& rows, int score, const QString& date, const QString& time);

    // Why the last save, clear or entry failed; none after one that worked.
    const filecare::FileError& lastError() const;
    // Where the last save, clear or entry kept the bytes of a damaged file; empty when it kept none.
    QString keptDamagedCopy() const;

    // How long a write waits for another copy of the game to release the lock.
    static constexpr int kLockWaitMs = 2000;

private:
    // Under the lock: reads the file as it is now and hands its table (nullopt when it is missing or
    // unreadable) to makeTable, which returns the table to write, or nullopt to write nothing.
    bool rewrite(const std::function<std::optional<ScoreRows>(const std::optional<ScoreRows>& onDisk)>& makeTable);

    QString m_path;
    filecare::FileError m_lastError;
    QString m_keptDamagedCopy;
    mutable LoadNotes m_lastLoad;
};

} // namespace mogura
