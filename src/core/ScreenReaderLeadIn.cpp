/*
 * Settles the wait before a new window speaks from the probe's answer, taken from one background
 * ask started by askAhead() or asked directly, and only in auto mode with a probe.
 */
#include "core/ScreenReaderLeadIn.h"

#include "platform/ScreenReaderProbe.h"

namespace mogura {

ScreenReaderLeadIn::~ScreenReaderLeadIn()
{
    if (m_answerAhead.valid())
        m_answerAhead.wait();
}

bool ScreenReaderLeadIn::wantsProbe() const
{
    // The bus is asked only when the answer matters.
    return m_settings.leadIn == LeadIn::Auto && m_probe;
}

void ScreenReaderLeadIn::askAhead()
{
    if (wantsProbe() && !m_answerAhead.valid())
        m_answerAhead = std::async(std::launch::async, [probe = m_probe] { return probe->screenReaderRunning(); });
}

double ScreenReaderLeadIn::seconds() const
{
    bool running = false;
    // get() empties the future, so only the first seconds() after askAhead() uses the early
    // answer; later calls ask the probe again.
    if (m_answerAhead.valid())
        running = m_answerAhead.get();
    else if (wantsProbe())
        running = m_probe->screenReaderRunning();
    return m_settings.leadInFor(running);
}

} // namespace mogura
