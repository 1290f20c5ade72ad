// The table in memory: ranking a result, the numeric value of a score text, the date and time texts.
#include "scores/ScoreTables.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

using namespace mogura;
using mogura::testing::tableOf;

namespace {

// In an expected table: the row inserted by the case, or an empty row.
constexpr int kNew = std::numeric_limits<int>::min();
// Both marks sit at the very bottom of the int range, far from every score the cases use, so
// expectedTable can tell them from real scores. A kNew slot takes the case's inserted row, and a
// kEmpty slot keeps the row emptyScoreRows gave it.
constexpr int kEmpty = std::numeric_limits<int>::min() + 1;

// Builds the table a case should leave behind. Each real score is rebuilt with tableOf, so its
// date and time match the ones tableOf gave that score in the case's before table. A row that
// moved therefore compares equal only if all three fields moved together. For example, marks {90,
// 80, kNew, 70} give row 0 = 90 and row 1 = 80, then the inserted row, then 70, and every row
// after marks.size() stays empty.
ScoreRows expectedTable(const std::vector<int>& marks, const ScoreRow& inserted)
{
    ScoreRows rows = emptyScoreRows();
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (marks[i] == kNew)
            rows[i] = inserted;
        else if (marks[i] != kEmpty)
            rows[i] = tableOf({marks[i]})[0];
    }
    return rows;
}

} // namespace

// fullWithHidden holds eleven scores; its last one, 5, fills the row below rank 10. Row 10 is
// where the old rank 10 lands when a result enters above it, and it is lost on the next such
// entry. A score enters only if it is strictly greater than the row it would pass. So 80 against
// {90, 80, 70} lands at row 2, and 10 against a rank-10 score of 10 gives nullopt with the table
// unchanged.
TEST(InsertScore, RanksByStrictlyGreaterAndShiftsIntoTheHiddenRow)
{
    const std::vector<int> fullTen{100, 90, 80, 70, 60, 50, 40, 30, 20, 10};
    std::vector<int> fullWithHidden = fullTen;
    fullWithHidden.push_back(5);
    const struct {
        const char* name;
        std::vector<int> before;
        int score;
        std::optional<int> row;
        std::vector<int> after;
    } cases[] = {
        {"first game on an empty table", {}, 30, 0, {kNew}},
        {"full table at row 0: rank 10 to row 10, old row 10 lost", fullWithHidden, 200, 0,
         {kNew, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10}},
        {"middle of a full table", fullWithHidden, 55, 5, {100, 90, 80, 70, 60, kNew, 50, 40, 30, 20, 10}},
        {"equal to a stored score goes below it", {90, 80, 70}, 80, 2, {90, 80, kNew, 70}},
        {"just above rank 10", fullWithHidden, 11, 9, {100, 90, 80, 70, 60, 50, 40, 30, 20, kNew, 10}},
        {"equal to rank 10 does not enter", fullWithHidden, 10, std::nullopt, fullWithHidden},
        {"below rank 10 does not enter", fullTen, 3, std::nullopt, fullTen},
        {"zero never enters an empty table", {}, 0, std::nullopt, {}},
        {"negative never enters an empty table", {}, -6, std::nullopt, {}},
        {"negative does not enter below the last result", {50}, -6, std::nullopt, {50}},
        {"after the last result, above the empty rows", {50, 40}, 1, 2, {50, 40, kNew}},
    };
    // The score field is left blank here because each case fills it in newRow from its own score.
    // The expected row carries QString::number of the int passed to insertScore. Its time shows
    // the space-padded hour.
    const ScoreRow inserted{QString(), QStringLiteral("2024年1月2日"), QStringLiteral(" 9:05:03")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreRows rows = tableOf(c.before);
        ScoreRow newRow = inserted;
        newRow.score = QString::number(c.score);
        // insertScore changes rows in place and returns the index of the new row, or nullopt when
        // the score does not enter.
        EXPECT_EQ(insertScore(rows, c.score, inserted.date, inserted.time), c.row);
        const ScoreRows expected = expectedTable(c.after, newRow);
        // Every row up to kScoreRows is compared, including row 10, which catches a shift that
        // drops or duplicates the hidden row.
        for (int i = 0; i < kScoreRows; ++i)
            EXPECT_EQ(rows[i], expected[i]) << "row " << i;
    }
}

// The value is the leading integer after leading spaces and an optional sign, and anything
// unreadable gives 0. " -" is the empty-row mark and counts as 0. Reading stops at the first
// non-digit, so "1 000" gives 1. Values beyond the int range clamp to its limits instead of
// wrapping.
TEST(ScoreValue, IsTheLeadingNumberOrZero)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {" -", 0},          {"85", 85},          {"-6", -6},   {"0", 0},
        {"", 0},            {"abc", 0},          {" 12", 12},  {"12abc", 12},
        {"+7", 7},          {"1 000", 1},        {"-", 0},     {"99999999999", std::numeric_limits<int>::max()},
        {"-99999999999", std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scoreValue(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

// The texts must not follow the default locale. Digits are always ASCII, the clock is 24-hour, and
// the hour is padded with a space to two places. Minutes and seconds are padded with zeros, and
// the month and day are never padded: 9:05:03 becomes " 9:05:03".
TEST(DateAndTimeTexts, KeepTheirShapeInEveryLocale)
{
    const struct {
        QDate date;
        QTime time;
        const char* dateText;
        const char* timeText;
    } cases[] = {
        {QDate(2001, 5, 12), QTime(15, 44, 47), "2001年5月12日", "15:44:47"},
        {QDate(2024, 12, 31), QTime(9, 5, 3), "2024年12月31日", " 9:05:03"},
        {QDate(2030, 1, 1), QTime(0, 0, 0), "2030年1月1日", " 0:00:00"},
        {QDate(1999, 10, 9), QTime(23, 59, 59), "1999年10月9日", "23:59:59"},
    };
    // QLocale::setDefault changes the process-wide default. The starting default is kept so that
    // it can be restored and later tests see the locale they started with.
    const QLocale original;
    // Japanese, a 12-hour clock, and digits that are not ASCII.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Japanese, QLocale::Japan),
                                  QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        // The locale is set before the texts are made, so dateText and timeText are tested under
        // each default in turn.
        QLocale::setDefault(locale);
        SCOPED_TRACE(locale.name().toStdString());
        for (const auto& c : cases) {
            EXPECT_EQ(dateText(c.date), QString::fromUtf8(c.dateText));
            EXPECT_EQ(timeText(c.time), QString::fromUtf8(c.timeText));
        }
    }
    // EXPECT failures do not return early, so this restore is reached even when a case fails.
    QLocale::setDefault(original);
}
