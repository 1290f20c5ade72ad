#pragma once

#include "speech/AudioSink.h"
#include "speech/ClipStore.h"
#include "speech/OpenJTalk.h"
#include "speech/SpeechPlayer.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mogura {

// The player's own choices, on top of what each engine asks of each phrase.
// The quietest volume: still clearly heard (its peaks about 27 dB below those at 100). A volume of 0
// would make every later start silent with no way back for a player who cannot see the screen.
inline constexpr int kQuietestVolumePercent = 10;
// The gain of a volume, in even steps of loudness: 3 dB for every 10 below 100; a volume below the
// quietest plays as the quietest.
double gainOfVolume(int volumePercent);

struct SpeechPreferences {
    // How much faster (or, below 1, slower) every phrase is spoken: at 2.0 a phrase takes about half
    // as long. Part of the sound asked of the synthesizer (see synthesizerRate), and so of the cache's
    // keys; 1.0 leaves every phrase exactly as the engines ask for it.
    double speed = 1.0;
    // A gain applied as the sound is played (gainOfVolume); 100 plays every sample unchanged. Never a
    // reason to synthesize again.
    int volumePercent = 100;
    // Another HTS voice file; empty for the one the synthesizer's paths name.
    QString voice;

    // How much longer speech lasts than at the normal speed: the waits that exist to let speech
    // finish are multiplied by it (fixed pauses are not).
    double timeScale() const { return 1.0 / speed; }
    // The factor on the synthesizer's rate that gives `speed`: speed^kRatePerSpeedExponent (see
    // OpenJTalk.h); exactly 1 at speed 1.
    double synthesizerRate() const;
};

// The one speech service both engines speak through: texts are cut into pieces (synthesisPieces),
// whose clips the clip store finds or makes and the player plays, the pieces of one text back to
// back. It applies the player's preferences and knows whether speech can work at all.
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
        // See ClipStore::Options::mostSamplesInMemory.
        std::size_t mostSamplesInMemory = ClipStore::Options{}.mostSamplesInMemory;
        // The silence between two sentences of one text, about what the synthesizer leaves at "。".
        std::chrono::milliseconds sentencePause = SpeechPlayer::Options{}.sentencePause;
        // Called from any thread whenever speaking() changes, and when a text ends at once.
        std::function<void()> wake;
        // The player's speed, volume and voice.
        SpeechPreferences preferences;
    };

    using Mode = SpeechPlayer::Mode;

    explicit SpeechService(Options options);
    ~SpeechService();
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    // Returns at once. An empty text (or one with nothing to say) only stops what is sounding.
    void speak(const QString& text, const VoiceSound& sound, Mode mode = Mode::Interrupt);
    void stop();
    bool speaking() const { return m_player.speaking(); }

    // Synthesizes these texts in the background, in this order, so they start at once when spoken.
    void prepare(const QStringList& textsInOrder, const VoiceSound& sound);
    // Reads (or synthesizes) text's sentences at once, ahead of everything prepared, and keeps them
    // in memory: for what will be said first, so that it starts the moment it is spoken.
    void preload(const QString& text, const VoiceSound& sound);
    // Whether every sentence of text is synthesized and waiting in the cache.
    bool isReady(const QString& text, const VoiceSound& sound) const;
    // The sound the synthesizer is asked for: the engine's, at the player's speed.
    VoiceSound withPreferences(const VoiceSound& sound) const;
    const SpeechPreferences& preferences() const { return m_preferences; }
    // The player changed a preference while the game runs: it holds from the next text on. After a
    // change of speed or voice, what was prepared and not yet made is withdrawn (it was asked for in
    // the old sound); the caller prepares the fixed texts again. Called on the game's thread, as are
    // speak(), prepare() and preferences().
    void setSpeed(double speed);
    void setVolume(int volumePercent);
    void setVoice(const QString& voice);
    // A window that speaks has opened: the sound device starts now (in the background) so that it
    // runs when the window's first words come. It goes to rest again after a quiet spell.
    void getReady();
    // Waits until nothing is left to synthesize; false on timeout.
    bool waitUntilSynthesized(std::chrono::milliseconds timeout) { return m_store.waitUntilIdle(timeout); }

    // A sentence for the player when speech cannot work; empty when it can.
    QString problem() const { return m_problem; }
    AudioSink& sink() { return m_player.sink(); }
    const OpenJTalk& synthesizer() const { return m_synthesizer; }
    // How many times the synthesizer has been run.
    int synthesisRuns() const { return m_store.synthesisRuns(); }
    // Samples of the clips held in memory.
    std::size_t samplesInMemory() const { return m_store.samplesInMemory(); }

private:
    // The pieces of text, each with its key, in the sound the synthesizer is asked for.
    std::vector<ClipRequest> piecesOf(const QString& text, const VoiceSound& engineSound) const;
    std::optional<Clip> synthesize(const QString& piece, const VoiceSound& sound) const;
    ClipStore::Options storeOptions();
    SpeechPlayer::Options playerOptions() const;

    const Options m_options;
    SpeechPreferences m_preferences;
    const OpenJTalk m_synthesizer;
    // A voice chosen while the game runs that is not the synthesizer's own: named in each sound.
    QString m_otherVoice;
    QString m_otherVoiceStamp;
    const QString m_problem;
    // The store is made first and ends its threads first (in the destructor): they tell the player
    // of every clip that arrives.
    ClipStore m_store;
    SpeechPlayer m_player;
};

} // namespace mogura
