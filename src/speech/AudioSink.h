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
    // Drops everything not yet played, including what an append still under way brings; silence
    // follows at once. Never waits for the sound server or for a device being opened.
    virtual void clear() = 0;
    // How long until the last appended sample has been heard; zero or less once it has.
    virtual Clock::duration timeLeft() = 0;
    // Nothing is wanted for a while: the sink may let the sound device go (and the thread that
    // feeds it sleep) until the next append.
    virtual void rest() {}
    // Sound is coming within moments: a sink at rest may start its device now, so that the first
    // samples find it running.
    virtual void getReady() {}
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

// The sound device through SDL (PipeWire, PulseAudio or ALSA, as SDL finds them), opened before it
// returns; nullptr when no device opens. At rest it closes the device (in the background: SDL
// takes over a second to close a PulseAudio stream) and opens it again, in a few milliseconds, at
// the next append.
std::unique_ptr<AudioSink> openSdlSink();

// The same sink, returned at once while the sound server is reached in the background (the first
// append waits for it); the device opens at getReady() or the first append. Without a device it
// keeps the silent sink's timing (with a note in the speech log).
std::unique_ptr<AudioSink> openAudioSink();

} // namespace mogura
