#pragma once

#include "platform/ScreenReaderProbe.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QThread;

namespace mogura {

// Asks the desktop's accessibility services over D-Bus. A screen reader runs when the accessibility
// bus's launcher says so (org.a11y.Status.ScreenReaderEnabled, which desktops set when the player
// turns the screen reader on) or when an application named "orca" is registered with the AT-SPI
// registry on the accessibility bus (Orca started by hand, which leaves that flag alone).
//
// One question (ask) takes about `bound` at most: each bus is greeted before D-Bus is given it, every
// call is limited to the time left, and when the bound passes the answer is "no".
//
// The game does not ask when a window opens: watch() asks once in the background and then keeps the
// answer current. It listens on both buses for what may change it (the flag set or cleared, a
// program joining or leaving the accessibility bus, an application registering, the accessibility
// bus itself appearing) and asks again, so that a screen reader started after the game is found
// too. A question of the watch that the desktop leaves unanswered (a registry too busy to answer in
// time) keeps the last answer and is asked again later: a desktop busy at one moment cannot make a
// window skip its wait.
class DBusScreenReaderProbe final : public ScreenReaderProbe {
public:
    static constexpr std::chrono::milliseconds kDefaultBound{50};
    // The bound of the watch's questions: nobody waits for them.
    static constexpr std::chrono::milliseconds kWatchBound{3000};

    // sessionBusAddress: the desktop's session bus; empty means the one this process was given
    // (DBUS_SESSION_BUS_ADDRESS, or $XDG_RUNTIME_DIR/bus where that exists). No bus is ever started.
    explicit DBusScreenReaderProbe(std::chrono::milliseconds bound = kDefaultBound,
                                   QString sessionBusAddress = {});
    ~DBusScreenReaderProbe() override;
    DBusScreenReaderProbe(const DBusScreenReaderProbe&) = delete;
    DBusScreenReaderProbe& operator=(const DBusScreenReaderProbe&) = delete;

    // Asks the desktop now, within the bound.
    bool ask() const;
    // Starts the watch on a thread of its own (once). changed() runs on that thread after each answer
    // that differs from the one before, the first included.
    void watch(std::function<void()> changed = {});
    // The watch's last answer; nullopt before its first, and always without a watch.
    std::optional<bool> screenReaderRunning() override;

    // The session bus this process would use, or empty when it has none.
    static QString sessionBusFromEnvironment();

private:
    QString sessionBus() const;

    const std::chrono::milliseconds m_bound;
    const QString m_sessionBusAddress;
    // -1 while unknown, else 0 or 1; written by the watch's thread.
    std::shared_ptr<std::atomic<int>> m_answer = std::make_shared<std::atomic<int>>(-1);
    std::unique_ptr<QThread> m_watchThread;
};

} // namespace mogura
