#pragma once

#include "core/PlayerSettings.h"

#include <future>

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

    ~ScreenReaderLeadIn();
    ScreenReaderLeadIn(const ScreenReaderLeadIn&) = delete;
    ScreenReaderLeadIn& operator=(const ScreenReaderLeadIn&) = delete;

    // Starts asking the probe in the background (the first window is still being built); the next
    // seconds() takes that answer instead of asking again.
    void askAhead();
    double seconds() const;

private:
    bool wantsProbe() const;

    ScreenReaderProbe* m_probe;
    PlayerSettings m_settings;
    mutable std::future<bool> m_answerAhead;
};

} // namespace mogura
