#pragma once

#include "core/PlayerSettings.h"

namespace mogura {

class ScreenReaderProbe;

// How long a window that has just been shown waits before it speaks, so that its first words do not
// collide with a screen reader announcing the window. With the lead-in on "auto" the screen reader is
// looked for at every window; without one there is no wait at all.
class ScreenReaderLeadIn {
public:
    // probe may be null: then no screen reader is ever found.
    ScreenReaderLeadIn(ScreenReaderProbe* probe, const PlayerSettings& settings)
        : m_probe(probe)
        , m_settings(settings)
    {
    }

    double seconds() const;

private:
    ScreenReaderProbe* m_probe;
    PlayerSettings m_settings;
};

} // namespace mogura
