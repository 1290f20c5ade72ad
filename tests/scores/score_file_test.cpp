// The file data2.txt: its exact bytes, reading damaged files, where it lives.
#include "scores/ScoreTables.h"
#include "platform/Cp932.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <iconv.h>
#include <pwd.h>
#include <unistd.h>

using namespace mogura;

namespace {

// Code page 932: 年 94 4E, 月 8C 8E, 日 93 FA. Literals are split after each escape so that a digit
// that follows is not read as part of it.
const QByteArray kGoodFile = QByteArray(
    "\"85\",\"2001\x94\x4E" "5\x8C\x8E" "12\x93\xFA\",\"15:44:47\"\r\n"
    "\"60\",\"2001\x94\x4E" "5\x8C\x8E" "3\x93\xFA\",\" 9:05:03\"\r\n"
    "\"-6\",\"2024\x94\x4E" "12\x8C\x8E" "31\x93\xFA\",\"23:59:59\"\r\n"
    "\" -\",\" -\",\" -\"\r\n\" -\",\" -\",\" -\"\r\n\" -\",\" -\",\" -\"\r\n\" -\",\" -\",\" -\"\r\n"
    "\" -\",\" -\",\" -\"\r\n\" -\",\" -\",\" -\"\r\n\" -\",\" -\",\" -\"\r\n\" -\",\" -\",\" -\"\r\n");

// kRow85, kRow60 and kRowMinus6 are the three filled records of kGoodFile as a load gives them.
// kRow60 keeps the space before its hour, exactly as the file stores it.
const ScoreRow kRow85{QStringLiteral("85"), QStringLiteral("2001年5月12日"), QStringLiteral("15:44:47")};
const ScoreRow kRow60{QStringLiteral("60"), QStringLiteral("2001年5月3日"), QStringLiteral(" 9:05:03")};
const ScoreRow kRowMinus6{QStringLiteral("-6"), QStringLiteral("2024年12月31日"), QStringLiteral("23:59:59")};

// Bytes of a literal that may hold NULs.
template <std::size_t N>
QByteArray bytesOf(const char (&literal)[N])
{
    // N - 1 drops the NUL the compiler appends but keeps any NUL inside the literal.
    // QByteArray(const char*) would instead stop at the first NUL.
    return QByteArray(literal, N - 1);
}

QByteArray emptyFileBytes()
{
    // An empty record repeated for every row: the exact bytes of a table with no results.
    return QByteArray("\" -\",\" -\",\" -\"\r\n").repeated(kScoreRows);
}

// The given rows fill the table from row 0 in order, and the remaining rows stay empty.
ScoreRows rowsOf(std::initializer_list<ScoreRow> filled)
{
    ScoreRows rows = emptyScoreRows();
    std::copy(filled.begin(), filled.end(), rows.begin());
    return rows;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A path that cannot be opened yields a marker that equals no expected file. An empty
    // expectation then fails instead of passing on an empty read.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // An ASSERT inside a void helper ends only the helper. The calling test carries on, with the
    // failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void expectTable(const ScoreRows& actual, const ScoreRows& expected)
{
    for (int i = 0; i < kScoreRows; ++i)
        EXPECT_EQ(actual[i], expected[i]) << "row " << i;
}

// The shape every saved file must have: 11 lines of three quoted fields, CR LF.
void expectWellFormed(const QByteArray& bytes)
{
    // Each of the three fields is quoted and holds no quote, comma, CR or LF. The pattern is
    // applied to the text after decoding from code page 932.
    static const QRegularExpression record(QStringLiteral("^\"[^\",\\r\\n]*\",\"[^\",\\r\\n]*\",\"[^\",\\r\\n]*\"$"));
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    // Dropping the final LF before splitting stops a trailing empty piece from appearing, so each
    // piece must then end in CR. For example, "a\r\nb\r\n" becomes ["a\r", "b\r"].
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), kScoreRows);
    for (const QByteArray& line : lines) {
        ASSERT_TRUE(line.endsWith('\r'));
        // A line that does not decode as code page 932 becomes text with no leading quote, so the
        // pattern check below fails for it.
        const QString text = fromCp932(line.chopped(1)).value_or(QStringLiteral("<not cp932>"));
        EXPECT_TRUE(record.match(text).hasMatch()) << text.toStdString();
    }
}

// The project's one unprivileged test user, made by tools/setup.sh test.
constexpr const char* kTestUser = "mogura-test";

class ScoreFileTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary directory, so paths never carry files over from another
    // test.
    QString pathOf(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

// The format is checked in both directions: parsing kGoodFile gives the rows, and formatting the
// rows gives back kGoodFile byte for byte. The same holds for the all-empty table.
TEST(ScoreFileFormat, ReadsAndWritesTheExactBytes)
{
    const ScoreRows rows = rowsOf({kRow85, kRow60, kRowMinus6});
    expectTable(parseScoreFile(kGoodFile), rows);
    EXPECT_EQ(formatScoreFile(rows), kGoodFile);
    EXPECT_EQ(formatScoreFile(emptyScoreRows()), emptyFileBytes());
    expectTable(parseScoreFile(emptyFileBytes()), emptyScoreRows());
}

TEST_F(ScoreFileTest, SaveLoadAndClearUseTheFileOnDisk)
{
    ScoreFile file(pathOf(QStringLiteral("data2.txt")));
    const ScoreRows rows = rowsOf({kRow85, kRow60, kRowMinus6});
    ASSERT_TRUE(file.save(rows)) << file.lastError().text.toStdString();
    EXPECT_EQ(readAll(file.path()), kGoodFile);
    expectTable(file.load(), rows);

    // A clear writes the empty table to disk; it does not delete the file.
    ASSERT_TRUE(file.clear());
    EXPECT_EQ(readAll(file.path()), emptyFileBytes());
    expectTable(file.load(), emptyScoreRows());
}

TEST_F(ScoreFileTest, MissingFileIsCreatedWithElevenEmptyRows)
{
    // Loading a missing file writes the empty table to disk, even through a const ScoreFile.
    const ScoreFile file(pathOf(QStringLiteral("data2.txt")));
    expectTable(file.load(), emptyScoreRows());
    EXPECT_EQ(readAll(file.path()), emptyFileBytes());

    // Only a missing file is created, only where its folder exists, and the load says so.
    const ScoreFile created(pathOf(QStringLiteral("new.txt")));
    // The created flag is true only for the load that made the file. Once the file holds other
    // bytes, a load leaves them untouched.
    created.load();
    EXPECT_TRUE(created.lastLoad().created);
    EXPECT_EQ(readAll(created.path()), emptyFileBytes());
    writeAll(created.path(), kGoodFile);
    created.load();
    EXPECT_FALSE(created.lastLoad().created);
    EXPECT_EQ(readAll(created.path()), kGoodFile);
    // The folder gone/ does not exist, so the load makes neither the folder nor the file and
    // reports nothing created.
    const ScoreFile nowhere(pathOf(QStringLiteral("gone/data2.txt")));
    nowhere.load();
    EXPECT_FALSE(nowhere.lastLoad().created);
}

TEST_F(ScoreFileTest, UnreadableOrUnwritablePathFailsWithoutHarm)
{
    // A directory where the file should be: it cannot be read or replaced, even by root.
    const QString path = pathOf(QStringLiteral("data2.txt"));
    // data2.txt is made a directory with a child inside it, so it can neither be read as a file
    // nor replaced by one. The save must fail with NotAFile and leave the child in place.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/kept")));
    ScoreFile file(path);
    expectTable(file.load(), emptyScoreRows());
    EXPECT_FALSE(file.save(rowsOf({kRow85})));
    EXPECT_EQ(file.lastError().kind, filecare::FileError::NotAFile) << file.lastError().text.toStdString();
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/kept")).isDir());

    // The folders on the path do not exist, so the clear fails with FolderMissing rather than
    // creating them.
    ScoreFile nowhere(pathOf(QStringLiteral("no/such/dir/data2.txt")));
    EXPECT_FALSE(nowhere.clear());
    EXPECT_EQ(nowhere.lastError().kind, filecare::FileError::FolderMissing) << nowhere.lastError().text.toStdString();

    // A failed save leaves the old file whole, and a later good save clears the error.
    ScoreFile good(pathOf(QStringLiteral("good.txt")));
    // The ScoreFile here is a separate object, so this checks that a successful save reports no
    // failure.
    ASSERT_TRUE(good.save(rowsOf({kRow60})));
    EXPECT_FALSE(good.lastError().failed());
}

// Diagnostics go to Qt's log under the core's category, so that QT_LOGGING_RULES shows or silences them.
TEST_F(ScoreFileTest, AFailedWriteIsToldInTheCoresLogCategory)
{
    // The list is static because a lambda used as a QtMessageHandler must have no captures. It
    // reaches the list through static storage instead.
    static QStringList logged;
    logged.clear();
    // The previous handler is kept so that the normal logging output comes back at the end of the
    // test.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        logged << QString::fromUtf8(context.category) + QStringLiteral(": ") + text;
    });
    ScoreFile nowhere(pathOf(QStringLiteral("no/such/dir/data2.txt")));
    EXPECT_FALSE(nowhere.clear());
    const QStringList told = logged;
    // This rule turns off every category under onsei-mogura, so the second failing clear must log
    // nothing at all.
    QLoggingCategory::setFilterRules(QStringLiteral("onsei-mogura.*=false"));
    logged.clear();
    EXPECT_FALSE(nowhere.clear());
    const QStringList silenced = logged;
    // The test's filter rule is dropped before any other test runs.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    // One failed clear logs exactly one message. It names the category and the action, and it ends
    // with the system's text for the missing path.
    ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("onsei-mogura.core: Could not save the high scores to ")))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("No such file or directory"))) << told[0].toStdString();
    EXPECT_TRUE(silenced.isEmpty()) << silenced.join(u'|').toStdString();
}

TEST_F(ScoreFileTest, DamagedFilesKeepWhatCanBeReadAndAreMendedByTheNextSave)
{
    // The same date twice: once as code page 932 bytes and once as UTF-8, for the cases that feed
    // the reader the wrong encoding.
    const QByteArray date = "2001\x94\x4E" "5\x8C\x8E" "12\x93\xFA";  // 2001年5月12日
    const QByteArray utf8Date = QStringLiteral("2001年5月12日").toUtf8();
    const QByteArray row85 = "\"85\",\"" + date + "\",\"15:44:47\"";
    const QByteArray row60 = "\"60\",\"2001\x94\x4E" "5\x8C\x8E" "3\x93\xFA\",\" 9:05:03\"";
    const QByteArray emptyRow = "\" -\",\" -\",\" -\"";
    // lines joins records, each followed by the given line end, which defaults to CR LF.
    const auto lines = [](const QList<QByteArray>& records, const QByteArray& end = "\r\n") {
        QByteArray bytes;
        for (const QByteArray& record : records)
            bytes += record + end;
        return bytes;
    };
    // scoreOnly builds a result whose date and time fields hold the empty-row mark.
    const auto scoreOnly = [](const char* score) { return ScoreRow{QString::fromUtf8(score), kEmptyMark, kEmptyMark}; };
    const auto numbered = [](int n) { return QByteArray("\"") + QByteArray::number(n) + "\",\"d\",\"t\""; };
    const auto numberedRow = [](int n) { return ScoreRow{QString::number(n), QStringLiteral("d"), QStringLiteral("t")}; };
    QList<QByteArray> fourteen;
    for (int n = 1; n <= 14; ++n)
        fourteen << numbered(n);
    // Ten empty records and then row60, so the only result sits in the last row, row 10.
    QList<QByteArray> tenEmptyThenOne(10, emptyRow);
    tenEmptyThenOne << row60;

    // Each case gives damaged bytes and the rows a load must recover from them. A few examples: a
    // character code page 932 lacks becomes '?', half a character empties its field, and spaces
    // around unquoted fields are trimmed. A morning hour regains its pad space, and stray quotes
    // and commas inside a field are dropped. A field is cut to 64 characters, and filled rows
    // close up in the file's order without being sorted.
    const struct {
        const char* name;
        QByteArray bytes;
        ScoreRows expected;
    } cases[] = {
        {"empty file", "", emptyScoreRows()},
        {"only line breaks and spaces", "\r\n\r\n  \n\r", emptyScoreRows()},
        {"short, no final line break", row85 + "\r\n" + row60, rowsOf({kRow85, kRow60})},
        {"over-long: only the first 11 records", lines(fourteen),
         rowsOf({numberedRow(1), numberedRow(2), numberedRow(3), numberedRow(4), numberedRow(5), numberedRow(6),
                 numberedRow(7), numberedRow(8), numberedRow(9), numberedRow(10), numberedRow(11)})},
        {"binary", bytesOf("\x00\xFF\xFE\x01\x02\r\n\x85\x00\x7F\xFD\r\n"), emptyScoreRows()},
        {"binary lines around a good one", bytesOf("\xFF\xFE\xFD\x80\r\n") + row85 + "\r\n\xFC\x7F\r\n",
         rowsOf({kRow85})},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF\"85\",\"" + utf8Date + "\",\"15:44:47\"\r\n", rowsOf({kRow85})},
        {"UTF-8 with a sign code page 932 lacks", "\"85\",\"" + utf8Date + "\xF0\x9F\x98\x80\",\"15:44:47\"\n",
         rowsOf({{QStringLiteral("85"), QStringLiteral("2001年5月12日?"), QStringLiteral("15:44:47")}})},
        {"half a character at the end of a field", "\"85\",\"2001\x94\",\"15:44:47\"\r\n",
         rowsOf({{QStringLiteral("85"), kEmptyMark, QStringLiteral("15:44:47")}})},
        {"missing quotes, morning time re-aligned", "85 , " + date + ",9:05:03\r\n",
         rowsOf({{QStringLiteral("85"), QStringLiteral("2001年5月12日"), QStringLiteral(" 9:05:03")}})},
        {"extra commas after the record", row85 + ",,,\"x\",\r\n", rowsOf({kRow85})},
        {"an empty field in the middle", "\"85\",,\"15:44:47\"\r\n",
         rowsOf({{QStringLiteral("85"), kEmptyMark, QStringLiteral("15:44:47")}})},
        {"quote inside a field", "\"8\"5\",\"" + date + "\",\"15:44:47\"\r\n", rowsOf({kRow85})},
        {"comma inside a quoted field", "\"1,000\",\"" + date + "\",\"15:44:47\"\r\n",
         rowsOf({{QStringLiteral("1000"), QStringLiteral("2001年5月12日"), QStringLiteral("15:44:47")}})},
        {"quote never closed", "\"85,\"" + date + "\",\"15:44:47\"\r\n", rowsOf({kRow85})},
        {"only the score", "\"85\"\r\n", rowsOf({scoreOnly("85")})},
        {"very long line after the fields", row85 + ",\"" + QByteArray(200000, 'x') + "\"\r\n" + row60,
         rowsOf({kRow85, kRow60})},
        {"very long field is cut", "\"" + QByteArray(200000, '7') + "\",\"d\",\"t\"",
         rowsOf({{QString(64, u'7'), QStringLiteral("d"), QStringLiteral("t")}})},
        {"quote opened and never closed on a long line", "\"" + QByteArray(100000, ' ') + "\r\n" + row60,
         rowsOf({kRow60})},
        {"filled rows move up in the file's order, not sorted", lines({emptyRow, row60, emptyRow, row85}),
         rowsOf({kRow60, kRow85})},
        {"row 10 counts", lines(tenEmptyThenOne), rowsOf({kRow60})},
        {"LF and lone CR line ends, blank lines skipped", row85 + "\n\n" + row60 + "\r\r" + numbered(7),
         rowsOf({kRow85, kRow60, numberedRow(7)})},
        {"a record without a score is no result", "\" -\",\"" + date + "\",\"15:44:47\"\r\n,,\r\n" + row60,
         rowsOf({kRow60})},
        {"blank or hyphen fields are empty", "\"  \",\"x\",\"y\"\r\n-,x,y\r\n\"7\",\"\",\" - \"\r\n",
         rowsOf({scoreOnly("7")})},
        {"control characters dropped", "\"8\t5\",\"d\x01\",\"t\"\r\n",
         rowsOf({{QStringLiteral("85"), QStringLiteral("d"), QStringLiteral("t")}})},
    };
    // For every case, the load must be right, the save of what was loaded must be well formed and
    // match the formatted expectation, and a second load must give the same rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = pathOf(QStringLiteral("data2.txt"));
        // The same path is reused for every case; writeAll truncates it, so each case starts from
        // its own bytes.
        writeAll(path, c.bytes);
        ScoreFile file(path);
        const ScoreRows rows = file.load();
        expectTable(rows, c.expected);
        // An ASSERT inside the loop stops the whole test at the first case that cannot save.
        ASSERT_TRUE(file.save(rows));
        const QByteArray saved = readAll(path);
        expectWellFormed(saved);
        EXPECT_EQ(saved, formatScoreFile(c.expected));
        expectTable(file.load(), c.expected);
    }
}

// --- Two copies of the game, and the lock beside the file ----------------------------------------

TEST_F(ScoreFileTest, AResultIsRankedIntoTheTableAsTheFileHoldsItNow)
{
    // Two copies of the game, each with the table it loaded at its start.
    const QString path = pathOf(QStringLiteral("data2.txt"));
    // Two ScoreFile objects on one path stand for two copies of the game, each holding the table
    // it read at its start.
    ScoreFile first(path), second(path);
    ScoreRows firstTable = first.load();
    ScoreRows secondTable = second.load();

    // enterResult reads the file again under the lock, ranks the result into that fresh table, and
    // saves it. It also replaces the caller's table with the result, and reports the new row and
    // whether the save succeeded.
    ScoreFile::Entry entry = first.enterResult(firstTable, 87, QStringLiteral("d87"), QStringLiteral("t87"));
    ASSERT_TRUE(entry.saved) << first.lastError().text.toStdString();
    EXPECT_EQ(entry.row, 0);

    // The second copy never saw the 87: it is read again under the lock and the 88 ranks above it.
    entry = second.enterResult(secondTable, 88, QStringLiteral("d88"), QStringLiteral("t88"));
    ASSERT_TRUE(entry.saved) << second.lastError().text.toStdString();
    EXPECT_EQ(entry.row, 0);
    const ScoreRow row87{QStringLiteral("87"), QStringLiteral("d87"), QStringLiteral("t87")};
    const ScoreRow row88{QStringLiteral("88"), QStringLiteral("d88"), QStringLiteral("t88")};
    // secondTable now shows the 87 it never loaded, because enterResult took the table from the
    // file and not from memory.
    expectTable(secondTable, rowsOf({row88, row87}));

    // The first copy's 50 ranks third, below both, not second in the table it holds.
    entry = first.enterResult(firstTable, 50, QStringLiteral("d50"), QStringLiteral("t50"));
    // firstTable held only the 87. It is refreshed to {88, 87} before ranking, so 50 lands at row
    // 2 rather than row 1.
    EXPECT_EQ(entry.row, 2);
    const ScoreRow row50{QStringLiteral("50"), QStringLiteral("d50"), QStringLiteral("t50")};
    expectTable(firstTable, rowsOf({row88, row87, row50}));
    EXPECT_EQ(readAll(path), formatScoreFile(firstTable));

    // A result that ranks nowhere writes nothing, but the table still comes from the file.
    ScoreRows stale = emptyScoreRows();
    // A score of 0 ranks nowhere, so row is empty and there is nothing to fail, which leaves saved
    // true. The stale table is still replaced by the file's contents.
    entry = second.enterResult(stale, 0, QStringLiteral("d"), QStringLiteral("t"));
    EXPECT_FALSE(entry.row);
    EXPECT_TRUE(entry.saved);
    expectTable(stale, firstTable);
    // No lock file is left behind once enterResult returns.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".lock")));
}

TEST_F(ScoreFileTest, ALockHeldByARunningGameIsWaitedForThenTheWriteFails)
{
    const QString path = pathOf(QStringLiteral("data2.txt"));
    ScoreFile file(path);
    ASSERT_TRUE(file.save(rowsOf({kRow85})));
    // A QLockFile held by this process on the ScoreFile's lock path stands for another running
    // game. tryLock(0) takes it without waiting.
    QLockFile otherGame(path + QStringLiteral(".lock"));
    ASSERT_TRUE(otherGame.tryLock(0));

    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(file.save(rowsOf({kRow60})));
    // The save must wait about kLockWaitMs before giving up. It is allowed 50 ms of slack below
    // and three seconds above.
    EXPECT_GE(waited.elapsed(), ScoreFile::kLockWaitMs - 50);
    EXPECT_LT(waited.elapsed(), ScoreFile::kLockWaitMs + 3000);
    EXPECT_TRUE(file.lastError().text.contains(QStringLiteral(".lock"))) << file.lastError().text.toStdString();
    EXPECT_EQ(file.lastError().kind, filecare::FileError::Locked);
    // The failed save leaves the 85 table on disk exactly as it was.
    EXPECT_EQ(readAll(path), formatScoreFile(rowsOf({kRow85})));

    // A result is still ranked, into the table in memory, and reported unsaved.
    ScoreRows rows = rowsOf({kRow85});
    // Since the file cannot be read under the lock, the result is ranked into the table in memory.
    // 90 goes to row 0, the old 85 moves to row 1, and saved is false.
    const ScoreFile::Entry entry = file.enterResult(rows, 90, QStringLiteral("d"), QStringLiteral("t"));
    EXPECT_EQ(entry.row, 0);
    EXPECT_FALSE(entry.saved);
    EXPECT_EQ(rows[1], kRow85);

    // Once the other lock is released, the same ScoreFile saves again.
    otherGame.unlock();
    EXPECT_TRUE(file.save(rowsOf({kRow60})));
}

TEST_F(ScoreFileTest, ALockLeftByAProcessThatIsGoneIsTakenOver)
{
    // A PID above the system's highest cannot be running.
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    const QByteArray gonePid = QByteArray::number(pidMax.readAll().trimmed().toLongLong() + 1);
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"its process has ended", gonePid + "\nonsei-mogura\n" + QSysInfo::machineHostName().toUtf8() + "\n"},
        {"killed while making it: empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = pathOf(QStringLiteral("data2.txt"));
        writeAll(path + QStringLiteral(".lock"), c.content);
        QFile lock(path + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        // The lock's modification time is set one second back, so it is not freshly written when
        // the save finds it.
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-1), QFileDevice::FileModificationTime));
        lock.close();

        ScoreFile file(path);
        QElapsedTimer waited;
        waited.start();
        ASSERT_TRUE(file.save(rowsOf({kRow85}))) << file.lastError().text.toStdString();
        // The takeover must finish before kLockWaitMs, which shows the save did not wait out the
        // full timeout.
        EXPECT_LT(waited.elapsed(), ScoreFile::kLockWaitMs);
        EXPECT_EQ(readAll(path), formatScoreFile(rowsOf({kRow85})));
        // The lock taken over is removed after the save, the same as one made fresh.
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".lock")));
    }
}

// --- Damaged files are kept ----------------------------------------------------------------------

TEST_F(ScoreFileTest, ADamagedFileIsKeptBesideItBeforeASaveOrClearReplacesIt)
{
    // row85 is the first record of kGoodFile with its line end. It is used to place a record
    // without a score between filled ones.
    const QByteArray row85 = "\"85\",\"2001\x94\x4E" "5\x8C\x8E" "12\x93\xFA\",\"15:44:47\"\r\n";
    QByteArray twelve;
    for (int n = 1; n <= 12; ++n)
        twelve += "\"" + QByteArray::number(n) + "\",\"d\",\"t\"\r\n";
    // Damaged cases are the files a save would write back differently: too few or too many
    // records, LF ends, an unpadded hour, a trailing byte, bytes that are not code page 932, a gap
    // in the results, or no bytes at all. A non-numeric score and markup in a field are taken as
    // written.
    const struct {
        const char* name;
        QByteArray bytes;
        bool damaged;
    } cases[] = {
        {"as written", kGoodFile, false},
        {"empty records only", emptyFileBytes(), false},
        {"a score that is no number, written back as it is", QByteArray(kGoodFile).replace("\"85\"", "\"x5\""), false},
        {"markup in a field", QByteArray(kGoodFile).replace("15:44:47", "<b>15</b>"), false},
        {"short: three records", kGoodFile.left(kGoodFile.indexOf("\" -\"")), true},
        {"12 records", twelve, true},
        {"LF line ends", QByteArray(kGoodFile).replace("\r\n", "\n"), true},
        {"an unpadded morning time", QByteArray(kGoodFile).replace("\" 9:05:03\"", "\"9:05:03\""), true},
        {"a trailing 0x1A", kGoodFile + "\x1A", true},
        {"bytes that are not code page 932", QByteArray(kGoodFile).replace("\x8C\x8E", "\x85\x20"), true},
        {"a record without a score between others", row85 + "\" -\",\"d\",\"t\"\r\n" + kGoodFile.mid(row85.size()), true},
        {"empty", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so the listing below sees only the files this case
        // produced.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("data2.txt"));
        writeAll(path, c.bytes);
        ScoreFile file(path);
        const ScoreRows rows = file.load();
        EXPECT_EQ(file.lastLoad().damaged, c.damaged);
        EXPECT_FALSE(file.lastLoad().created);
        ASSERT_TRUE(file.save(rows)) << file.lastError().text.toStdString();
        // Hidden files are listed too, so a leftover lock or probe file would show up in the
        // comparison.
        const QStringList beside = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        if (!c.damaged) {
            EXPECT_EQ(beside, QStringList{QStringLiteral("data2.txt")});
            EXPECT_TRUE(file.keptDamagedCopy().isEmpty());
            continue;
        }
        // Before replacing a damaged file, the save keeps its bytes unchanged beside it under the
        // .damaged suffix.
        EXPECT_EQ(beside, (QStringList{QStringLiteral("data2.txt"), QStringLiteral("data2.txt.damaged")}));
        EXPECT_EQ(file.keptDamagedCopy(), path + QStringLiteral(".damaged"));
        EXPECT_EQ(readAll(path + QStringLiteral(".damaged")), c.bytes);
        EXPECT_EQ(readAll(path), formatScoreFile(rows));
        // Mended by the save: the next one keeps nothing.
        ASSERT_TRUE(file.save(rows));
        EXPECT_TRUE(file.keptDamagedCopy().isEmpty());
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}

TEST_F(ScoreFileTest, EachDamageIsKeptUnderANameOfItsOwnAndAClearKeepsItToo)
{
    const QString path = pathOf(QStringLiteral("data2.txt"));
    ScoreFile file(path);
    // The second damage is replaced by a clear rather than a save, to show that a clear also keeps
    // the damaged bytes.
    const QList<QByteArray> damages = {"first damage", "second damage\n", "third"};
    for (qsizetype n = 0; n < damages.size(); ++n) {
        writeAll(path, damages[n]);
        ASSERT_TRUE(n == 1 ? file.clear() : file.save(rowsOf({kRow60})));
        // An existing copy is never overwritten: the names run .damaged, then .damaged.1, then
        // .damaged.2.
        const QString expected = path + QStringLiteral(".damaged") + (n == 0 ? QString() : QStringLiteral(".%1").arg(n));
        EXPECT_EQ(file.keptDamagedCopy(), expected);
        EXPECT_EQ(readAll(expected), damages[n]);
    }
    EXPECT_EQ(readAll(path), formatScoreFile(rowsOf({kRow60})));
}

TEST_F(ScoreFileTest, ALoadThatCreatesTheMissingFileSaysSoOnce)
{
    // The first load makes the missing file and reports it created. The second finds the file
    // already there.
    const QString path = pathOf(QStringLiteral("data2.txt"));
    ScoreFile file(path);
    file.load();
    EXPECT_TRUE(file.lastLoad().created);
    EXPECT_FALSE(file.lastLoad().damaged);
    file.load();
    EXPECT_FALSE(file.lastLoad().created);
}

// glibc loads and unloads its converter modules with each converter; holding one of each kind open
// for the length of a test keeps them loaded and makes the many conversions below cheap.
class ConverterModulesKept {
public:
    // iconv_open returns (iconv_t)-1 when it fails, and the destructor checks for that value.
    ConverterModulesKept()
        : m_toCp932(iconv_open("CP932", "UTF-32LE"))
        , m_fromCp932(iconv_open("UTF-8", "CP932"))
    {
    }
    ~ConverterModulesKept()
    {
        // Only converters that actually opened are closed.
        for (iconv_t cd : {m_toCp932, m_fromCp932}) {
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
        }
    }
    // A copy would close the same converters twice, so copying is forbidden.
    ConverterModulesKept(const ConverterModulesKept&) = delete;
    ConverterModulesKept& operator=(const ConverterModulesKept&) = delete;

private:
    iconv_t m_toCp932;
    iconv_t m_fromCp932;
};

TEST(ScoreFileFormat, AnyBytesParseAndSurviveASaveUnchanged)
{
    // The converters stay open for the whole test body, covering every conversion in the loop.
    const ConverterModulesKept keptLoaded;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const auto below = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Bytes that matter to the reader are drawn more often than the rest.
    const QByteArray interesting = bytesOf("\"\",,\r\n -0123456789:\x81\x94\x4E\x8C\x8E\x93\xFA\xA1\xDF\xE0\xEF\xFC\xFD\xFF\xC3\xA9\x00");
    const auto randomByte = [&] {
        // Half of the drawn bytes come from the interesting set, and the other half can be any of
        // the 256 values.
        return below(2) ? interesting[below(interesting.size())] : static_cast<char>(below(256));
    };
    // A formatted table with seven results is the starting point for three files in four.
    const QByteArray goodFile = formatScoreFile(mogura::testing::tableOf({100, 85, 60, 42, 9, 1, -3}));

    constexpr int kFiles = 20000;
    int withResults = 0;
    for (int n = 0; n < kFiles; ++n) {
        QByteArray bytes;
        // Every fourth file is up to 599 random bytes. The rest are the good file with one to
        // eight edits: a byte replaced, one to four copies of a byte inserted, up to 20 bytes
        // removed, or up to 79 bytes of the file spliced back into it.
        if (n % 4 == 0) {
            for (int size = below(600); size > 0; --size)
                bytes += randomByte();
        } else {
            bytes = goodFile;
            for (int edits = 1 + below(8); edits > 0; --edits) {
                // at may equal the size, so an insert can go at the end. The overwrite case checks
                // that at is inside the bytes first.
                const int at = below(static_cast<int>(bytes.size()) + 1);
                switch (below(4)) {
                case 0: if (at < bytes.size()) bytes[at] = randomByte(); break;
                case 1: bytes.insert(at, QByteArray(1 + below(4), randomByte())); break;
                case 2: bytes.remove(at, 1 + below(20)); break;
                default: bytes.insert(at, bytes.mid(below(static_cast<int>(bytes.size()) + 1), below(80))); break;
                }
            }
        }
        const ScoreRows once = parseScoreFile(bytes);
        const QByteArray saved = formatScoreFile(once);
        const ScoreRows twice = parseScoreFile(saved);
        // Stability means a second parse of the saved bytes gives the same rows, and formatting
        // those rows gives the same bytes again.
        const bool stable = once == twice && formatScoreFile(twice) == saved;
        ASSERT_TRUE(stable) << "seed " << seed << ", file " << n << ": " << bytes.toHex(' ').toStdString();
        // Rows from the first empty score onward must be empty in all three fields, so the filled
        // rows always form an unbroken block starting at row 0.
        const auto firstEmpty = std::find_if(once.begin(), once.end(),
                                             [](const ScoreRow& row) { return row.score == kEmptyMark; });
        ASSERT_TRUE(std::all_of(firstEmpty, once.end(), [](const ScoreRow& row) { return row == ScoreRow{}; }))
            << "seed " << seed << ", file " << n << ": filled rows must come first";
        // The comparison adds 1 for each file whose row 0 holds a result.
        withResults += once[0] != ScoreRow{};
    }
    // Most mutated files still hold results: the reader must not simply give up on damage.
    EXPECT_GT(withResults, kFiles / 2);
}

// With the default writability check and a writable executable directory, the file goes beside the
// executable. No note is made, and the data directory is never created.
TEST(ScoreLocation, BesideTheExecutableWhenItsDirectoryIsWritable)
{
    QTemporaryDir exeDir, home;
    const QString dataDir = home.filePath(QStringLiteral("share/onsei-mogura"));
    const ScoreLocation location = chooseScoreLocation(exeDir.path(), dataDir);
    EXPECT_EQ(location.path, exeDir.filePath(QStringLiteral("data2.txt")));
    EXPECT_TRUE(location.notes.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dataDir));
    EXPECT_TRUE(QDir(exeDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "the writability probe must not stay behind";
}

TEST(ScoreLocation, ElsewhereTheDataDirectoryWithItsCopyMadeOnce)
{
    QTemporaryDir exeDir, home;
    const QString dataDir = home.filePath(QStringLiteral("share/onsei-mogura"));
    const QString besideExe = exeDir.filePath(QStringLiteral("data2.txt"));
    const QString inData = QDir(dataDir).filePath(QStringLiteral("data2.txt"));
    // readOnly reports every directory as unwritable, which forces the data directory choice.
    const auto readOnly = [](const QString&) { return false; };

    // Nothing yet: the data directory is made, the file itself comes with the first load.
    ScoreLocation location = chooseScoreLocation(exeDir.path(), dataDir, readOnly);
    EXPECT_EQ(location.path, inData);
    EXPECT_TRUE(QFileInfo(dataDir).isDir());
    EXPECT_FALSE(QFileInfo::exists(inData));
    ASSERT_FALSE(location.notes.isEmpty());
    EXPECT_TRUE(location.notes.last().contains(inData));

    // Only the executable's file: copied.
    writeAll(besideExe, kGoodFile);
    // If only the executable's directory has the file, it is copied into the data directory, and a
    // note names the source.
    location = chooseScoreLocation(exeDir.path(), dataDir, readOnly);
    EXPECT_EQ(location.path, inData);
    EXPECT_EQ(readAll(inData), kGoodFile);
    EXPECT_TRUE(location.notes.join(u'\n').contains(besideExe));

    // Both: the data directory's file wins and is never overwritten.
    writeAll(besideExe, emptyFileBytes());
    // The data directory's file already exists, so the executable's now-empty file is not copied
    // over it, and only one note is made.
    location = chooseScoreLocation(exeDir.path(), dataDir, readOnly);
    EXPECT_EQ(location.path, inData);
    EXPECT_EQ(readAll(inData), kGoodFile);
    EXPECT_EQ(location.notes.size(), 1) << "only where the file is";
}

// The packaged game's rule: the player's data directory whatever the executable's directory allows
// or holds, as when root runs a game installed in /usr/games.
TEST(ScoreLocation, UserDataOnlyNeverTouchesTheExecutablesDirectory)
{
    // Every directory is reported writable, to show that UserDataOnly ignores the check
    // altogether.
    const auto writable = [](const QString&) { return true; };
    const struct {
        const char* name;
        bool fileBesideExecutable;
        bool fileInDataDir;
    } cases[] = {
        {"first start, nothing anywhere", false, false},
        {"a file beside the executable is neither used nor copied", true, false},
        {"the data directory's file is kept as it is", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir exeDir, home;
        const QString dataDir = home.filePath(QStringLiteral("share/onsei-mogura"));
        const QString besideExe = exeDir.filePath(QStringLiteral("data2.txt"));
        const QString inData = QDir(dataDir).filePath(QStringLiteral("data2.txt"));
        if (c.fileBesideExecutable)
            writeAll(besideExe, kGoodFile);
        if (c.fileInDataDir) {
            ASSERT_TRUE(QDir().mkpath(dataDir));
            writeAll(inData, emptyFileBytes());
        }
        // The executable directory's listing is taken beforehand, so the test can prove no probe
        // or copy was left there.
        const QStringList exeDirBefore = QDir(exeDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        const ScoreLocation location =
            chooseScoreLocation(exeDir.path(), dataDir, writable, ScorePlace::UserDataOnly);
        EXPECT_EQ(location.path, inData);
        EXPECT_TRUE(location.notes.isEmpty()) << location.notes.join(u'\n').toStdString();
        EXPECT_TRUE(QFileInfo(dataDir).isDir()) << "made for the first save";
        if (c.fileInDataDir)
            EXPECT_EQ(readAll(inData), emptyFileBytes());
        else
            EXPECT_FALSE(QFileInfo::exists(inData)) << "nothing copied; the first load creates it";
        EXPECT_EQ(QDir(exeDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), exeDirBefore)
            << "no probe, no file beside the executable";
    }
}

TEST(ScoreLocation, TheRealCheckRefusesWhatCannotHoldAFile)
{
    QTemporaryDir dir;
    // canCreateFilesIn is true for an existing directory, and false for a missing path or a
    // regular file.
    EXPECT_TRUE(canCreateFilesIn(dir.path()));
    EXPECT_FALSE(canCreateFilesIn(dir.filePath(QStringLiteral("missing"))));
    writeAll(dir.filePath(QStringLiteral("plain")), "x");
    EXPECT_FALSE(canCreateFilesIn(dir.filePath(QStringLiteral("plain"))));

    // An installed program's directory that cannot be written sends the file to the data directory.
    const QString dataDir = dir.filePath(QStringLiteral("share"));
    // With no check passed in, the real check refuses a regular file as the executable's
    // directory, so the file goes to the data directory.
    EXPECT_EQ(chooseScoreLocation(dir.filePath(QStringLiteral("plain")), dataDir).path,
              QDir(dataDir).filePath(QStringLiteral("data2.txt")));
}

TEST(ScoreLocation, TheRealCheckRefusesAReadOnlyDirectory)
{
    // This branch runs only for a user who is not root. It uses a directory with read and execute
    // rights but no write right. Both the check and a clear must refuse it, and the clear must
    // report NoPermission.
    if (geteuid() != 0) {
        QTemporaryDir dir;
        const QString locked = dir.filePath(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkdir(locked));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(canCreateFilesIn(locked));
        ScoreFile inLocked(QDir(locked).filePath(QStringLiteral("data2.txt")));
        EXPECT_FALSE(inLocked.clear());
        EXPECT_EQ(inLocked.lastError().kind, filecare::FileError::NoPermission) << inLocked.lastError().text.toStdString();
        // Once the write right is restored, the same directory passes the check, which shows the
        // refusal came from the permissions.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(canCreateFilesIn(locked));
        return;
    }
    // Root writes into read-only folders: the test runs again as the project's test user, with a
    // private home that holds a copy of this program.
    const passwd* user = getpwnam(kTestUser);
    ASSERT_NE(user, nullptr) << "the test user " << kTestUser << " is missing: tools/setup.sh test creates it";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString program = home.filePath(QStringLiteral("scores_test"));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
    for (const QString& path : {home.path(), program})
        ASSERT_EQ(chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid), 0) << std::strerror(errno);
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // runuser drops to the test user. env points HOME and XDG_RUNTIME_DIR at the private home and
    // selects Qt's offscreen platform.
    run.start(QStringLiteral("runuser"),
              {QStringLiteral("-u"), QString::fromLatin1(kTestUser), QStringLiteral("--"), QStringLiteral("env"),
               QStringLiteral("HOME=") + home.path(), QStringLiteral("XDG_RUNTIME_DIR=") + home.path(),
               QStringLiteral("QT_QPA_PLATFORM=offscreen"), program,
               QStringLiteral("--gtest_filter=ScoreLocation.TheRealCheckRefusesAReadOnlyDirectory")});
    // The child gets up to 60 seconds before the test fails.
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    // The child must report exactly one test passed and none skipped. This proves it ran the
    // non-root branch and did not simply skip it.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << output.toStdString();
}
