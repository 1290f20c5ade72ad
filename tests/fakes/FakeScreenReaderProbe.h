#pragma once

#include "platform/ScreenReaderProbe.h"

namespace mogura {

// A screen reader that runs when the test says so (nullopt: the desktop has not answered yet);
// counts how often it was asked.
class FakeScreenReaderProbe final : public ScreenReaderProbe {
public:
    std::optional<bool> running = false;
    int questions = 0;

    std::optional<bool> screenReaderRunning() override
    {
        ++questions;
        return running;
    }
};

} // namespace mogura
