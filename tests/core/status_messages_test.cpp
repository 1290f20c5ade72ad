// The status line's messages and their order.
#include "core/texts/StatusMessages.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace mogura;

// The cases set their kinds in different orders, and each expects the highest-ranked kind present
// to win whatever order set() was called in: FailedWrite, then DamagedFile, BadSetting,
// SpeechUnavailable and ScoreFileCreated.
TEST(StatusMessages, TheLineShowsTheFirstMessageInTheirOrder)
{
    using Kind = StatusMessages::Kind;
    const struct {
        const char* name;
        std::vector<Kind> present;
        Kind shown;
    } cases[] = {
        {"a failed write before everything", {Kind::ScoreFileCreated, Kind::SpeechUnavailable, Kind::BadSetting,
                                              Kind::DamagedFile, Kind::FailedWrite}, Kind::FailedWrite},
        {"a damaged file before the settings", {Kind::BadSetting, Kind::DamagedFile}, Kind::DamagedFile},
        {"the settings before speech", {Kind::SpeechUnavailable, Kind::BadSetting}, Kind::BadSetting},
        {"speech before where the file was made", {Kind::ScoreFileCreated, Kind::SpeechUnavailable},
         Kind::SpeechUnavailable},
        {"where the file was made, alone", {Kind::ScoreFileCreated}, Kind::ScoreFileCreated},
    };
    // Each kind's text carries its enum value, so a wrong winner shows which kind it was: a kind
    // with value 3 gives "message 3".
    const auto textOf = [](Kind kind) { return QStringLiteral("message %1").arg(int(kind)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, so no message set by an earlier case can win here.
        StatusMessages messages;
        for (Kind kind : c.present)
            messages.set(kind, textOf(kind));
        EXPECT_EQ(messages.shown(), textOf(c.shown));
    }
}

TEST(StatusMessages, AClearedMessageGivesWayToTheNextAndNoneLeavesTheLineEmpty)
{
    StatusMessages messages;
    EXPECT_TRUE(messages.shown().isEmpty());
    messages.set(StatusMessages::SpeechUnavailable, QStringLiteral("speech"));
    messages.set(StatusMessages::FailedWrite, QStringLiteral("failed"));
    EXPECT_EQ(messages.shown(), QStringLiteral("failed"));
    // Setting a kind again replaces its text rather than adding a second entry, so one clear below
    // removes it.
    messages.set(StatusMessages::FailedWrite, QStringLiteral("failed again"));
    EXPECT_EQ(messages.shown(), QStringLiteral("failed again"));
    // Clearing the winner hands the line to the next-ranked kind still set.
    messages.clear(StatusMessages::FailedWrite);
    EXPECT_EQ(messages.shown(), QStringLiteral("speech"));
    messages.clear(StatusMessages::SpeechUnavailable);
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST(StatusMessages, AFailedWriteIsToldInJapaneseByItsKindOrItsNumber)
{
    const struct {
        int number;
        const char* reason;
    } cases[] = {
        {ENOSPC, "ディスクに空きがありません。"}, {EDQUOT, "ディスクに空きがありません。"},
        {EACCES, "書き込む権限がありません。"},   {EPERM, "書き込む権限がありません。"},
        {EROFS, "読み取り専用の場所です。"},       {ENOENT, "フォルダーがありません。"},
        {ENOTDIR, "フォルダーがありません。"},     {EIO, "エラー番号 5。"},
    };
    // Each number is wrapped the way the file layer reports a failure, with the file name before
    // the system's text; numbers without a reason of their own, such as EIO, are reported by their
    // number.
    for (const auto& c : cases) {
        const filecare::FileError failure =
            filecare::FileError::ofSystem(c.number, QStringLiteral("data2.txt: ") + filecare::systemError(c.number));
        EXPECT_EQ(failureReason(failure), QString::fromUtf8(c.reason)) << c.number;
        // The log keeps the system's own words, in English whatever the locale.
        EXPECT_TRUE(failure.text.startsWith(QStringLiteral("data2.txt: "))) << failure.text.toStdString();
    }
    // The system text is compared in English, so the test holds only if systemError ignores the
    // locale.
    EXPECT_EQ(filecare::systemError(ENOSPC), QStringLiteral("No space left on device"));
    // A failure that is not a system error gets the generic unexpected-error reason whatever its
    // text.
    EXPECT_EQ(failureReason(filecare::FileError::other(QStringLiteral("1000 damaged copies"))),
              QStringLiteral("予期しないエラーです。"));
}
