// A save killed at any moment leaves the whole old table or the whole new one.
#include "scores/ScoreTables.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

using namespace mogura;

// SCORE_SAVE_LOOP is the helper program's path, supplied at build time. Its first output is taken
// as the sign that it has begun saving, and it is then killed at a random moment. Whatever the
// moment, the file must hold the exact bytes of table A or of table B.
TEST(ScoreFileSave, KilledMidSaveLeavesACompleteOldOrNewTable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data2.txt"));
    const QByteArray tableA = formatScoreFile(mogura::testing::killTestTableA());
    const QByteArray tableB = formatScoreFile(mogura::testing::killTestTableB());
    // The file starts as table A, so a kill that falls before the helper's first save still finds
    // a whole table.
    ScoreFile(path).save(mogura::testing::killTestTableA());

    // The seed is printed with any torn file, so a failing run can be replayed with the same kill
    // delays.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMicroseconds(0, 4000);
    constexpr int kKills = 250;
    int foundA = 0;
    int foundB = 0;
    QElapsedTimer timer;
    timer.start();
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess saver;
        saver.start(QStringLiteral(SCORE_SAVE_LOOP), {path});
        ASSERT_TRUE(saver.waitForReadyRead(10000)) << "the save loop did not start: "
                                                    << saver.readAllStandardError().toStdString();
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicroseconds(random)));
        saver.kill();  // SIGKILL
        ASSERT_TRUE(saver.waitForFinished(10000));
        // A crash exit proves the kill, and not the loop ending by itself, is what stopped the
        // helper.
        ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit) << "the loop ended by itself: it must be saving";

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The two tables differ in length and in every line, so any mix of old and new bytes
        // matches neither of them.
        ASSERT_TRUE(bytes == tableA || bytes == tableB)
            << "seed " << seed << ", kill " << kill << ": torn file of " << bytes.size() << " bytes";
        (bytes == tableA ? foundA : foundB) += 1;
    }
    // Both tables turning up shows that the kills fell among the saves.
    EXPECT_GT(foundA, 0);
    // Seeing both tables across the 250 kills shows the random delays reached into the saves and
    // did not all land before or after them.
    EXPECT_GT(foundB, 0);
    std::printf("%d kills in %.1f s: table A %d times, table B %d times\n", kKills, timer.elapsed() / 1000.0,
                foundA, foundB);
}
