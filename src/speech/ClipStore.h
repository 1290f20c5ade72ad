#pragma once

#include "speech/ClipSource.h"
#include "speech/OpenJTalk.h"
#include "speech/SpeechCache.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace mogura {

// Where every clip comes from, and where it is kept: memory first, then the player's cache files,
// then the cache installed with the game, and only then the synthesizer, whose clips are written to
// the player's cache. Files are read by one background thread and clips synthesized by others, the
// pieces wanted now ahead of those prepared; nothing here waits for them but waitUntilIdle().
class ClipStore final : public ClipSource {
public:
    using Synthesize = std::function<std::optional<Clip>(const QString& piece, const VoiceSound& sound)>;

    struct Options {
        // Makes a piece's clip; nullopt when it fails (the piece is then left out). Called on the
        // store's synthesis threads, several at once.
        Synthesize synthesize;
        int synthesisThreads = 2;
        // The player's cache folder (empty for none), and what names its files besides each clip's
        // key: the synthesizer and the data it was given (OpenJTalk::identity).
        QString playerCacheDir;
        QString playerCacheIdentity;
        // The read-only cache made when the game was built (empty for none), and the synthesizer's
        // data that decides whether its clips are still valid.
        QString installedCacheDir;
        OpenJTalk::Paths synthesizerData;
        // Clips in memory are let go past this (a minute of sound, 5.5 MB), the least recently used
        // first: those kept in a file are read again when next wanted, the others synthesized again.
        // Prepared pieces without a file, and wanted pieces not yet fetched, stay whatever their
        // size. Prepared pieces that have a file are not read until wanted.
        std::size_t mostSamplesInMemory = std::size_t(Clip::kRate) * 60;
        // The player's cache folder is kept under this (trimClipFolder), off the start-up path:
        // once the first clip has been fetched and nothing is left to read or synthesize, and again
        // whenever a tenth of it has been written since. Clips asked for in this run stay.
        qint64 mostBytesOnDisk = kPlayerCacheBytes;
        // Called, from a background thread and with no lock of the store held, whenever a clip has
        // been read or made (or found impossible to make): what fetch() says may have changed.
        std::function<void()> clipArrived;
    };

    explicit ClipStore(Options options);
    // Calls finishWork().
    ~ClipStore() override;
    ClipStore(const ClipStore&) = delete;
    ClipStore& operator=(const ClipStore&) = delete;

    // Ends the background threads, abandoning what they had left to do; clipArrived is not called
    // after it returns. Idempotent.
    void finishWork();

    void want(const std::vector<ClipRequest>& pieces) override;
    void unwantAll() override;
    Fetched fetch(const QString& key) override;

    // Makes sure each piece will be quick to fetch, in this order, behind everything wanted: kept in a
    // file, or in memory when there is no file, for as long as the store lives.
    void prepare(const std::vector<ClipRequest>& pieces);
    // The same, but read (or synthesized) at once, ahead of everything prepared, and kept in memory:
    // for what will be said first, so that it starts the moment it is wanted.
    void preload(const std::vector<ClipRequest>& pieces);
    // Forgets the prepared pieces not yet started: they were asked for in a sound the player has
    // just changed, and would keep the synthesizer busy for nothing.
    void withdrawPrepared();
    // Whether every piece is read or synthesized and waiting, in memory or in a file.
    bool isReady(const std::vector<ClipRequest>& pieces) const;
    // Waits until nothing is left to read or synthesize; false on timeout.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

    // How many times the synthesizer has been run.
    int synthesisRuns() const { return m_synthesisRuns.load(); }
    // How many times the player's cache folder has been trimmed.
    int cacheTrims() const { return m_cacheTrims.load(); }
    // Samples of the clips held in memory.
    std::size_t samplesInMemory() const;

private:
    enum class Priority { Wanted, Prepared };
    struct Job {
        ClipRequest request;
        Priority priority = Priority::Prepared;
    };
    struct Entry {
        bool ready = false;
        bool pinned = false;   // prepared: kept, in memory or in a file, while the store lives
        bool onDisk = false;   // a file holds it: it may leave memory and be read again
        std::shared_ptr<const Clip> clip;  // nullptr when not in memory, or when synthesis failed
        std::uint64_t lastUse = 0;
        ClipRequest request;
    };
    struct Made {
        std::shared_ptr<const Clip> clip;
        bool onDisk = false;
    };

    // With m_mutex held: makes sure the piece is kept or on its way, wanted ones first.
    void requestLocked(const ClipRequest& request, Priority priority, bool pin);
    // With m_mutex held: the entry's clip is read from its file by the reader thread.
    void loadLocked(Entry& entry);
    // With m_mutex held: a finished job's clip enters memory, or only its file is noted.
    void settleLocked(const Job& job, Made made);
    bool isWantedLocked(const QString& key) const;
    bool isIdleLocked() const;
    bool trimOwedLocked() const;
    void forgetClipsIfLarge();
    void tellClipArrived() const;

    void synthesisLoop();
    void readerLoop();
    // Keeps the player's cache folder under its bound.
    void upkeepLoop();
    void trimPlayerCache();
    Made makeClip(const Job& job);

    // Whether a cache file holds key (not read). It may wait for the installed cache's identity:
    // only the background threads ask.
    bool onDisk(const QString& key) const;
    // Where the player's cache keeps key's clip; empty without a player's cache.
    QString playerCacheFile(const QString& key) const;
    std::shared_ptr<const Clip> loadFromDisk(const QString& key) const;
    bool saveToDisk(const QString& key, const Clip& clip);

    const Options m_options;
    std::unique_ptr<InstalledSpeechCache> m_installed;

    mutable std::mutex m_mutex;
    // Each wakes only those who wait for it: a job for the synthesis threads, a load for the
    // reader; the end of a job (or the first clip fetched) for waitUntilIdle() and the upkeep.
    std::condition_variable m_jobsChanged;
    std::condition_variable m_loadsChanged;
    std::condition_variable m_jobFinished;
    QHash<QString, Entry> m_entries;
    std::size_t m_samplesInMemory = 0;
    std::uint64_t m_useCounter = 0;
    // Keys wanted and not fetched yet, once for each time they were wanted.
    std::vector<QString> m_wanted;
    std::deque<Job> m_loadJobs;  // clips known to be in a file, wanted now
    std::deque<Job> m_wantedJobs;
    std::deque<Job> m_preparedJobs;
    int m_jobsRunning = 0;
    bool m_quit = false;
    // The player's cache files of every piece asked for since the store was made: never trimmed.
    QSet<QString> m_filesInUse;
    bool m_clipFetched = false;
    std::atomic<qint64> m_bytesWrittenSinceTrim{0};

    std::atomic<int> m_synthesisRuns{0};
    std::atomic<int> m_cacheTrims{0};
    std::vector<std::thread> m_threads;
};

} // namespace mogura
