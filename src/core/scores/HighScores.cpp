/*
 * Turns score texts into numbers, ranks a new result into the fixed table, and formats the date
 * and time texts stored in its rows. insertScore compares against each row's stored text through
 * scoreValue, so an empty mark ranks as 0.
 */
#include "core/scores/HighScores.h"

#include <algorithm>
#include <limits>

namespace mogura {

ScoreRows emptyScoreRows()
{
    return ScoreRows{};
}

// Example: " +12abc" skips the space, reads the sign, takes 12 and stops at 'a'; "abc" gives 0.
int scoreValue(const QString& scoreText)
{
    qsizetype i = 0;
    while (i < scoreText.size() && scoreText[i].isSpace())
        ++i;
    bool negative = false;
    if (i < scoreText.size() && (scoreText[i] == u'-' || scoreText[i] == u'+')) {
        negative = scoreText[i] == u'-';
        ++i;
    }
    // Accumulated as a negative number, so that the int minimum fits too.
    constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    long long magnitude = 0;
    for (; i < scoreText.size() && scoreText[i] >= u'0' && scoreText[i] <= u'9'; ++i)
        magnitude = std::min(kLimit, magnitude * 10 + (scoreText[i].unicode() - u'0'));
    const long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

std::optional<int> insertScore(ScoreRows& rows, int score, const QString& date, const QString& time)
{
    constexpr int kRankedRows = kScoreRows - 1;
    // Only rows 0-9 are compared; row 10 never decides a rank.
    for (int row = 0; row < kRankedRows; ++row) {
        if (score > scoreValue(rows[row].score)) {
            // With score 50 over rows 80 and 40, the result goes to row 1 and the old rows 1-9
            // move to 2-10. An equal score is not greater, so it lands below earlier equal
            // results.
            for (int from = kRankedRows - 1; from >= row; --from)
                rows[from + 1] = rows[from];
            rows[row] = ScoreRow{QString::number(score), date, time};
            return row;
        }
    }
    return std::nullopt;
}

QString dateText(const QDate& date)
{
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

QString timeText(const QTime& time)
{
    // "%2d" pads a one-digit hour with a space.
    return QString::asprintf("%2d:%02d:%02d", time.hour(), time.minute(), time.second());
}

} // namespace mogura
