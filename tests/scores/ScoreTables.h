#pragma once

// Tables shared by the high-score tests and the save-loop helper.

#include "core/scores/HighScores.h"

#include <ostream>
#include <utility>
#include <vector>

namespace mogura {

inline void PrintTo(const ScoreRow& row, std::ostream* os)
{
    *os << '{' << row.score.toStdString() << " | " << row.date.toStdString() << " | "
        << row.time.toStdString() << '}';
}

namespace testing {

// Rows 0.. filled with the given scores; the date and time say which score they came with, so a
// test sees whether a row moved whole.
inline ScoreRows tableOf(const std::vector<int>& scores)
{
    ScoreRows rows = emptyScoreRows();
    for (std::size_t i = 0; i < scores.size() && i < rows.size(); ++i) {
        const int s = scores[i];
        rows[i] = {QString::number(s), QStringLiteral("2001年5月%1日").arg(s % 28 + 1),
                   QStringLiteral("%1:00:00").arg(s % 24, 2)};
    }
    return rows;
}

// Two tables whose files differ in length and in every line, for the torn-save test.
inline ScoreRows killTestTableA()
{
    return tableOf({85, 60, 42});
}

inline ScoreRows killTestTableB()
{
    return tableOf({100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90});
}

} // namespace testing
} // namespace mogura
