// The record of play after many games: how large its file grows and how long adding one game to it
// takes (lock, re-read, merge, atomic replace), against saving the high-score file beside it.
// Prints figures; not a test (tests/core/record_test.cpp checks the bound).
//
//   record_bench [GAMES]      (10000 by default)

#include "core/game/RandomSource.h"
#include "core/record/PlayRecord.h"
#include "core/record/RecordFile.h"
#include "core/scores/HighScores.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace mogura;

namespace {

// A game as a learner plays it: mostly right, some wrong keys of every kind, a few unanswered.
PlayedGame simulatedGame(int number, RandomSource& random)
{
    const bool kana = number % 3 == 2;
    const CharacterSet& set = kana ? kanaSet() : alphabetSet();
    PlayedGame game{kana ? CharacterSetKind::Kana : CharacterSetKind::Alphabet, number % 7 == 0, {}};
    for (int turn = 0; turn < 10; ++turn) {
        JudgedTurn judged;
        judged.character = set.character(1 + static_cast<int>(random.nextUniform() * set.size));
        const double chance = random.nextUniform();
        if (chance < 0.75) {
            judged.outcome = TurnOutcome::Right;
            judged.reactionMs = 200 + static_cast<int>(random.nextUniform() * 3000);
        } else if (chance < 0.95) {
            judged.outcome = TurnOutcome::Wrong;
            judged.pressed = characterOfCode(0x21 + static_cast<int>(random.nextUniform() * 0x5E));
        } else {
            judged.outcome = TurnOutcome::Unanswered;
        }
        game.turns.push_back(judged);
    }
    return game;
}

struct Times {
    std::vector<double> ms;
    void add(double value) { ms.push_back(value); }
    double percentile(double p)
    {
        std::sort(ms.begin(), ms.end());
        return ms[static_cast<size_t>(p * double(ms.size() - 1))];
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int games = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (games <= 0) {
        std::fprintf(stderr, "usage: %s [GAMES]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    RecordFile file(dir.filePath(QStringLiteral("record.json")));
    ScoreFile scores(dir.filePath(QStringLiteral("data2.txt")));
    RandomSource random(1);
    Times recordWrites, scoreWrites;
    QElapsedTimer timer;
    for (int number = 0; number < games; ++number) {
        const PlayedGame game = simulatedGame(number, random);
        timer.start();
        if (!file.addGame(game)) {
            std::fprintf(stderr, "the record could not be written: %s\n", qPrintable(file.lastError().text));
            return 1;
        }
        recordWrites.add(timer.nsecsElapsed() / 1e6);
        // The high-score file is saved after every game that ranks; here after every game.
        ScoreRows rows = emptyScoreRows();
        insertScore(rows, number % 100, QStringLiteral("2026年12月13日"), QStringLiteral("16:00:00"));
        timer.start();
        scores.save(rows);
        scoreWrites.add(timer.nsecsElapsed() / 1e6);
    }
    const qint64 size = QFileInfo(file.path()).size();
    std::printf("record file after %d games: %lld bytes (%.1f KB)\n", games, static_cast<long long>(size),
                size / 1024.0);
    std::printf("adding a game to the record (ms): median %.2f, 99th percentile %.2f, max %.2f\n",
                recordWrites.percentile(0.5), recordWrites.percentile(0.99), recordWrites.percentile(1.0));
    std::printf("saving the high-score file (ms): median %.2f, 99th percentile %.2f, max %.2f\n",
                scoreWrites.percentile(0.5), scoreWrites.percentile(0.99), scoreWrites.percentile(1.0));
    return 0;
}
