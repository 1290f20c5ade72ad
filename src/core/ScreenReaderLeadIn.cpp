#include "core/ScreenReaderLeadIn.h"

#include "platform/ScreenReaderProbe.h"

namespace mogura {

double ScreenReaderLeadIn::seconds() const
{
    // The bus is asked only when the answer matters.
    const bool running = m_settings.leadIn == LeadIn::Auto && m_probe && m_probe->screenReaderRunning();
    return m_settings.leadInFor(running);
}

} // namespace mogura
