// The clock, the event pump and the paced waits on virtual time, and the screens' lifecycle.
#include "fakes/VirtualPlatform.h"
#include "platform/PacedWait.h"
#include "screens/Screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace mogura;
using mogura::testing::VirtualPlatform;

// Halves go to the even neighbour on both signs: 100.5 gives 100, 101.5 gives 102 and -2.5 gives
// -2. Values beyond 32 bits clamp: 1e12 gives 2147483647 and -1e12 gives INT32_MIN.
TEST(NearestLong, RoundsHalvesToEvenAndClampsToThirtyTwoBits)
{
    const struct {
        double x;
        std::int32_t expected;
    } cases[] = {
        {100.5, 100},  {101.5, 102},  {100.4999, 100}, {100.5001, 101}, {0.5, 0},
        {-0.5, 0},     {-1.5, -2},    {-2.5, -2},      {-2.6, -3},      {86399.5, 86400},
        {1e12, 2147483647}, {-1e12, -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearestLong(c.x), c.expected) << "x = " << c.x;
}

// Each test gets a fresh VirtualPlatform, and Clock reads its virtual seconds.
class PacingTest : public ::testing::Test {
protected:
    double Clock() { return platform.clock(); }
    VirtualPlatform platform;
};

TEST_F(PacingTest, TimedPauseLastsItsSecondsAndEndsJustAfterTheDeadline)
{
    const double start = Clock();
    // The wait fixes its start and deadline when it is made, before any pumping.
    PacedWait wait(platform, 3);
    EXPECT_DOUBLE_EQ(wait.start(), start);
    EXPECT_DOUBLE_EQ(wait.deadline(), start + 3);
    pause(platform, 3);
    // The pause ends on the first clock reading past the deadline, less than a hundredth of a
    // second late.
    EXPECT_GT(Clock(), start + 3);
    EXPECT_LT(Clock(), start + 3.01);
}

TEST_F(PacingTest, PauseWithDeadlineAlreadyPastReturnsWithoutPumping)
{
    // A negative length puts the deadline in the past, so the pause returns before pumping even
    // once.
    pause(platform, -1);
    EXPECT_EQ(platform.pumpCount(), 0);
}

TEST_F(PacingTest, EventDuringAPauseRunsNestedAndThePauseGoesOn)
{
    const double start = Clock();
    double handledAt = -1;
    bool pauseWasRunning = false;
    // The handler runs on virtual time inside the pause's pumping, 0.75 s before the pause's own
    // deadline.
    platform.after(1.25, [&] {
        handledAt = Clock();
        pauseWasRunning = handledAt < start + 2;
    });
    const int pumpsBefore = platform.pumpCount();
    pause(platform, 2);
    // Fewer than five pumps over two seconds show that the pause sleeps until the next event or
    // the deadline instead of spinning.
    EXPECT_LT(platform.pumpCount() - pumpsBefore, 5) << "the pause sleeps between events";
    EXPECT_DOUBLE_EQ(handledAt, start + 1.25);
    EXPECT_TRUE(pauseWasRunning);
    EXPECT_GT(Clock(), start + 2);
}

TEST_F(PacingTest, PauseAcrossMidnightEnds)
{
    // Starting 0.8 s before 86400, the clock must keep counting past the day's end rather than
    // wrap, so the pause still ends after 86401.2.
    VirtualPlatform lateNight(86399.2);
    pause(lateNight, 2);
    EXPECT_GT(lateNight.clock(), 86401.2);
    EXPECT_LT(lateNight.pumpCount(), 5);
}

// A screen that counts its handlers.
class CountingScreen : public Screen {
public:
    CountingScreen(const QString& title, Platform& platform) : Screen(title, platform) {}
    int loads = 0, activations = 0, unloads = 0;
    std::function<void()> whenActivated;

protected:
    void onLoad() override { ++loads; }
    // whenActivated lets a test act from inside Activate, once the screen is shown.
    void onActivate() override
    {
        ++activations;
        if (whenActivated)
            whenActivated();
    }
    void onUnload() override { ++unloads; }
};

TEST_F(PacingTest, ActivateRunsOnFirstShowAndOnReturnFromAModalScreenOnly)
{
    CountingScreen main(QStringLiteral("main"), platform);
    main.start();
    EXPECT_EQ(main.loads, 1);
    EXPECT_EQ(main.activations, 1);

    // The desktop's focus going elsewhere and back is not an activation of the program's screen.
    QEvent deactivate(QEvent::WindowDeactivate), activate(QEvent::WindowActivate);
    // Window activation events from the desktop must leave the activation count at one.
    QApplication::sendEvent(&main, &deactivate);
    QApplication::sendEvent(&main, &activate);
    QCoreApplication::processEvents();
    EXPECT_EQ(main.activations, 1);

    auto child = std::make_unique<CountingScreen>(QStringLiteral("child"), platform);
    CountingScreen* shown = child.get();
    int childLoads = 0, childUnloads = 0;
    bool callerWaitedForUnload = false;
    // The child unloads itself two virtual seconds after it is shown, from a timer that runs
    // inside showModally's wait.
    shown->whenActivated = [&] {
        platform.after(2, [&] {
            childLoads = shown->loads;
            shown->unload();
            childUnloads = shown->unloads;
        });
    };
    const double before = Clock();
    QPointer<CountingScreen> watch(shown);
    // showModally returns only once the child has unloaded and been destroyed.
    main.showModally(std::move(child));
    callerWaitedForUnload = Clock() >= before + 2;
    EXPECT_TRUE(callerWaitedForUnload);
    EXPECT_EQ(childLoads, 1);
    EXPECT_EQ(childUnloads, 1);
    EXPECT_TRUE(watch.isNull()) << "the unloaded screen is destroyed";
    EXPECT_EQ(main.activations, 1) << "Activate runs after the showing handler returns";
    // The main screen's second activation comes from the event loop after showModally returns,
    // hence this processEvents.
    QCoreApplication::processEvents();
    EXPECT_EQ(main.activations, 2);
}

TEST_F(PacingTest, DesktopCloseUnloadsOnceAndEscNeverCloses)
{
    CountingScreen main(QStringLiteral("main"), platform);
    main.start();
    auto child = std::make_unique<CountingScreen>(QStringLiteral("child"), platform);
    CountingScreen* shown = child.get();
    int unloadsAfterEsc = -1;
    shown->whenActivated = [&] {
        platform.after(1, [&] {
            // Esc is sent first and must not unload the child. Then close is called twice, and the
            // test still expects the child destroyed and showModally to return.
            QTest::keyClick(shown, Qt::Key_Escape);
            unloadsAfterEsc = shown->unloads;
            shown->close();
            shown->close();
        });
    };
    QPointer<CountingScreen> watch(shown);
    main.showModally(std::move(child));
    EXPECT_EQ(unloadsAfterEsc, 0);
    EXPECT_TRUE(watch.isNull());
}
