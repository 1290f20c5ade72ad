#include "speech/SpeechService.h"

#include "speech/ClipFile.h"
#include "speech/SpeechText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace mogura {

namespace {

// Clips of texts that were not prepared (score rows, results) are forgotten past about ten
// minutes of sound, so a long session does not grow without bound.
constexpr std::size_t kMostUnpinnedSamples = std::size_t(Clip::kRate) * 600;

// The player's longest sleep while the last sample is on its way; it wakes earlier when told.
constexpr std::chrono::milliseconds kLongestEndWait(50);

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
    m_jobsChanged.notify_all();
    m_playerWake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_sink->clear();
}

QString SpeechService::keyOf(const QString& piece, const VoiceSound& sound) const
{
    // The voice file is part of the synthesizer's identity, which names the clips kept on disk.
    return sound.key() + u'\n' + piece;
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

bool SpeechService::isReady(const QString& text, const VoiceSound& engineSound)
{
    const VoiceSound sound = withPreferences(engineSound);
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
                m_backgroundJobs.erase(waiting);
            }
        }
        return;
    }
    Entry entry;
    entry.pinned = pin;
    m_cache.insert(key, entry);
    (urgent ? m_urgentJobs : m_backgroundJobs).push_back({key, piece, sound});
    m_jobsChanged.notify_one();
}

void SpeechService::dropUtteranceLocked()
{
    m_utterance.clear();
    m_nextPiece = 0;
    // Sentences of a text no longer wanted are still worth having: they go on at a lower priority.
    for (Job& job : m_urgentJobs)
        m_backgroundJobs.push_back(std::move(job));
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
            play(clip->samples);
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

std::shared_ptr<const Clip> SpeechService::makeClip(const Job& job)
{
    if (std::shared_ptr<const Clip> stored = loadFromDisk(job.key))
        return stored;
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

namespace {

QString diskCacheFile(const QString& dir, const QString& identity, const QString& key)
{
    const QByteArray hash =
        QCryptographicHash::hash((identity + u'\n' + key).toUtf8(), QCryptographicHash::Sha256).toHex();
    return dir + u'/' + QString::fromLatin1(hash) + QStringLiteral(".pcm");
}

} // namespace

std::shared_ptr<const Clip> SpeechService::loadFromDisk(const QString& key) const
{
    if (m_options.diskCacheDir.isEmpty())
        return nullptr;
    QFile file(diskCacheFile(m_options.diskCacheDir, m_identity, key));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    std::optional<Clip> clip = clipFromFileBytes(file.readAll());
    if (!clip) {
        // Cut short, overwritten or of an older format: made again, and written anew.
        std::fprintf(stderr, "onsei-mogura: the cached speech clip %s is damaged or of another format; "
                             "it is synthesized again.\n",
                     qPrintable(file.fileName()));
        file.close();
        file.remove();
        return nullptr;
    }
    return std::make_shared<const Clip>(std::move(*clip));
}

void SpeechService::saveToDisk(const QString& key, const Clip& clip) const
{
    if (m_options.diskCacheDir.isEmpty() || clip.samples.empty())
        return;
    if (!QDir().mkpath(m_options.diskCacheDir))
        return;
    // Unbuffered: on a full disk the write fails here and no cut clip is renamed into the cache.
    QSaveFile file(diskCacheFile(m_options.diskCacheDir, m_identity, key));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray bytes = clipFileBytes(clip);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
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
