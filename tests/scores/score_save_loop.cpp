// Saves two tables in turn to the file named on the command line, as fast as it can, until killed.
// After the first save it writes one byte to stdout, so the test knows the loop is running.
#include "scores/ScoreTables.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    mogura::ScoreFile file(QString::fromLocal8Bit(argv[1]));
    const mogura::ScoreRows tables[] = {mogura::testing::killTestTableB(), mogura::testing::killTestTableA()};
    for (long n = 0;; ++n) {
        if (!file.save(tables[n % 2]))
            return 1;
        if (n == 0) {
            std::fputc('r', stdout);
            std::fflush(stdout);
        }
    }
}
