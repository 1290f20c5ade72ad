#include "speech/SpeechPlayer.h"

#include <algorithm>
#include <cmath>

namespace mogura {

namespace {

// The longest sleep while the last sample is on its way; the thread wakes earlier when told.
constexpr std::chrono::milliseconds kLongestEndWait(50);

std::vector<std::int16_t> silenceOf(std::chrono::milliseconds length)
{
    return std::vector<std::int16_t>(static_cast<std::size_t>(Clip::kRate * length.count() / 1000), 0);
}

} // namespace

SpeechPlayer::SpeechPlayer(ClipSource& clips, Options options)
    : m_clips(clips)
    , m_options(std::move(options))
    , m_pause(silenceOf(m_options.sentencePause))
    , m_gain(m_options.gain)
{
    m_thread = std::thread([this] { run(); });
}

SpeechPlayer::~SpeechPlayer()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        tellTheThread();
    }
    m_thread.join();
    m_options.sink->clear();
}

void SpeechPlayer::speak(const std::vector<ClipRequest>& pieces, Mode mode)
{
    {
        std::lock_guard lock(m_mutex);
        const bool queueBehind = mode == Mode::Queue && m_speaking.load();
        if (!queueBehind) {
            dropUtterance();
            if (pieces.empty()) {
                finishedAtOnce();
                tellTheThread();
            }
        }
        if (!pieces.empty()) {
            m_clips.want(pieces);
            for (const ClipRequest& piece : pieces)
                m_utterance.push_back(piece.key);
            setSpeaking(true);
            tellTheThread();
        }
    }
    clearSinkNow();
}

void SpeechPlayer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        dropUtterance();
        finishedAtOnce();
        tellTheThread();
    }
    clearSinkNow();
}

void SpeechPlayer::getReady()
{
    std::lock_guard lock(m_mutex);
    m_sinkWanted = true;
    tellTheThread();
}

void SpeechPlayer::clipArrived()
{
    std::lock_guard lock(m_mutex);
    tellTheThread();
}

void SpeechPlayer::tellTheThread()
{
    ++m_events;
    m_wake.notify_one();
}

void SpeechPlayer::dropUtterance()
{
    m_utterance.clear();
    m_nextPiece = 0;
    m_clips.unwantAll();
    ++m_generation;
    m_clearOwed = true;
}

void SpeechPlayer::clearSinkNow()
{
    // The thread may be inside an append that waits for the sound device: a key never waits for it.
    std::unique_lock sinkCall(m_sinkCall, std::try_to_lock);
    if (sinkCall && m_clearOwed.exchange(false))
        m_options.sink->clear();
}

void SpeechPlayer::finishedAtOnce()
{
    // The game may already sleep in a wait that reads the status only after the next event:
    // that event must come even when the status did not change.
    m_speaking.store(false);
    wakeTheGame();
}

void SpeechPlayer::wakeTheGame() const
{
    if (m_options.wake)
        m_options.wake();
}

void SpeechPlayer::setSpeaking(bool speaking)
{
    if (m_speaking.exchange(speaking) != speaking)
        wakeTheGame();
}

void SpeechPlayer::run()
{
    bool pauseOwed = false;  // a piece has sounded and the next one needs its pause first
    bool restOwed = false;   // the sink has been given sound and not told to rest since
    std::unique_lock lock(m_mutex);
    // The sink is called with the lock let go; whatever happens meanwhile is seen as a new event.
    const auto callUnlocked = [&lock](const auto& call) {
        lock.unlock();
        call();
        lock.lock();
    };
    while (!m_quit) {
        const std::uint64_t seen = m_events;
        if (m_sinkWanted) {
            m_sinkWanted = false;
            callUnlocked([this] { m_options.sink->getReady(); });
            restOwed = true;
            continue;
        }
        const bool clearFirst = m_clearOwed.exchange(false);
        const std::uint64_t generation = m_generation.load();
        const Sounds sounds = takeReadyPieces(pauseOwed);
        if (clearFirst || !sounds.empty()) {
            callUnlocked([&] { handToSink(clearFirst, sounds, generation); });
            restOwed = restOwed || !sounds.empty();
            continue;
        }
        if (m_speaking.load() && m_nextPiece == m_utterance.size()) {
            AudioSink::Clock::duration left{};
            callUnlocked([&] { left = m_options.sink->timeLeft(); });
            if (m_events != seen)
                continue;  // looked at again: the text may have changed meanwhile
            if (left <= AudioSink::Clock::duration::zero()) {
                m_utterance.clear();
                m_nextPiece = 0;
                setSpeaking(false);
                continue;
            }
            m_wake.wait_for(lock, std::min<AudioSink::Clock::duration>(left, kLongestEndWait),
                            [&] { return m_events != seen; });
        } else if (restOwed && !m_speaking.load()) {
            // One deadline, then no wake-up at all until there is something to say.
            const bool quiet = !m_wake.wait_for(lock, m_options.quietBeforeRest, [this] {
                return m_quit || m_speaking.load() || m_nextPiece < m_utterance.size() || m_sinkWanted;
            });
            restOwed = false;
            if (quiet)
                callUnlocked([this] { m_options.sink->rest(); });
        } else {
            m_wake.wait(lock, [&] { return m_events != seen; });
        }
    }
}

SpeechPlayer::Sounds SpeechPlayer::takeReadyPieces(bool& pauseOwed)
{
    Sounds sounds;
    if (m_nextPiece == 0)
        pauseOwed = false;
    while (m_nextPiece < m_utterance.size()) {
        const ClipSource::Fetched fetched = m_clips.fetch(m_utterance[m_nextPiece]);
        if (fetched.found == ClipSource::Found::NotYet)
            break;
        ++m_nextPiece;
        if (!fetched.clip || fetched.clip->samples.empty())
            continue;
        if (pauseOwed)
            sounds.push_back(nullptr);
        sounds.push_back(fetched.clip);
        // The pause goes in at once when more is coming, so that a late piece loses less.
        pauseOwed = m_nextPiece == m_utterance.size();
        if (!pauseOwed)
            sounds.push_back(nullptr);
    }
    return sounds;
}

void SpeechPlayer::handToSink(bool clearFirst, const Sounds& sounds, std::uint64_t generation)
{
    std::lock_guard sinkCall(m_sinkCall);
    if (clearFirst)
        m_options.sink->clear();
    for (const std::shared_ptr<const Clip>& sound : sounds) {
        if (m_generation.load() != generation)
            return;  // dropped meanwhile: the clear that dropped it follows, or has been
        if (sound)
            play(sound->samples);
        else
            m_options.sink->append(m_pause.data(), m_pause.size());
    }
}

void SpeechPlayer::play(const std::vector<std::int16_t>& samples)
{
    const double gain = m_gain.load();
    if (gain == 1.0) {
        m_options.sink->append(samples.data(), samples.size());
        return;
    }
    m_scaled.resize(samples.size());
    std::transform(samples.begin(), samples.end(), m_scaled.begin(), [gain](std::int16_t sample) {
        return static_cast<std::int16_t>(std::lround(sample * gain));
    });
    m_options.sink->append(m_scaled.data(), m_scaled.size());
}

} // namespace mogura
