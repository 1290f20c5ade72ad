#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace mogura {

// Where the speech goes: a stream of 48 kHz 16-bit mono samples, played back to back in the order
// they are appended. Safe to call from any thread.
class AudioSink {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~AudioSink() = default;
    virtual void append(const std::int16_t* samples, std::size_t count) = 0;
    // Drops everything not yet played; silence follows at once.
    virtual void clear() = 0;
    // How long until the last appended sample has been heard; zero or less once it has.
    virtual Clock::duration timeLeft() = 0;
};

// Plays nothing but takes each sample's exact time on the monotonic clock, for machines without a
// sound device: the game's pacing stays as it would be with sound.
class SilentSink final : public AudioSink {
public:
    void append(const std::int16_t* samples, std::size_t count) override;
    void clear() override;
    Clock::duration timeLeft() override;

    // When the sample appended last is (or was) over.
    Clock::time_point endOfLastSample();

private:
    std::mutex m_mutex;
    Clock::time_point m_end{};
};

// The sound device through SDL (PipeWire, PulseAudio or ALSA, as SDL finds them); nullptr when no
// device opens.
std::unique_ptr<AudioSink> openSdlSink();

// The device if one opens, otherwise the silent sink (with a note on stderr).
std::unique_ptr<AudioSink> openAudioSink();

} // namespace mogura
