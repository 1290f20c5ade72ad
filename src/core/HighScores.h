#pragma once

// The high-score table: 11 rows of three texts, the ten best results (rows 0-9 = ranks 1-10) and a
// hidden row 10 that catches the result pushed out of rank 10. The file data2.txt holds the same
// rows as 11 records of three quoted fields, code page 932, CR LF.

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

// The file's bytes: 11 records "score","date","time" in code page 932, each ending in CR LF.
QByteArray formatScoreFile(const ScoreRows& rows);
// Reads whatever the bytes hold without failing; see ScoreFileFormat.cpp for how damaged records are
// mended. Filled rows come first, in the file's order; the rest are empty.
ScoreRows parseScoreFile(const QByteArray& bytes);

// Where the scores live: the executable's directory when the game may write there, else the user's
// data directory. notes are what to tell the user (on stderr) about the choice.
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
class ScoreFile {
public:
    explicit ScoreFile(QString path);
    // The location rule of this build applied to this executable and $XDG_DATA_HOME/onsei-mogura;
    // says on stderr where the file is when the executable's directory could not take it.
    static ScoreFile atStandardLocation();

    QString path() const;
    // Creates a missing file with 11 empty rows and says so on stderr; true when it did.
    bool createIfMissing() const;
    // A missing file is created with 11 empty rows; an unreadable one reads as empty rows.
    ScoreRows load() const;
    // Atomic: the file is either the old or the new table, whatever happens during the save. On
    // failure the file is untouched, the reason is on stderr and in lastError().
    bool save(const ScoreRows& rows);
    // Writes 11 empty records, atomically.
    bool clear();
    QString lastError() const;

private:
    QString m_path;
    QString m_lastError;
};

} // namespace mogura
