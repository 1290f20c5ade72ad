#pragma once

#include "speech/AudioSink.h"
#include "speech/OpenJTalk.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mogura {

// The player's own choices, on top of what each engine asks of each phrase.
struct SpeechPreferences {
    // How much faster (or, below 1, slower) every phrase is spoken: at 2.0 a phrase takes about half
    // as long. Part of the sound asked of the synthesizer (see synthesizerRate), and so of the cache's
    // keys; 1.0 leaves every phrase exactly as the engines ask for it.
    double speed = 1.0;
    // A gain applied as the sound is played, on the scale of a desktop's volume slider (the cube of
    // the fraction); 100 plays every sample unchanged. Never a reason to synthesize again.
    int volumePercent = 100;
    // Another HTS voice file; empty for the one the synthesizer's paths name.
    QString voice;

    // How much longer speech lasts than at the normal speed: the waits that exist to let speech
    // finish are multiplied by it (fixed pauses are not).
    double timeScale() const { return 1.0 / speed; }
    // The factor on the synthesizer's rate that gives `speed`. Open JTalk's rate shortens the pauses
    // more than the words: a phrase's sound lasts about rate^-0.6 (measured on the game's prompts
    // from rate 0.4 to 4), so the rate is speed^(5/3); exactly 1 at speed 1.
    double synthesizerRate() const;
};

class InstalledSpeechCache;

// The one speech service both engines speak through. Texts are cut into sentences; each sentence is
// synthesized in the background (or found in the cache), trimmed of silence and played as soon as
// it is ready, the sentences of one text back to back with a short natural pause between them.
// speaking() is true from speak() until the last sample has been heard; every change of it calls
// Options::wake, which the program points at its event pump.
class SpeechService {
public:
    struct Options {
        OpenJTalk::Paths synthesizer = OpenJTalk::debianPaths();
        // Where the speech goes; nullptr opens the sound device, or the silent sink without one.
        std::shared_ptr<AudioSink> sink;
        // Clips kept across runs, keyed by text, voice and synthesizer; empty for none.
        QString diskCacheDir;
        // The read-only cache made when the game was built (installedSpeechCacheDir()), used for
        // clips not in the one above; empty for none.
        QString installedCacheDir;
        int synthesisThreads = 2;
        // Clips in memory, prepared or not, are let go past this (a minute of sound, 5.5 MB), the
        // least recently used first: those kept in a cache file are read again when next spoken,
        // the others synthesized again. Prepared texts without a cache file, and the text being
        // spoken, stay whatever their size. Prepared texts that have a file are not read until
        // spoken.
        std::size_t mostSamplesInMemory = std::size_t(Clip::kRate) * 60;
        // The silence between two sentences of one text, about what the synthesizer leaves at "。".
        std::chrono::milliseconds sentencePause{300};
        // Called from any thread whenever speaking() changes, and when a text ends at once.
        std::function<void()> wake;
        // The player's speed, volume and voice.
        SpeechPreferences preferences;
    };

    enum class Mode {
        Interrupt,  // cut off whatever sounds and speak this now
        Queue,      // speak this after what is sounding
    };

    explicit SpeechService(Options options);
    ~SpeechService();
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    // Returns at once. An empty text (or one with nothing to say) only stops what is sounding.
    void speak(const QString& text, const VoiceSound& sound, Mode mode = Mode::Interrupt);
    void stop();
    bool speaking() const { return m_speaking.load(); }

    // Synthesizes these texts in the background, in this order, so they start at once when spoken.
    void prepare(const QStringList& textsInOrder, const VoiceSound& sound);
    // Reads (or synthesizes) text's sentences at once, ahead of everything prepared, and keeps them
    // in memory: for what will be said first, so that it starts the moment it is spoken.
    void preload(const QString& text, const VoiceSound& sound);
    // Whether every sentence of text is synthesized and waiting in the cache.
    bool isReady(const QString& text, const VoiceSound& sound);
    // The sound the synthesizer is asked for: the engine's, at the player's speed.
    VoiceSound withPreferences(const VoiceSound& sound) const;
    const SpeechPreferences& preferences() const { return m_options.preferences; }
    // A window that speaks has opened: the sound device starts now (in the background) so that it
    // runs when the window's first words come. It goes to rest again after a quiet spell.
    void getReady();
    // Waits until nothing is left to synthesize; false on timeout.
    bool waitUntilSynthesized(std::chrono::milliseconds timeout);

    // A sentence for the player when speech cannot work; empty when it can.
    QString problem() const { return m_problem; }
    AudioSink& sink() { return *m_sink; }
    const OpenJTalk& synthesizer() const { return m_synthesizer; }
    // How many times the synthesizer has been run.
    int synthesisRuns() const { return m_synthesisRuns.load(); }
    // Samples of the clips held in memory.
    std::size_t samplesInMemory() const
    {
        std::lock_guard lock(m_mutex);
        return m_samplesInMemory;
    }

private:
    struct Job {
        QString key;
        QString piece;
        VoiceSound sound;
        bool urgent = false;
    };
    struct Entry {
        bool ready = false;
        bool pinned = false;   // prepared: kept, in memory or in a cache file, while the service lives
        bool onDisk = false;   // a cache file holds it: it may leave memory and be read again
        std::shared_ptr<const Clip> clip;  // nullptr when not in memory, or when the synthesizer failed
        std::uint64_t lastUse = 0;
        QString piece;
        VoiceSound sound;
    };
    struct Made {
        std::shared_ptr<const Clip> clip;
        bool onDisk = false;
    };

    QString keyOf(const QString& piece, const VoiceSound& sound) const;
    // With m_mutex held: makes sure each piece is cached or on its way, urgent ones first.
    void request(const QString& key, const QString& piece, const VoiceSound& sound, bool urgent, bool pin);
    void dropUtteranceLocked();
    void setSpeaking(bool speaking);
    void wakeTheGame() const;
    void finishedAtOnce();
    void synthesisLoop();
    void readerLoop();
    void playerLoop();
    // Hands a clip to the sink at the player's volume.
    void play(const std::vector<std::int16_t>& samples);
    Made makeClip(const Job& job);
    // With m_mutex held: the entry's clip is read from its file by the reader thread.
    void loadLocked(const QString& key, Entry& entry);
    // With m_mutex held: a finished job's clip enters the cache.
    void settleLocked(const Job& job, Made made);
    bool inUseLocked(const QString& key) const;
    // Whether the player's or the installed cache has a file for key (not read). It may wait for the
    // installed cache's identity: only the background threads ask.
    bool onDisk(const QString& key) const;
    // Where the player's cache keeps key's clip; empty without a player's cache.
    QString playerCacheFile(const QString& key) const;
    std::shared_ptr<const Clip> loadFromDisk(const QString& key) const;
    bool saveToDisk(const QString& key, const Clip& clip) const;
    void forgetClipsIfLarge();

    const Options m_options;
    const OpenJTalk m_synthesizer;
    const double m_gain;
    std::vector<std::int16_t> m_scaled;  // the player thread's buffer for a clip at a lower volume
    const QString m_identity;
    std::unique_ptr<InstalledSpeechCache> m_installed;
    QString m_problem;
    std::shared_ptr<AudioSink> m_sink;

    mutable std::mutex m_mutex;
    std::condition_variable m_jobsChanged;
    std::condition_variable m_loadsChanged;
    std::condition_variable m_playerWake;
    QHash<QString, Entry> m_cache;
    std::size_t m_samplesInMemory = 0;
    std::uint64_t m_useCounter = 0;
    std::deque<Job> m_loadJobs;  // clips known to be in a file, wanted now
    std::deque<Job> m_urgentJobs;
    std::deque<Job> m_backgroundJobs;
    int m_jobsRunning = 0;
    // The text being spoken, as cache keys; m_nextPiece is the first one not yet handed to the sink.
    std::vector<QString> m_utterance;
    std::size_t m_nextPiece = 0;
    bool m_quit = false;

    std::atomic<bool> m_speaking{false};
    bool m_sinkWanted = false;  // getReady() asked the player thread to start the sink
    std::atomic<int> m_synthesisRuns{0};
    std::vector<std::thread> m_threads;
};

} // namespace mogura
