// The status line's messages and their order.
#include "core/StatusMessages.h"

#include <gtest/gtest.h>

using namespace mogura;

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
    const auto textOf = [](Kind kind) { return QStringLiteral("message %1").arg(int(kind)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
    messages.set(StatusMessages::FailedWrite, QStringLiteral("failed again"));
    EXPECT_EQ(messages.shown(), QStringLiteral("failed again"));
    messages.clear(StatusMessages::FailedWrite);
    EXPECT_EQ(messages.shown(), QStringLiteral("speech"));
    messages.clear(StatusMessages::SpeechUnavailable);
    EXPECT_TRUE(messages.shown().isEmpty());
}
