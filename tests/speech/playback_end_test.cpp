// When speech is over: the end is estimated from readings of the device's queue, and a reader that
// wakes late must not push the end later than the sound itself.
#include "speech/PlaybackEnd.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace mogura;
using namespace std::chrono_literals;

namespace {

using Clock = PlaybackEnd::Clock;
constexpr Clock::duration kTail = 5ms;

struct Reading {
    Clock::duration at;      // since the first reading
    Clock::duration queued;  // still in the queue then
    bool forgetFirst = false;  // samples were added or dropped just before
};

struct Case {
    const char* what;
    std::vector<Reading> readings;
    Clock::duration lastLeft;  // what the last reading says is left
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

class PlaybackEndCase : public testing::TestWithParam<Case> {};

TEST_P(PlaybackEndCase, SaysHowLongUntilTheLastSampleIsHeard)
{
    const Case& c = GetParam();
    PlaybackEnd end(kTail);
    const Clock::time_point start{};
    Clock::duration left{};
    for (const Reading& r : c.readings) {
        if (r.forgetFirst)
            end.forget();
        left = end.timeLeft(start + r.at, r.queued);
    }
    EXPECT_EQ(left, c.lastLeft) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Readings, PlaybackEndCase,
    testing::Values(
        Case{"queued sound, then the tail", {{0ms, 100ms}}, 105ms},
        Case{"each reading with sound queued estimates afresh (a slow device)", {{0ms, 100ms}, {50ms, 60ms}}, 65ms},
        Case{"the reader wakes on time: over", {{0ms, 100ms}, {105ms, 0ms}}, 0ms},
        Case{"the reader wakes 25 ms late: over since then, not a tail from now", {{0ms, 100ms}, {130ms, 0ms}}, -25ms},
        Case{"found empty again later: still over", {{0ms, 100ms}, {105ms, 0ms}, {400ms, 0ms}}, -295ms},
        Case{"found empty with no reading before: the tail from now", {{40ms, 0ms}}, 5ms},
        Case{"new sound after the end: estimated afresh", {{0ms, 100ms}, {130ms, 0ms}, {200ms, 30ms, true}}, 35ms},
        Case{"new sound drained before the next look: the tail from then", {{0ms, 100ms}, {130ms, 0ms}, {200ms, 0ms, true}}, 5ms}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

} // namespace
