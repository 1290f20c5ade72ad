// The lead-in asks for a screen reader only in "auto", takes the probe's answer as it stands when a
// window opens, and while the desktop has not answered yet lets the window wait at most its length.
#include "core/settings/ScreenReaderLeadIn.h"
#include "fakes/FakeScreenReaderProbe.h"

#include <gtest/gtest.h>

using namespace mogura;

namespace {

TEST(ScreenReaderLeadIn, AsksOnlyWhenTheAnswerMattersAndTakesTheAnswerOfTheMoment)
{
    const struct {
        const char* name;
        LeadIn mode;
        std::optional<bool> screenReader;
        std::optional<double> expectedSeconds;
        int questions;
    } cases[] = {
        {"auto with a screen reader", LeadIn::Auto, true, 2.5, 1},
        {"auto without", LeadIn::Auto, false, 0.0, 1},
        {"auto before the desktop's answer", LeadIn::Auto, std::nullopt, std::nullopt, 1},
        {"always on", LeadIn::On, false, 2.5, 0},
        {"off with a screen reader", LeadIn::Off, true, 0.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScreenReaderProbe probe;
        probe.running = c.screenReader;
        PlayerSettings settings;
        settings.leadIn = c.mode;
        settings.leadInSeconds = 2.5;
        const ScreenReaderLeadIn leadIn(&probe, settings);
        EXPECT_EQ(leadIn.seconds(), c.expectedSeconds);
        EXPECT_EQ(probe.questions, c.questions);
        EXPECT_EQ(leadIn.longestSeconds(), c.mode == LeadIn::Off ? 0.0 : 2.5);
    }
}

TEST(ScreenReaderLeadIn, AScreenReaderStartedLaterIsFoundByTheNextWindow)
{
    FakeScreenReaderProbe probe;
    PlayerSettings settings;
    settings.leadInSeconds = 2.5;
    const ScreenReaderLeadIn leadIn(&probe, settings);
    EXPECT_EQ(leadIn.seconds(), 0.0);
    probe.running = true;
    EXPECT_EQ(leadIn.seconds(), 2.5);
    probe.running = false;
    EXPECT_EQ(leadIn.seconds(), 0.0);
}

} // namespace
