#pragma once

#include "platform/ScreenReaderProbe.h"

namespace mogura {

// A screen reader that runs when the test says so; counts how often it was asked.
class FakeScreenReaderProbe final : public ScreenReaderProbe {
public:
    bool running = false;
    int questions = 0;

    bool screenReaderRunning() override
    {
        ++questions;
        return running;
    }
};

} // namespace mogura
