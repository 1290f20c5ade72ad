#pragma once

#include "platform/Platform.h"

#include <functional>
#include <map>

namespace mogura::testing {

// Virtual time: the clock stands still while code runs and jumps forward when the code waits, to
// the next scripted event or to the waiting caller's deadline. Scripted events (key presses, clicks,
// the end of an utterance) run inside the pump, nested in the waiting handler, as real events do.
class VirtualPlatform final : public Platform {
public:
    // The default start is 10:00:00.
    explicit VirtualPlatform(double startClock = 36000.0);
    ~VirtualPlatform() override;

    double clock() override { return m_now; }
    void pumpEvents(double wakeAt) override;
    // The virtual pump never sleeps in real time: the fake speech ends at scheduled times instead.
    void wake() override {}
    [[noreturn]] void endProgram(int status) override;

    // Runs action when the virtual clock reaches t (or at once within the next pump if t is past).
    void at(double t, std::function<void()> action);
    void after(double seconds, std::function<void()> action) { at(m_now + seconds, std::move(action)); }
    // Moves the clock forward without pumping (time spent outside any wait).
    void advance(double seconds) { m_now += seconds; }

    // Called just before the process ends (death tests report from here).
    void setOnEndProgram(std::function<void(int)> hook) { m_onEndProgram = std::move(hook); }

    int pumpCount() const { return m_pumpCount; }

    // How far past its deadline a sleeping pump wakes, like a real timer (1 ms by default). Tests
    // that need exact clock values make it tiny.
    void setTimerSlack(double seconds) { m_timerSlack = seconds; }

private:
    bool runDueAction();

    double m_now;
    double m_timerSlack = 0.001;
    std::function<void(int)> m_onEndProgram;
    std::multimap<double, std::function<void()>> m_actions;
    int m_pumpCount = 0;
};

} // namespace mogura::testing
