// The lead-in asks the desktop for a screen reader only in "auto", and the first window may take an
// answer asked ahead, while it was being built.
#include "core/ScreenReaderLeadIn.h"
#include "fakes/FakeScreenReaderProbe.h"

#include <gtest/gtest.h>

using namespace mogura;

namespace {

struct Case {
    const char* name;
    LeadIn mode;
    bool screenReader;
    double expectedSeconds;
    int questionsForTwoWindows;  // the first answered ahead, the second asked afresh
};

TEST(ScreenReaderLeadIn, AskedAheadOnlyWhenTheAnswerMattersAndThenAfreshForEachWindow)
{
    const Case cases[] = {
        {"auto with a screen reader", LeadIn::Auto, true, 2.5, 2},
        {"auto without", LeadIn::Auto, false, 0.0, 2},
        {"always on", LeadIn::On, false, 2.5, 0},
        {"off with a screen reader", LeadIn::Off, true, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScreenReaderProbe probe;
        probe.running = c.screenReader;
        PlayerSettings settings;
        settings.leadIn = c.mode;
        settings.leadInSeconds = 2.5;
        ScreenReaderLeadIn leadIn(&probe, settings);
        leadIn.askAhead();
        EXPECT_EQ(leadIn.seconds(), c.expectedSeconds);
        EXPECT_EQ(leadIn.seconds(), c.expectedSeconds);
        EXPECT_EQ(probe.questions, c.questionsForTwoWindows);
    }
}

TEST(ScreenReaderLeadIn, AScreenReaderStartedAfterTheAnswerAheadIsFoundByTheNextWindow)
{
    FakeScreenReaderProbe probe;
    PlayerSettings settings;
    settings.leadInSeconds = 2.5;
    ScreenReaderLeadIn leadIn(&probe, settings);
    leadIn.askAhead();
    EXPECT_EQ(leadIn.seconds(), 0.0);
    probe.running = true;
    EXPECT_EQ(leadIn.seconds(), 2.5);
}

} // namespace
