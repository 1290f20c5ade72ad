/*
 * The wait is leadInSeconds for On, or for Auto while a screen reader runs; otherwise zero.
 */
#include "core/settings/PlayerSettings.h"

namespace mogura {

double PlayerSettings::leadInFor(bool screenReaderRunning) const
{
    const bool wanted = leadIn == LeadIn::On || (leadIn == LeadIn::Auto && screenReaderRunning);
    return wanted ? leadInSeconds : 0.0;
}

} // namespace mogura
