#pragma once

#include <optional>

namespace mogura {

// Whether a screen reader is running on this desktop, as far as is known right now. Asked each
// time a window that then speaks is activated; it never waits for the desktop.
class ScreenReaderProbe {
public:
    virtual ~ScreenReaderProbe() = default;
    // nullopt while the desktop's first answer is not in yet.
    virtual std::optional<bool> screenReaderRunning() = 0;
};

} // namespace mogura
