#include "speech/AudioSink.h"

#include "speech/OpenJTalk.h"

#include <SDL.h>

#include <cstdio>
#include <optional>

namespace mogura {

namespace {

std::chrono::nanoseconds durationOf(std::size_t sampleCount)
{
    return std::chrono::nanoseconds(static_cast<long long>(sampleCount) * 1'000'000'000LL / Clip::kRate);
}

// Device buffers of 10 ms: small enough that speech starts and ends promptly.
constexpr int kDeviceSamples = 480;
// From the queue running empty to the last sample heard: the device buffer being played plus the
// sound server's own buffering, measured with a PulseAudio null sink.
constexpr std::chrono::milliseconds kDeviceTail(5);

class SdlSink final : public AudioSink {
public:
    explicit SdlSink(SDL_AudioDeviceID device) : m_device(device) { SDL_PauseAudioDevice(m_device, 0); }

    ~SdlSink() override
    {
        SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void append(const std::int16_t* samples, std::size_t count) override
    {
        std::lock_guard lock(m_mutex);
        SDL_QueueAudio(m_device, samples, static_cast<Uint32>(count * sizeof(std::int16_t)));
        m_emptySince.reset();
    }

    void clear() override
    {
        std::lock_guard lock(m_mutex);
        SDL_ClearQueuedAudio(m_device);
        m_emptySince.reset();
    }

    Clock::duration timeLeft() override
    {
        std::lock_guard lock(m_mutex);
        const Uint32 queuedBytes = SDL_GetQueuedAudioSize(m_device);
        const Clock::time_point now = Clock::now();
        if (queuedBytes > 0) {
            m_emptySince.reset();
            return durationOf(queuedBytes / sizeof(std::int16_t)) + kDeviceTail;
        }
        if (!m_emptySince)
            m_emptySince = now;
        return *m_emptySince + kDeviceTail - now;
    }

private:
    std::mutex m_mutex;
    SDL_AudioDeviceID m_device;
    std::optional<Clock::time_point> m_emptySince;
};

} // namespace

void SilentSink::append(const std::int16_t*, std::size_t count)
{
    std::lock_guard lock(m_mutex);
    m_end = std::max(m_end, Clock::now()) + durationOf(count);
}

void SilentSink::clear()
{
    std::lock_guard lock(m_mutex);
    m_end = std::min(m_end, Clock::now());
}

AudioSink::Clock::duration SilentSink::timeLeft()
{
    std::lock_guard lock(m_mutex);
    return m_end - Clock::now();
}

AudioSink::Clock::time_point SilentSink::endOfLastSample()
{
    std::lock_guard lock(m_mutex);
    return m_end;
}

std::unique_ptr<AudioSink> openSdlSink()
{
    // SDL would otherwise catch SIGINT and SIGTERM and turn them into an event the game never reads:
    // the desktop could no longer end the game.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    SDL_AudioSpec wanted{};
    wanted.freq = Clip::kRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = kDeviceSamples;
    wanted.callback = nullptr;  // queued audio: no callback runs in SDL's thread
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::make_unique<SdlSink>(device);
}

std::unique_ptr<AudioSink> openAudioSink()
{
    if (std::unique_ptr<AudioSink> sink = openSdlSink())
        return sink;
    std::fprintf(stderr, "onsei-mogura: no sound device could be opened (%s); speech keeps its timing but is silent.\n",
                 SDL_GetError());
    return std::make_unique<SilentSink>();
}

} // namespace mogura
