/*
 * Keeps every clip by key in m_entries and feeds three queues under m_mutex: wanted and prepared
 * jobs, taken by the synthesis threads with the wanted ones first, and load jobs, taken by the one
 * reader thread. The public calls only queue work, change priorities or read entries. A worker
 * takes a job, lets go of the lock for the slow part (makeClip or loadFromDisk), then settleLocked
 * stores the result and forgetClipsIfLarge brings memory back under its bound. An upkeep thread
 * trims the player's cache folder once a clip has been fetched and nothing is queued or running.
 */
#include "speech/ClipStore.h"

#include "speech/SpeechCache.h"
#include "speech/SpeechLog.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace mogura {

namespace {

// How long a prepared piece waits for the installed cache's identity to be computed (reading the
// dictionary) before it is synthesized instead.
constexpr std::chrono::milliseconds kLongestIdentityWait(10000);

} // namespace

// The threads start here and read m_options and m_installed, so both must be set first. There is
// at least one synthesis thread even when synthesisThreads is zero or negative, and the upkeep
// thread runs only with a player's cache.
ClipStore::ClipStore(Options options) : m_options(std::move(options))
{
    if (!m_options.installedCacheDir.isEmpty())
        m_installed = std::make_unique<InstalledSpeechCache>(m_options.installedCacheDir, m_options.synthesizerData,
                                                             m_options.playerCacheDir);
    for (int i = 0; i < std::max(1, m_options.synthesisThreads); ++i)
        m_threads.emplace_back([this] { synthesisLoop(); });
    m_threads.emplace_back([this] { readerLoop(); });
    if (!m_options.playerCacheDir.isEmpty())
        m_threads.emplace_back([this] { upkeepLoop(); });
}

ClipStore::~ClipStore()
{
    finishWork();
}

// m_quit is set under the lock so that every wait predicate sees it. All three condition variables
// are notified so that each waiting thread wakes and returns. m_threads is cleared, so a second
// call joins nothing.
void ClipStore::finishWork()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    if (m_installed)
        m_installed->cancel();
    m_jobsChanged.notify_all();
    m_loadsChanged.notify_all();
    m_jobFinished.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

// A key is pushed once per call even when it is already in m_wanted. fetch removes one occurrence
// at a time.
void ClipStore::want(const std::vector<ClipRequest>& pieces)
{
    std::lock_guard lock(m_mutex);
    for (const ClipRequest& piece : pieces) {
        requestLocked(piece, Priority::Wanted, false);
        m_wanted.push_back(piece.key);
    }
}

// Wanted jobs not yet started go behind the prepared ones with Prepared priority, so their clips
// are still made. Jobs already running keep Wanted priority.
void ClipStore::unwantAll()
{
    std::lock_guard lock(m_mutex);
    m_wanted.clear();
    for (Job& job : m_wantedJobs) {
        job.priority = Priority::Prepared;
        m_preparedJobs.push_back(std::move(job));
    }
    m_wantedJobs.clear();
}

ClipSource::Fetched ClipStore::fetch(const QString& key)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    // An unknown or unready key gives the default Fetched, which is NotYet.
    if (it == m_entries.end() || !it->ready)
        return {};
    // The entry is ready but its clip is only in a file: it goes to the reader and becomes unready
    // until then. clipArrived prompts the player to fetch again.
    if (!it->clip && it->onDisk) {
        loadLocked(*it);
        return {};
    }
    it->lastUse = ++m_useCounter;
    if (const auto wanted = std::find(m_wanted.begin(), m_wanted.end(), key); wanted != m_wanted.end())
        m_wanted.erase(wanted);
    if (!m_clipFetched) {
        m_clipFetched = true;  // the first sound is on its way: the upkeep may start
        m_jobFinished.notify_all();
    }
    // A ready entry with no clip and no file is a failed synthesis, reported as Nothing.
    return {it->clip ? Found::Clip : Found::Nothing, it->clip};
}

void ClipStore::prepare(const std::vector<ClipRequest>& pieces)
{
    std::lock_guard lock(m_mutex);
    for (const ClipRequest& piece : pieces)
        requestLocked(piece, Priority::Prepared, true);
}

void ClipStore::preload(const std::vector<ClipRequest>& pieces)
{
    std::lock_guard lock(m_mutex);
    for (const ClipRequest& piece : pieces)
        requestLocked(piece, Priority::Wanted, true);
}

bool ClipStore::isReady(const std::vector<ClipRequest>& pieces) const
{
    std::lock_guard lock(m_mutex);
    return std::all_of(pieces.begin(), pieces.end(), [this](const ClipRequest& piece) {
        const auto it = m_entries.constFind(piece.key);
        return it != m_entries.constEnd() && it->ready && (it->clip || it->onDisk);
    });
}

// Only queued jobs are dropped. A job already running finds no entry in settleLocked, and its
// result is discarded.
void ClipStore::withdrawPrepared()
{
    std::lock_guard lock(m_mutex);
    // A prepared job's entry is neither ready nor wanted (a wanted one moved to the wanted jobs).
    for (const Job& job : m_preparedJobs)
        m_entries.remove(job.request.key);
    m_preparedJobs.clear();
    m_jobsChanged.notify_all();
}

bool ClipStore::waitUntilIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_jobFinished.wait_for(lock, timeout, [this] { return isIdleLocked(); });
}

bool ClipStore::isIdleLocked() const
{
    return m_wantedJobs.empty() && m_preparedJobs.empty() && m_loadJobs.empty() && m_jobsRunning == 0;
}

std::size_t ClipStore::samplesInMemory() const
{
    std::lock_guard lock(m_mutex);
    return m_samplesInMemory;
}

// A new key gets an entry and a queued job. Its file name enters m_filesInUse so that the trim
// never removes it in this run.
void ClipStore::requestLocked(const ClipRequest& request, Priority priority, bool pin)
{
    const auto existing = m_entries.find(request.key);
    if (existing == m_entries.end()) {
        Entry entry;
        entry.pinned = pin;
        entry.request = request;
        m_entries.insert(request.key, entry);
        if (!m_options.playerCacheDir.isEmpty())
            m_filesInUse.insert(clipFileName(m_options.playerCacheIdentity, request.key));
        (priority == Priority::Wanted ? m_wantedJobs : m_preparedJobs).push_back({request, priority});
        m_jobsChanged.notify_one();
        return;
    }
    // Pinning only ever turns on: a key preloaded or prepared once stays pinned.
    existing->pinned = existing->pinned || pin;
    if (priority != Priority::Wanted)
        return;
    // The entry settled with its clip in a file only, as a prepared job does, so wanting it now
    // means reading it.
    if (existing->ready && !existing->clip && existing->onDisk) {
        loadLocked(*existing);
        return;
    }
    // The entry is not ready: its job is either still waiting with the prepared jobs, and is
    // promoted, or already wanted, loading or running, and is left alone.
    if (!existing->ready) {
        // Waiting behind the prepared pieces: it moves to the front of the line.
        const auto waiting = std::find_if(m_preparedJobs.begin(), m_preparedJobs.end(),
                                          [&](const Job& job) { return job.request.key == request.key; });
        if (waiting != m_preparedJobs.end()) {
            m_wantedJobs.push_back({waiting->request, Priority::Wanted});
            m_preparedJobs.erase(waiting);
        }
    }
}

// ready goes false so that fetch answers NotYet and a repeated want of the same key queues no
// second load.
void ClipStore::loadLocked(Entry& entry)
{
    entry.ready = false;
    m_loadJobs.push_back({entry.request, Priority::Wanted});
    m_loadsChanged.notify_one();
}

// The entry may be gone if withdrawPrepared removed it while its job ran.
void ClipStore::settleLocked(const Job& job, Made made)
{
    const auto it = m_entries.find(job.request.key);
    if (it == m_entries.end())
        return;
    Entry& entry = *it;
    entry.ready = true;
    entry.onDisk = made.onDisk;
    entry.lastUse = ++m_useCounter;
    // A prepared clip that has a file waits there; one wanted now stays in memory.
    const bool keep = made.clip
                      && (job.priority == Priority::Wanted || !made.onDisk || isWantedLocked(job.request.key));
    // The old clip's size is taken off before it is replaced, so that m_samplesInMemory stays the
    // sum of the clips held.
    if (entry.clip)
        m_samplesInMemory -= entry.clip->samples.size();
    entry.clip = keep ? std::move(made.clip) : nullptr;
    if (entry.clip)
        m_samplesInMemory += entry.clip->samples.size();
    forgetClipsIfLarge();
}

bool ClipStore::isWantedLocked(const QString& key) const
{
    return std::find(m_wanted.begin(), m_wanted.end(), key) != m_wanted.end();
}

// Evicts the least recently used candidate until under the bound, scanning every entry each time.
// Pinned clips without a file and wanted ones are never candidates, so the total may stay above
// the bound; the loop then stops. An entry with a file keeps its entry and is read again later,
// while one without a file is erased and synthesized again on its next request.
void ClipStore::forgetClipsIfLarge()
{
    while (m_samplesInMemory > m_options.mostSamplesInMemory) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            const bool mayGo = it->ready && it->clip && (it->onDisk || !it->pinned) && !isWantedLocked(it.key());
            if (mayGo && (oldest == m_entries.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        }
        if (oldest == m_entries.end())
            return;
        m_samplesInMemory -= oldest->clip->samples.size();
        if (oldest->onDisk)
            oldest->clip.reset();
        else
            m_entries.erase(oldest);
    }
}

void ClipStore::tellClipArrived() const
{
    if (m_options.clipArrived)
        m_options.clipArrived();
}

// The lock is held only while waiting and settling. m_jobsRunning counts the job during makeClip
// so that isIdleLocked does not report idle in the meantime. clipArrived is called unlocked so
// that it may call back into the store.
void ClipStore::synthesisLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_jobsChanged.wait(lock, [this] { return m_quit || !m_wantedJobs.empty() || !m_preparedJobs.empty(); });
        if (m_quit)
            return;
        std::deque<Job>& queue = m_wantedJobs.empty() ? m_preparedJobs : m_wantedJobs;
        const Job job = std::move(queue.front());
        queue.pop_front();
        ++m_jobsRunning;
        lock.unlock();
        Made made = makeClip(job);
        lock.lock();
        --m_jobsRunning;
        settleLocked(job, std::move(made));
        m_jobFinished.notify_all();
        lock.unlock();
        tellClipArrived();
        lock.lock();
    }
}

void ClipStore::readerLoop()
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
        std::shared_ptr<const Clip> clip = loadFromDisk(job.request.key);
        lock.lock();
        --m_jobsRunning;
        // The entry stays unready and loses onDisk. Its job goes to the front of the wanted queue,
        // where makeClip tries the files again and then synthesizes.
        if (!clip) {
            // The file went away or is damaged: synthesized again, first in line.
            if (const auto it = m_entries.find(job.request.key); it != m_entries.end()) {
                it->onDisk = false;
                m_wantedJobs.push_front(job);
                m_jobsChanged.notify_one();
            }
            m_jobFinished.notify_all();
            continue;
        }
        settleLocked(job, {std::move(clip), true});
        m_jobFinished.notify_all();
        lock.unlock();
        tellClipArrived();
        lock.lock();
    }
}

// The first trim is owed right after the first fetch, then after each tenth of mostBytesOnDisk
// written. For example, 100 MB means every 10 MB. The max with 1 keeps a bound under 10 from
// trimming after every job.
bool ClipStore::trimOwedLocked() const
{
    return m_clipFetched
           && (m_cacheTrims == 0 || m_bytesWrittenSinceTrim >= std::max<qint64>(1, m_options.mostBytesOnDisk / 10));
}

void ClipStore::upkeepLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Never on the start-up path: after the first sound, when nothing else is to be done.
        m_jobFinished.wait(lock, [this] { return m_quit || (trimOwedLocked() && isIdleLocked()); });
        if (m_quit)
            return;
        // The counter is reset before the trim, so bytes written during it count toward the next
        // one.
        m_bytesWrittenSinceTrim = 0;
        lock.unlock();
        trimPlayerCache();
        lock.lock();
        ++m_cacheTrims;
    }
}

void ClipStore::trimPlayerCache()
{
    const QString& dir = m_options.playerCacheDir;
    // Clips of the earlier format are of no use.
    removeOldFormatClipFiles(dir);
    // Down to nine tenths, so that the folder stays under the bound until the next trim.
    trimClipFolder(dir, m_options.mostBytesOnDisk - m_options.mostBytesOnDisk / 10, [&](const QString& name) {
        // Under the lock: a piece asked for meanwhile keeps its file.
        std::lock_guard lock(m_mutex);
        // Once m_quit is set, no further file is removed.
        return !m_quit && !m_filesInUse.contains(name) && QFile::remove(dir + u'/' + name);
    });
}

// A prepared job only checks that a file exists, while a wanted job reads it. Otherwise it
// synthesizes, and the result counts as on disk only when the write succeeded.
ClipStore::Made ClipStore::makeClip(const Job& job)
{
    const QString& key = job.request.key;
    // A prepared piece only needs to be somewhere: its file is read when it is wanted.
    if (job.priority == Priority::Prepared) {
        if (onDisk(key))
            return {nullptr, true};
    } else if (std::shared_ptr<const Clip> stored = loadFromDisk(key)) {
        return {std::move(stored), true};
    }
    ++m_synthesisRuns;
    std::optional<Clip> clip = m_options.synthesize(job.request.piece, job.request.sound);
    if (!clip)
        return {nullptr, false};
    const bool saved = saveToDisk(key, *clip);
    return {std::make_shared<const Clip>(std::move(*clip)), saved};
}

QString ClipStore::playerCacheFile(const QString& key) const
{
    return m_options.playerCacheDir.isEmpty()
               ? QString()
               : m_options.playerCacheDir + u'/' + clipFileName(m_options.playerCacheIdentity, key);
}

bool ClipStore::onDisk(const QString& key) const
{
    // Prepared is used: the file's time says so.
    if (const QString path = playerCacheFile(key); !path.isEmpty() && touchClipFile(path))
        return true;
    if (!m_installed || !m_installed->present())
        return false;
    // The installed cache's identity is known at once unless the synthesizer's data changed since
    // the cache was made.
    m_installed->waitForIdentity(kLongestIdentityWait);
    return m_installed->contains(key);
}

// The player's cache comes first, then the installed one. A damaged player's file is removed so
// that the next write replaces it.
std::shared_ptr<const Clip> ClipStore::loadFromDisk(const QString& key) const
{
    std::optional<Clip> clip;
    if (const QString path = playerCacheFile(key); !path.isEmpty()) {
        ClipFileState state;
        clip = readClipFile(path, &state);
        if (clip)
            touchClipFile(path);
        if (state == ClipFileState::Damaged) {
            // Cut short, overwritten or of an older format: made again, and written anew.
            qCWarning(speechLog, "the cached speech clip %s is damaged or of another format; it is synthesized again.",
                      qUtf8Printable(path));
            QFile::remove(path);
        }
    }
    if (!clip && m_installed)
        clip = m_installed->find(key);
    return clip ? std::make_shared<const Clip>(std::move(*clip)) : nullptr;
}

bool ClipStore::saveToDisk(const QString& key, const Clip& clip)
{
    const QString path = playerCacheFile(key);
    if (path.isEmpty() || !writeClipFile(path, clip))
        return false;
    // Counts two bytes per sample, not the size of the file with its header.
    m_bytesWrittenSinceTrim += static_cast<qint64>(clip.samples.size() * sizeof(std::int16_t));
    return true;
}

} // namespace mogura
