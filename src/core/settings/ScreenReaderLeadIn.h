#pragma once

#include "core/settings/PlayerSettings.h"

#include <optional>

namespace mogura {

class ScreenReaderProbe;

// How long a window that has just been shown waits before it speaks, so that its first words do not
// collide with a screen reader announcing the window. With the lead-in on "auto" it waits only
// while a screen reader runs, as the probe knows it at that moment (the probe keeps its answer
// current and never makes a window wait for the desktop).
class ScreenReaderLeadIn {
public:
    // probe may be null: then no screen reader is ever found.
    ScreenReaderLeadIn(ScreenReaderProbe* probe, const PlayerSettings& settings)
        : m_probe(probe)
        , m_settings(settings)
    {
    }

    // The wait of a window shown now; nullopt while the probe has no answer yet (at start-up): the
    // window then waits for the answer, at most longestSeconds().
    std::optional<double> seconds() const;
    double longestSeconds() const { return m_settings.leadInFor(true); }
    // The lead-in chosen in the settings screen: the windows shown from now on wait as it says.
    void follow(const PlayerSettings& settings) { m_settings = settings; }

private:
    ScreenReaderProbe* m_probe;
    PlayerSettings m_settings;
};

} // namespace mogura
