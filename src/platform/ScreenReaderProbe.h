#pragma once

namespace mogura {

// Whether a screen reader is running on this desktop right now. Asked each time a window that then
// speaks is activated; it answers within a small bound, and an answer it cannot get counts as "no".
class ScreenReaderProbe {
public:
    virtual ~ScreenReaderProbe() = default;
    virtual bool screenReaderRunning() = 0;
};

} // namespace mogura
