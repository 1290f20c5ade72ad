/*
 * Keeps the virtual clock and a time-ordered queue of scripted actions. pumpEvents handles pending
 * Qt events, then runs at most one due action; when none is due it moves the clock to the next
 * action or to the caller's deadline plus the timer slack, whichever is earlier, and runs that
 * action if it came first.
 */
#include "fakes/VirtualPlatform.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace mogura::testing {

VirtualPlatform::VirtualPlatform(double startClock)
    : m_now(startClock)
{
}

VirtualPlatform::~VirtualPlatform() = default;

void VirtualPlatform::endProgram(int status)
{
    if (m_onEndProgram)
        m_onEndProgram(status);
    std::fflush(nullptr);
    // _Exit skips destructors and exit handlers, so buffered output is flushed by hand first.
    std::_Exit(status);
}

void VirtualPlatform::at(double t, std::function<void()> action)
{
    // Actions at the same time run in the order they were added.
    m_actions.emplace(t, std::move(action));
}

bool VirtualPlatform::runDueAction()
{
    if (m_actions.empty() || m_actions.begin()->first > m_now)
        return false;
    // Moved out and erased before it runs, so an action that pumps again or schedules more never
    // sees itself still queued.
    auto action = std::move(m_actions.begin()->second);
    m_actions.erase(m_actions.begin());
    action();
    return true;
}

void VirtualPlatform::pumpEvents(double wakeAt)
{
    ++m_pumpCount;
    QCoreApplication::processEvents();
    if (runDueAction())
        return;
    const double wakeTime = std::isinf(wakeAt) ? wakeAt : wakeAt + m_timerSlack;
    const double nextAction = m_actions.empty() ? Platform::kNoDeadline : m_actions.begin()->first;
    if (std::isinf(wakeTime) && std::isinf(nextAction)) {
        std::fprintf(stderr, "virtual time: a wait with no deadline and nothing left to happen\n");
        // Nothing could ever wake this wait, so the run stops instead of hanging.
        std::abort();
    }
    // At clock 10 with deadline 12 and slack 0.001, an action at 11 moves the clock to 11 and
    // runs; with the next action at 13 the clock goes to 12.001.
    if (nextAction <= wakeTime) {
        m_now = std::max(m_now, nextAction);
        runDueAction();
    } else {
        // Real time never stands still: a pump with its deadline already past still takes a tick.
        m_now = std::max(wakeTime, m_now + m_timerSlack);
    }
}

} // namespace mogura::testing
