#include "core/settings/ScreenReaderLeadIn.h"

#include "platform/ScreenReaderProbe.h"

namespace mogura {

std::optional<double> ScreenReaderLeadIn::seconds() const
{
    // The probe is asked only when the answer matters.
    if (m_settings.leadIn != LeadIn::Auto || !m_probe)
        return m_settings.leadInFor(false);
    const std::optional<bool> running = m_probe->screenReaderRunning();
    if (!running)
        return std::nullopt;
    return m_settings.leadInFor(*running);
}

} // namespace mogura
