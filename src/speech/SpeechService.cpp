#include "speech/SpeechService.h"

#include "platform/TimingTrace.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechText.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mogura {

namespace {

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

OpenJTalk::Paths withVoice(OpenJTalk::Paths paths, const QString& voice)
{
    if (!voice.isEmpty())
        paths.voice = voice;
    return paths;
}

double gainOf(int volumePercent)
{
    const double fraction = std::clamp(volumePercent, 0, 100) / 100.0;
    return fraction * fraction * fraction;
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
    , m_synthesizer(withVoice(m_options.synthesizer, m_options.preferences.voice))
    , m_gain(gainOf(m_options.preferences.volumePercent))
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
        m_installed = std::make_unique<InstalledSpeechCache>(m_options.installedCacheDir, m_synthesizer.paths(),
                                                             m_options.diskCacheDir);
    for (int i = 0; i < std::max(1, m_options.synthesisThreads); ++i)
        m_threads.emplace_back([this] { synthesisLoop(); });
    m_threads.emplace_back([this] { readerLoop(); });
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
    m_loadsChanged.notify_all();
    m_playerWake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_sink->clear();
}

QString SpeechService::keyOf(const QString& piece, const VoiceSound& sound) const
{
    // The player's speed is in the sound's arguments; the voice file is part of the identity
    // that names the clips kept on disk.
    return clipKey(piece, sound);
}

double SpeechPreferences::synthesizerRate() const
{
    return speed == 1.0 ? 1.0 : std::pow(speed, 5.0 / 3.0);
}

VoiceSound SpeechService::withPreferences(const VoiceSound& sound) const
{
    VoiceSound adjusted = sound;
    adjusted.speedRate *= m_options.preferences.synthesizerRate();
    return adjusted;
}

void SpeechService::speak(const QString& text, const VoiceSound& engineSound, Mode mode)
{
    const VoiceSound sound = withPreferences(engineSound);
    const QStringList pieces = synthesisPieces(text);
    if (!pieces.isEmpty())
        traceMoment("speak");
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

void SpeechService::getReady()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_problem.isEmpty())
            return;
        m_sinkWanted = true;
    }
    m_playerWake.notify_one();
}

void SpeechService::stop()
{
    std::lock_guard lock(m_mutex);
    dropUtteranceLocked();
    m_sink->clear();
    finishedAtOnce();
}

void SpeechService::prepare(const QStringList& textsInOrder, const VoiceSound& engineSound)
{
    const VoiceSound sound = withPreferences(engineSound);
    std::lock_guard lock(m_mutex);
    if (!m_problem.isEmpty())
        return;
    for (const QString& text : textsInOrder) {
        for (const QString& piece : synthesisPieces(text))
            request(keyOf(piece, sound), piece, sound, false, true);
    }
}

void SpeechService::preload(const QString& text, const VoiceSound& engineSound)
{
    const VoiceSound sound = withPreferences(engineSound);
    std::lock_guard lock(m_mutex);
    if (!m_problem.isEmpty())
        return;
    for (const QString& piece : synthesisPieces(text))
        request(keyOf(piece, sound), piece, sound, true, true);
}

bool SpeechService::isReady(const QString& text, const VoiceSound& engineSound)
{
    const VoiceSound sound = withPreferences(engineSound);
    std::lock_guard lock(m_mutex);
    for (const QString& piece : synthesisPieces(text)) {
        const auto it = m_cache.constFind(keyOf(piece, sound));
        if (it == m_cache.constEnd() || !it->ready || !(it->clip || it->onDisk))
            return false;
    }
    return true;
}

bool SpeechService::waitUntilSynthesized(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_jobsChanged.wait_for(lock, timeout, [this] {
        return m_urgentJobs.empty() && m_backgroundJobs.empty() && m_loadJobs.empty() && m_jobsRunning == 0;
    });
}

void SpeechService::request(const QString& key, const QString& piece, const VoiceSound& sound, bool urgent, bool pin)
{
    const auto existing = m_cache.find(key);
    if (existing != m_cache.end()) {
        existing->pinned = existing->pinned || pin;
        if (urgent && existing->ready && !existing->clip && existing->onDisk) {
            loadLocked(existing.key(), *existing);
            return;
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
    entry.piece = piece;
    entry.sound = sound;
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
        Made made = makeClip(job);
        lock.lock();
        --m_jobsRunning;
        settleLocked(job, std::move(made));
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
        if (m_sinkWanted) {
            m_sinkWanted = false;
            lock.unlock();
            m_sink->getReady();
            lock.lock();
            restOwed = true;
            continue;
        }
        if (m_nextPiece == 0)
            pauseOwed = false;
        while (m_nextPiece < m_utterance.size()) {
            const auto it = m_cache.find(m_utterance[m_nextPiece]);
            if (it == m_cache.end() || !it->ready)
                break;
            if (!it->clip && it->onDisk) {
                loadLocked(it.key(), *it);
                break;
            }
            it->lastUse = ++m_useCounter;
            const std::shared_ptr<const Clip> clip = it->clip;
            ++m_nextPiece;
            if (!clip || clip->samples.empty())
                continue;
            if (pauseOwed)
                m_sink->append(pause.data(), pause.size());
            play(clip->samples);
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
                return m_quit || m_speaking.load() || m_nextPiece < m_utterance.size() || m_sinkWanted;
            });
            restOwed = false;
            if (quiet)
                m_sink->rest();
        } else {
            m_playerWake.wait(lock);
        }
    }
}

void SpeechService::play(const std::vector<std::int16_t>& samples)
{
    if (m_gain == 1.0) {
        m_sink->append(samples.data(), samples.size());
        return;
    }
    m_scaled.resize(samples.size());
    std::transform(samples.begin(), samples.end(), m_scaled.begin(), [this](std::int16_t sample) {
        return static_cast<std::int16_t>(std::lround(sample * m_gain));
    });
    m_sink->append(m_scaled.data(), m_scaled.size());
}

SpeechService::Made SpeechService::makeClip(const Job& job)
{
    // A text prepared in advance only needs to be somewhere: its file is read when it is spoken.
    if (!job.urgent) {
        if (onDisk(job.key))
            return {nullptr, true};
    } else if (std::shared_ptr<const Clip> stored = loadFromDisk(job.key)) {
        return {std::move(stored), true};
    }
    ++m_synthesisRuns;
    std::optional<Clip> clip = m_synthesizer.synthesize(job.piece, job.sound);
    if (!clip) {
        std::fprintf(stderr, "onsei-mogura: the speech synthesizer %s failed on \"%s\"; that sentence is left out.\n",
                     qPrintable(m_synthesizer.paths().program), qPrintable(job.piece));
        return {nullptr, false};
    }
    const bool saved = saveToDisk(job.key, *clip);
    return {std::make_shared<const Clip>(std::move(*clip)), saved};
}

QString SpeechService::playerCacheFile(const QString& key) const
{
    return m_options.diskCacheDir.isEmpty() ? QString() : m_options.diskCacheDir + u'/' + clipFileName(m_identity, key);
}

bool SpeechService::onDisk(const QString& key) const
{
    if (const QString path = playerCacheFile(key); !path.isEmpty() && QFileInfo::exists(path))
        return true;
    if (!m_installed || !m_installed->present())
        return false;
    // The installed cache's identity is known at once unless the synthesizer's data changed since
    // the cache was made.
    m_installed->waitForIdentity(kLongestIdentityWait);
    return m_installed->contains(key);
}

void SpeechService::loadLocked(const QString& key, Entry& entry)
{
    entry.ready = false;
    m_loadJobs.push_back({key, entry.piece, entry.sound, true});
    m_loadsChanged.notify_one();
}

void SpeechService::readerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_loadsChanged.wait(lock, [this] { return m_quit || !m_loadJobs.empty(); });
        if (m_quit)
            return;
        const Job job = std::move(m_loadJobs.front());
        m_loadJobs.pop_front();
        ++m_jobsRunning;
        lock.unlock();
        std::shared_ptr<const Clip> clip = loadFromDisk(job.key);
        lock.lock();
        --m_jobsRunning;
        if (clip) {
            settleLocked(job, {std::move(clip), true});
        } else if (m_cache.contains(job.key)) {
            // The file went away or is damaged: synthesize it again, first in line.
            m_cache[job.key].onDisk = false;
            m_urgentJobs.push_front(job);
        }
        m_jobsChanged.notify_all();
    }
}

void SpeechService::settleLocked(const Job& job, Made made)
{
    const auto it = m_cache.find(job.key);
    if (it == m_cache.end())
        return;
    Entry& entry = *it;
    entry.ready = true;
    entry.onDisk = made.onDisk;
    entry.lastUse = ++m_useCounter;
    // A prepared clip that has a file waits there; one wanted now stays in memory.
    const bool keep = made.clip && (job.urgent || !made.onDisk || inUseLocked(job.key));
    if (entry.clip)
        m_samplesInMemory -= entry.clip->samples.size();
    entry.clip = keep ? std::move(made.clip) : nullptr;
    if (entry.clip)
        m_samplesInMemory += entry.clip->samples.size();
    forgetClipsIfLarge();
    m_playerWake.notify_one();
}

bool SpeechService::inUseLocked(const QString& key) const
{
    return std::find(m_utterance.begin() + static_cast<std::ptrdiff_t>(std::min(m_nextPiece, m_utterance.size())),
                     m_utterance.end(), key)
           != m_utterance.end();
}

std::shared_ptr<const Clip> SpeechService::loadFromDisk(const QString& key) const
{
    std::optional<Clip> clip;
    if (const QString path = playerCacheFile(key); !path.isEmpty()) {
        ClipFileState state;
        clip = readClipFile(path, &state);
        if (state == ClipFileState::Damaged) {
            // Cut short, overwritten or of an older format: made again, and written anew.
            std::fprintf(stderr, "onsei-mogura: the cached speech clip %s is damaged or of another format; "
                                 "it is synthesized again.\n",
                         qPrintable(path));
            QFile::remove(path);
        }
    }
    if (!clip && m_installed)
        clip = m_installed->find(key);
    return clip ? std::make_shared<const Clip>(std::move(*clip)) : nullptr;
}

bool SpeechService::saveToDisk(const QString& key, const Clip& clip) const
{
    const QString path = playerCacheFile(key);
    return !path.isEmpty() && writeClipFile(path, clip);
}

void SpeechService::forgetClipsIfLarge()
{
    while (m_samplesInMemory > m_options.mostSamplesInMemory) {
        auto oldest = m_cache.end();
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            const bool mayGo = it->ready && it->clip && (it->onDisk || !it->pinned) && !inUseLocked(it.key());
            if (mayGo && (oldest == m_cache.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        }
        if (oldest == m_cache.end())
            return;
        m_samplesInMemory -= oldest->clip->samples.size();
        if (oldest->onDisk)
            oldest->clip.reset();
        else
            m_cache.erase(oldest);
    }
}

} // namespace mogura
