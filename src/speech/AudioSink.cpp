#include "speech/AudioSink.h"

#include "platform/TimingTrace.h"
#include "speech/OpenJTalk.h"
#include "speech/PlaybackEnd.h"
#include "speech/SpeechLog.h"

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>

namespace mogura {

namespace {

std::chrono::nanoseconds durationOf(std::size_t sampleCount)
{
    return std::chrono::nanoseconds(static_cast<long long>(sampleCount) * 1'000'000'000LL / Clip::kRate);
}

// Device buffers of 10 ms: small enough that speech starts and ends promptly.
constexpr int kDeviceSamples = 480;
// From the queue running empty to the last sample heard: on average half of the device buffer
// being played, plus the sound server's own buffering (next to nothing on a PulseAudio null sink).
constexpr std::chrono::milliseconds kDeviceTail(5);

class SdlSink final : public AudioSink {
public:
    // Opens the device at once, or (inBackground) reaches the sound server in a thread of its own
    // while the program goes on and opens the device at getReady() or the first append.
    explicit SdlSink(bool inBackground)
    {
        m_closer = std::thread([this] { closeLoop(); });
        if (inBackground) {
            // The sound server is reached without the lock held: clear() need not wait for it. The
            // device itself opens when sound is near, so that the first sound is not queued behind
            // the silence a running device plays meanwhile.
            m_opener = std::thread([this] {
                const bool up = startAudio();
                traceMoment("audio-subsystem-up");
                std::lock_guard lock(m_mutex);
                m_resting = up;
                m_firstOpenDone = true;
                m_opened.notify_all();
            });
        } else {
            m_device = openDevice();
            if (m_device)
                SDL_PauseAudioDevice(m_device, 0);
            m_firstOpenDone = true;
        }
    }

    ~SdlSink() override
    {
        if (m_opener.joinable())
            m_opener.join();
        {
            std::lock_guard lock(m_mutex);
            if (m_device)
                m_toClose.push_back(m_device);
            m_device = 0;
            m_quit = true;
        }
        m_closeWanted.notify_one();
        m_closer.join();
        if (m_subsystemUp)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool works()
    {
        std::unique_lock lock(m_mutex);
        waitForFirstOpen(lock);
        return m_device != 0;
    }

    void getReady() override
    {
        std::unique_lock lock(m_mutex);
        if (m_firstOpenDone && openIfResting(lock))  // otherwise the first append opens it
            SDL_PauseAudioDevice(m_device, 0);
    }

    void append(const std::int16_t* samples, std::size_t count) override
    {
        std::unique_lock lock(m_mutex);
        const std::uint64_t clears = m_clears;
        waitForFirstOpen(lock);
        const bool opening = openIfResting(lock);
        if (m_clears != clears) {
            // Cleared while the sound server started or the device opened: these samples were dropped.
            if (opening)
                SDL_PauseAudioDevice(m_device, 0);
            return;
        }
        if (!m_device) {
            m_silent.append(samples, count);
            return;
        }
        if (!m_firstSoundTraced) {
            m_firstSoundTraced = true;
            traceMoment("first-samples-queued");
        }
        SDL_QueueAudio(m_device, samples, static_cast<Uint32>(count * sizeof(std::int16_t)));
        // Started with its first samples in the queue: no silence is played ahead of them.
        if (opening)
            SDL_PauseAudioDevice(m_device, 0);
        m_end.forget();
    }

    void clear() override
    {
        std::unique_lock lock(m_mutex);
        ++m_clears;
        m_silent.clear();
        if (m_device)
            SDL_ClearQueuedAudio(m_device);
        m_end.forget();
    }

    Clock::duration timeLeft() override
    {
        std::unique_lock lock(m_mutex);
        waitForFirstOpen(lock);
        if (!m_device)
            return m_silent.timeLeft();
        const Uint32 queuedBytes = SDL_GetQueuedAudioSize(m_device);
        return m_end.timeLeft(Clock::now(), durationOf(queuedBytes / sizeof(std::int16_t)));
    }

    void rest() override
    {
        {
            std::unique_lock lock(m_mutex);
            if (!m_firstOpenDone || !m_device || SDL_GetQueuedAudioSize(m_device) > 0)
                return;
            m_toClose.push_back(m_device);
            m_device = 0;
            m_resting = true;
            m_end.forget();
        }
        m_closeWanted.notify_one();
    }

private:
    // With m_mutex held: a device at rest opens, paused; true when one did. The lock is let go while
    // it opens, which can take as long as the sound server does: clear() never waits for it.
    bool openIfResting(std::unique_lock<std::mutex>& lock)
    {
        m_opened.wait(lock, [this] { return !m_opening; });
        if (m_device || !m_resting)
            return false;
        m_resting = false;
        m_opening = true;
        lock.unlock();
        const SDL_AudioDeviceID device = openDevice();
        lock.lock();
        m_opening = false;
        m_device = device;
        m_opened.notify_all();
        return m_device != 0;
    }

    void waitForFirstOpen(std::unique_lock<std::mutex>& lock)
    {
        m_opened.wait(lock, [this] { return m_firstOpenDone; });
    }

    // Called by one thread at a time: the opener, or the one opening the device once the first open
    // is done. False when no device opens; the first failure is told, and the sink then keeps the
    // silent sink's timing.
    bool startAudio()
    {
        if (!m_subsystemUp) {
            // SDL would otherwise catch SIGINT and SIGTERM and turn them into an event the game never
            // reads: the desktop could no longer end the game.
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                failed();
                return false;
            }
            m_subsystemUp = true;
        }
        return true;
    }

    SDL_AudioDeviceID openDevice()
    {
        if (!startAudio())
            return 0;
        SDL_AudioSpec wanted{};
        wanted.freq = Clip::kRate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = kDeviceSamples;
        wanted.callback = nullptr;  // queued audio: no callback runs in SDL's thread
        SDL_AudioSpec obtained{};
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (!device)
            return failed();
        if (!m_openTraced.exchange(true))
            traceMoment("audio-device-open");
        return device;  // paused until the caller starts it
    }

    SDL_AudioDeviceID failed()
    {
        if (!m_failureTold.exchange(true))
            qCWarning(speechLog, "no sound device could be opened (%s); speech keeps its timing but is silent.",
                      SDL_GetError());
        return 0;
    }

    // Closes rested devices away from the threads that speak.
    void closeLoop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_closeWanted.wait(lock, [this] { return m_quit || !m_toClose.empty(); });
            while (!m_toClose.empty()) {
                const SDL_AudioDeviceID device = m_toClose.front();
                m_toClose.pop_front();
                lock.unlock();
                SDL_CloseAudioDevice(device);
                lock.lock();
            }
            if (m_quit)
                return;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_opened;
    std::condition_variable m_closeWanted;
    bool m_firstOpenDone = false;
    bool m_subsystemUp = false;
    bool m_resting = false;  // the device was closed at rest and opens again when wanted
    bool m_opening = false;  // a thread opens the device, without the lock
    std::uint64_t m_clears = 0;
    bool m_quit = false;
    bool m_firstSoundTraced = false;
    std::atomic<bool> m_openTraced{false};
    std::atomic<bool> m_failureTold{false};
    SDL_AudioDeviceID m_device = 0;
    std::deque<SDL_AudioDeviceID> m_toClose;
    SilentSink m_silent;  // the timing when no device opened
    PlaybackEnd m_end{kDeviceTail};
    std::thread m_opener;
    std::thread m_closer;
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
    auto sink = std::make_unique<SdlSink>(false);
    if (!sink->works())
        return nullptr;
    return sink;
}

std::unique_ptr<AudioSink> openAudioSink()
{
    return std::make_unique<SdlSink>(true);
}

} // namespace mogura
