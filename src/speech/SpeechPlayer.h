#pragma once

#include "speech/AudioSink.h"
#include "speech/ClipSource.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mogura {

// Plays the text being spoken: hands each piece's clip to the sound device as soon as the clip
// source has it, back to back with a short natural pause between pieces, at the player's volume;
// starts the device when a window is about to speak and lets it rest after a quiet spell.
// speaking() is true from speak() until the last sample has been heard; every change of it calls
// Options::wake. One background thread does the work.
class SpeechPlayer {
public:
    struct Options {
        std::shared_ptr<AudioSink> sink;
        // Every sample is multiplied by it as it is played; 1 plays them unchanged.
        double gain = 1.0;
        // The silence between two pieces of one text, about what the synthesizer leaves at "。".
        std::chrono::milliseconds sentencePause{300};
        // Silence after which the sink may let the sound device go: long enough that the turns of a
        // game answered at a normal pace keep it, short enough that a wait for a key is spent asleep.
        std::chrono::milliseconds quietBeforeRest{2000};
        // Called from any thread whenever speaking() changes, and when a text ends at once.
        std::function<void()> wake;
    };

    enum class Mode {
        Interrupt,  // cut off whatever sounds and speak this now
        Queue,      // speak this after what is sounding
    };

    // clips must outlive the player.
    SpeechPlayer(ClipSource& clips, Options options);
    ~SpeechPlayer();
    SpeechPlayer(const SpeechPlayer&) = delete;
    SpeechPlayer& operator=(const SpeechPlayer&) = delete;

    // Returns at once. No pieces (a text with nothing to say) only stops what is sounding.
    void speak(const std::vector<ClipRequest>& pieces, Mode mode);
    void stop();
    bool speaking() const { return m_speaking.load(); }
    // A window that speaks has opened: the sound device starts now (in the background) so that it
    // runs when the window's first words come.
    void getReady();
    // The clip source has a new clip: the piece waited for may be ready.
    void clipArrived();
    // The player's volume changed: every clip handed to the sink from now on is multiplied by gain.
    void setGain(double gain) { m_gain.store(gain); }

    AudioSink& sink() { return *m_options.sink; }

private:
    // What the thread hands the sink in one go: clips, and the pauses between them (nullptr).
    using Sounds = std::vector<std::shared_ptr<const Clip>>;

    void run();
    // With m_mutex held: takes every piece of the text that is ready, in order, with its pauses.
    Sounds takeReadyPieces(bool& pauseOwed);
    // Without m_mutex: clears the sink first when asked to, then appends the sounds taken for
    // `generation`, as long as no later speak() or stop() has dropped them.
    void handToSink(bool clearFirst, const Sounds& sounds, std::uint64_t generation);
    // With m_mutex held: drops the text being spoken; the sink is cleared next (clearSinkNow).
    void dropUtterance();
    // Without m_mutex: clears the sink now unless the thread is inside it, which then clears it
    // as soon as it is back.
    void clearSinkNow();
    void play(const std::vector<std::int16_t>& samples);
    void setSpeaking(bool speaking);
    void finishedAtOnce();
    void wakeTheGame() const;
    // With m_mutex held: something the thread must look at happened.
    void tellTheThread();

    ClipSource& m_clips;
    const Options m_options;
    const std::vector<std::int16_t> m_pause;
    std::vector<std::int16_t> m_scaled;  // the thread's buffer for a clip at a lower volume

    // Never held while the sink is called: the sink may wait for the sound server.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::uint64_t m_events = 0;  // counts what tellTheThread() told
    // The text being spoken, as clip keys; m_nextPiece is the first one not yet handed to the sink.
    std::vector<QString> m_utterance;
    std::size_t m_nextPiece = 0;
    bool m_sinkWanted = false;  // getReady() asked the thread to start the sink
    bool m_quit = false;
    std::atomic<bool> m_speaking{false};
    // Counts the texts dropped; sound taken for an earlier one is never appended after a clear.
    std::atomic<std::uint64_t> m_generation{0};
    std::atomic<bool> m_clearOwed{false};
    // Held around every append and clear, so that an append of a dropped text cannot land after
    // the clear that dropped it; speak() and stop() only ever try it.
    std::mutex m_sinkCall;
    // The player's volume as a factor on every sample.
    std::atomic<double> m_gain;
    std::thread m_thread;
};

} // namespace mogura
