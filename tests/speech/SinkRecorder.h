#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace mogura::testing {

// Records a PulseAudio source (the null sink's monitor) with parec and stamps every sample with the
// moment it was played, so that a test can tell when speech was heard.
class SinkRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // Starts parec on source (e.g. "spk.monitor") and waits until sound flows and the idle sink has
    // woken up; started() tells whether that worked.
    explicit SinkRecorder(const QString& source);
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    bool started() const { return m_started; }
    // When the first audible 10 ms frame played at or after from began.
    std::optional<Clock::time_point> firstSoundAfter(Clock::time_point from) const;
    // When the last audible 10 ms frame played before until ended.
    std::optional<Clock::time_point> lastSoundBefore(Clock::time_point until) const;
    // The silent stretches between sounds in [from, until), from one sample that stands out from
    // silence to the next, in milliseconds, each at least `shortest` long, in order.
    std::vector<double> gapsBetween(Clock::time_point from, Clock::time_point until, double shortest) const;
    // Audible time between from and until, in seconds.
    double audibleSecondsBetween(Clock::time_point from, Clock::time_point until) const;

private:
    void readLoop();
    // With m_mutex held: when sample index was played.
    Clock::time_point timeOfSample(std::size_t index) const;
    std::size_t firstSampleAtOrAfter(Clock::time_point t) const;

    struct Chunk {
        std::size_t end;           // one past the chunk's last sample
        Clock::time_point arrival;  // when it was read, just after its last sample played
    };

    int m_pid = -1;
    int m_fd = -1;
    bool m_started = false;
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    std::vector<Chunk> m_chunks;
    std::thread m_reader;
};

} // namespace mogura::testing
