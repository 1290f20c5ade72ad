#pragma once

#include "platform/ScreenReaderProbe.h"

#include <QString>

#include <chrono>

namespace mogura {

// Asks the desktop's accessibility services over D-Bus. A screen reader runs when the accessibility
// bus's launcher says so (org.a11y.Status.ScreenReaderEnabled, which desktops set when the player
// turns the screen reader on) or when an application named "orca" is registered with the AT-SPI
// registry on the accessibility bus (Orca started by hand or by another desktop).
//
// The whole question takes about `bound` at most: each bus is greeted before D-Bus is given it, every
// call is limited to the time left, and when the bound passes the answer is "no".
class DBusScreenReaderProbe final : public ScreenReaderProbe {
public:
    static constexpr std::chrono::milliseconds kDefaultBound{50};

    // sessionBusAddress: the desktop's session bus; empty means the one this process was given
    // (DBUS_SESSION_BUS_ADDRESS, or $XDG_RUNTIME_DIR/bus where that exists). No bus is ever started.
    explicit DBusScreenReaderProbe(std::chrono::milliseconds bound = kDefaultBound,
                                   QString sessionBusAddress = {});

    bool screenReaderRunning() override;

    // The session bus this process would use, or empty when it has none.
    static QString sessionBusFromEnvironment();

private:
    const std::chrono::milliseconds m_bound;
    const QString m_sessionBusAddress;
};

} // namespace mogura
