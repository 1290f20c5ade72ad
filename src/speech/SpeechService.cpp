#include "speech/SpeechService.h"

#include "speech/SpeechCache.h"
#include "speech/SpeechText.h"


#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace mogura {

namespace {

// Clips of texts that were not prepared (score rows, results) are forgotten past about ten
// minutes of sound, so a long session does not grow without bound.
constexpr std::size_t kMostUnpinnedSamples = std::size_t(Clip::kRate) * 600;

// The player's longest sleep while the last sample is on its way; it wakes earlier when told.
constexpr std::chrono::milliseconds kLongestEndWait(50);

// Silence after which the sink may let the sound device go: long enough that the turns of a game
// answered at a normal pace keep it, short enough that a wait for a key is spent asleep.
constexpr std::chrono::milliseconds kQuietBeforeRest(2000);

// How long a prepared text waits for the installed cache's identity to be computed (reading the
// dictionary) before it is synthesized instead.
constexpr std::chrono::milliseconds kLongestIdentityWait(10000);

std::vector<std::int16_t> silenceOf(std::chrono::milliseconds length)
{
    return std::vector<std::int16_t>(static_cast<std::size_t>(Clip::kRate * length.count() / 1000), 0);
}

QString playerProblem(const std::vector<OpenJTalk::MissingPart>& missing)
{
    QStringList packages;
    for (const auto& part : missing)
        packages.append(part.package);
    return QStringLiteral("音声合成が使えません。次のパッケージを入れてください： %1").arg(packages.join(QStringLiteral("、")));
}

} // namespace

SpeechService::SpeechService(Options options)
    : m_options(std::move(options))
    , m_synthesizer(m_options.synthesizer)
    , m_identity(m_synthesizer.identity())
    , m_sink(m_options.sink ? m_options.sink : std::shared_ptr<AudioSink>(openAudioSink()))
{
    const std::vector<OpenJTalk::MissingPart> missing = m_synthesizer.missingParts();
    for (const auto& part : missing)
        std::fprintf(stderr, "onsei-mogura: speech is off: %s is missing; install the Debian package %s.\n",
                     qPrintable(part.what), qPrintable(part.package));
    if (!missing.empty()) {
        m_problem = playerProblem(missing);
        return;
    }
    if (!m_options.installedCacheDir.isEmpty())
        m_installed = std::make_unique<InstalledSpeechCache>(m_options.installedCacheDir, m_options.synthesizer,
                                                             m_options.diskCacheDir);
    for (int i = 0; i < std::max(1, m_options.synthesisThreads); ++i)
        m_threads.emplace_back([this] { synthesisLoop(); });
    m_threads.emplace_back([this] { playerLoop(); });
}

SpeechService::~SpeechService()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    if (m_installed)
        m_installed->cancel();
    m_jobsChanged.notify_all();
    m_playerWake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_sink->clear();
}

QString SpeechService::keyOf(const QString& piece, const VoiceSound& sound) const
{
    return clipKey(piece, sound);
}

void SpeechService::speak(const QString& text, const VoiceSound& sound, Mode mode)
{
    const QStringList pieces = synthesisPieces(text);
    std::lock_guard lock(m_mutex);
    const bool queueBehind = mode == Mode::Queue && m_speaking.load();
    if (!queueBehind) {
        dropUtteranceLocked();
        m_sink->clear();
    }
    if (!m_problem.isEmpty()) {
        finishedAtOnce();
        return;
    }
    for (const QString& piece : pieces) {
        const QString key = keyOf(piece, sound);
        request(key, piece, sound, true, false);
        m_utterance.push_back(key);
    }
    if (!queueBehind && pieces.isEmpty()) {
        finishedAtOnce();
        return;
    }
    setSpeaking(true);
    m_playerWake.notify_one();
}

void SpeechService::finishedAtOnce()
{
    // The game may already sleep in a wait that reads the status only after the next event:
    // that event must come even when the status did not change.
    m_speaking.store(false);
    wakeTheGame();
}

void SpeechService::stop()
{
    std::lock_guard lock(m_mutex);
    dropUtteranceLocked();
    m_sink->clear();
    finishedAtOnce();
}

void SpeechService::prepare(const QStringList& textsInOrder, const VoiceSound& sound)
{
    std::lock_guard lock(m_mutex);
    if (!m_problem.isEmpty())
        return;
    for (const QString& text : textsInOrder) {
        for (const QString& piece : synthesisPieces(text))
            request(keyOf(piece, sound), piece, sound, false, true);
    }
}

bool SpeechService::isReady(const QString& text, const VoiceSound& sound)
{
    std::lock_guard lock(m_mutex);
    for (const QString& piece : synthesisPieces(text)) {
        const auto it = m_cache.constFind(keyOf(piece, sound));
        if (it == m_cache.constEnd() || !it->ready)
            return false;
    }
    return true;
}

bool SpeechService::waitUntilSynthesized(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_jobsChanged.wait_for(lock, timeout, [this] {
        return m_urgentJobs.empty() && m_backgroundJobs.empty() && m_jobsRunning == 0;
    });
}

void SpeechService::request(const QString& key, const QString& piece, const VoiceSound& sound, bool urgent, bool pin)
{
    const auto existing = m_cache.find(key);
    if (existing != m_cache.end()) {
        if (pin && !existing->pinned) {
            existing->pinned = true;
            if (existing->clip)
                m_unpinnedSamples -= existing->clip->samples.size();
        }
        if (!existing->ready && urgent) {
            // Waiting behind the prepared texts: move it to the front of the line.
            const auto waiting = std::find_if(m_backgroundJobs.begin(), m_backgroundJobs.end(),
                                              [&](const Job& job) { return job.key == key; });
            if (waiting != m_backgroundJobs.end()) {
                m_urgentJobs.push_back(*waiting);
                m_urgentJobs.back().urgent = true;
                m_backgroundJobs.erase(waiting);
            }
        }
        return;
    }
    Entry entry;
    entry.pinned = pin;
    m_cache.insert(key, entry);
    (urgent ? m_urgentJobs : m_backgroundJobs).push_back({key, piece, sound, urgent});
    m_jobsChanged.notify_one();
}

void SpeechService::dropUtteranceLocked()
{
    m_utterance.clear();
    m_nextPiece = 0;
    // Sentences of a text no longer wanted are still worth having: they go on at a lower priority.
    for (Job& job : m_urgentJobs) {
        job.urgent = false;
        m_backgroundJobs.push_back(std::move(job));
    }
    m_urgentJobs.clear();
}

void SpeechService::wakeTheGame() const
{
    if (m_options.wake)
        m_options.wake();
}

void SpeechService::setSpeaking(bool speaking)
{
    if (m_speaking.exchange(speaking) != speaking)
        wakeTheGame();
}

void SpeechService::synthesisLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_jobsChanged.wait(lock, [this] { return m_quit || !m_urgentJobs.empty() || !m_backgroundJobs.empty(); });
        if (m_quit)
            return;
        std::deque<Job>& queue = m_urgentJobs.empty() ? m_backgroundJobs : m_urgentJobs;
        const Job job = std::move(queue.front());
        queue.pop_front();
        ++m_jobsRunning;
        lock.unlock();
        std::shared_ptr<const Clip> clip = makeClip(job);
        lock.lock();
        --m_jobsRunning;
        Entry& entry = m_cache[job.key];
        entry.ready = true;
        entry.clip = std::move(clip);
        if (!entry.pinned && entry.clip)
            m_unpinnedSamples += entry.clip->samples.size();
        forgetUnpinnedClipsIfLarge();
        m_playerWake.notify_one();
        m_jobsChanged.notify_all();
    }
}

void SpeechService::playerLoop()
{
    const std::vector<std::int16_t> pause = silenceOf(m_options.sentencePause);
    bool pauseOwed = false;  // a sentence has sounded and the next one needs its pause first
    bool restOwed = false;   // the sink has been given sound and not told to rest since
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_nextPiece == 0)
            pauseOwed = false;
        while (m_nextPiece < m_utterance.size()) {
            const auto it = m_cache.constFind(m_utterance[m_nextPiece]);
            if (it == m_cache.constEnd() || !it->ready)
                break;
            const std::shared_ptr<const Clip> clip = it->clip;
            ++m_nextPiece;
            if (!clip || clip->samples.empty())
                continue;
            if (pauseOwed)
                m_sink->append(pause.data(), pause.size());
            m_sink->append(clip->samples.data(), clip->samples.size());
            restOwed = true;
            // The pause goes in at once when more is coming, so that a late sentence loses less.
            pauseOwed = m_nextPiece == m_utterance.size();
            if (!pauseOwed)
                m_sink->append(pause.data(), pause.size());
        }
        if (m_speaking.load() && m_nextPiece == m_utterance.size()) {
            const AudioSink::Clock::duration left = m_sink->timeLeft();
            if (left <= AudioSink::Clock::duration::zero()) {
                m_utterance.clear();
                m_nextPiece = 0;
                setSpeaking(false);
                continue;
            }
            m_playerWake.wait_for(lock, std::min<AudioSink::Clock::duration>(left, kLongestEndWait));
        } else if (restOwed && !m_speaking.load()) {
            // One deadline, then no wake-up at all until there is something to say.
            const bool quiet = !m_playerWake.wait_for(lock, kQuietBeforeRest, [this] {
                return m_quit || m_speaking.load() || m_nextPiece < m_utterance.size();
            });
            restOwed = false;
            if (quiet)
                m_sink->rest();
        } else {
            m_playerWake.wait(lock);
        }
    }
}

std::shared_ptr<const Clip> SpeechService::makeClip(const Job& job)
{
    if (std::shared_ptr<const Clip> stored = loadFromDisk(job.key))
        return stored;
    if (m_installed && m_installed->present()) {
        // Texts prepared in the background can wait for the installed cache's identity, which is
        // known at once unless the synthesizer's data changed since the cache was made; a text
        // wanted now cannot.
        if (!job.urgent)
            m_installed->waitForIdentity(kLongestIdentityWait);
        if (std::optional<Clip> installed = m_installed->find(job.key))
            return std::make_shared<const Clip>(std::move(*installed));
    }
    ++m_synthesisRuns;
    std::optional<Clip> clip = m_synthesizer.synthesize(job.piece, job.sound);
    if (!clip) {
        std::fprintf(stderr, "onsei-mogura: the speech synthesizer %s failed on \"%s\"; that sentence is left out.\n",
                     qPrintable(m_synthesizer.paths().program), qPrintable(job.piece));
        return nullptr;
    }
    saveToDisk(job.key, *clip);
    return std::make_shared<const Clip>(std::move(*clip));
}

std::shared_ptr<const Clip> SpeechService::loadFromDisk(const QString& key) const
{
    if (m_options.diskCacheDir.isEmpty())
        return nullptr;
    std::optional<Clip> clip = readClipFile(m_options.diskCacheDir + u'/' + clipFileName(m_identity, key));
    return clip ? std::make_shared<const Clip>(std::move(*clip)) : nullptr;
}

void SpeechService::saveToDisk(const QString& key, const Clip& clip) const
{
    if (!m_options.diskCacheDir.isEmpty())
        writeClipFile(m_options.diskCacheDir + u'/' + clipFileName(m_identity, key), clip);
}

void SpeechService::forgetUnpinnedClipsIfLarge()
{
    if (m_unpinnedSamples <= kMostUnpinnedSamples)
        return;
    const std::set<QString> inUse(m_utterance.begin(), m_utterance.end());
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it->ready && !it->pinned && !inUse.count(it.key())) {
            if (it->clip)
                m_unpinnedSamples -= it->clip->samples.size();
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace mogura
