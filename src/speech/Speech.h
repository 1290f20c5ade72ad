#pragma once

#include "speech/SpeechEngines.h"

#include <QString>

namespace mogura {

// The game's one way to speak: a façade over the two speech engines. The engine selector says which
// of them speaks; the voice settings reach engine 0 only, since engine 1 has a single voice. Texts
// are handed to the engines in code page 932.
class Speech {
public:
    enum class Engine {
        Voices,    // engine 0: two voices with their own volume, pitch and speed
        Messages,  // engine 1: messages in its default voice
    };

    // Each engine is created at its first call, as a library loaded by name would be.
    explicit Speech(SpeechEngineFactory factory = {});
    ~Speech();
    Speech(const Speech&) = delete;
    Speech& operator=(const Speech&) = delete;

    void selectEngine(Engine engine) { m_engine = engine; }
    Engine engine() const { return m_engine; }

    void open(WindowHandle window);
    void setVoiceVolume(int voice, int left, int right);
    void setVoicePitch(int voice, int pitch);
    void setVoiceSpeed(int voice, int speed);
    // Full volume on both sides, then pitch, then speed.
    void applyVoice(int voice, int pitch, int speed);
    // Stops engine 0; with engine 1 in use it does nothing, so that a key never cuts a prompt or a
    // mark short (kept on purpose: docs/kept-on-purpose.md).
    void stop();
    // Ends at once whatever the engine in use is saying, queued sound included: for a screen that is
    // left or covered by another window, whose voice must not run on over the next window.
    void silence();
    void close();
    // Returns at once. A text that cannot be converted to code page 932 is told in the speech log and
    // only stops what sounds, so the waits for the end of speech end as they would after it.
    void speak(int voice, const QString& text);
    // The same, but engine 1 speaks the text after what is sounding, cutting neither off. Engine 0
    // has no queue: there the text interrupts, as with speak().
    void speakAfter(int voice, const QString& text);
    // True from speak() until the text has been heard to its end.
    bool speaking();

    // Why speech cannot work, for the player; empty when it can.
    QString problem() const;
    // How much longer speech lasts than at the normal speed (the player's choice): the waits that let
    // speech finish are multiplied by it, fixed pauses are not.
    double timeScale() const;
    // The player changed the speed, volume or voice: every text from the next one on sounds so.
    void setPreferences(double speed, int volumePercent, const QString& voice);

private:
    VoiceEngine* voiceEngine();
    MessageEngine* messageEngine();
    template <typename Call>
    void callVoiceEngine(Call&& call);
    void speakWith(int voice, const QString& text, int messageMode);

    SpeechEngineFactory m_factory;
    std::unique_ptr<VoiceEngine> m_voiceEngine;
    std::unique_ptr<MessageEngine> m_messageEngine;
    Engine m_engine = Engine::Voices;
};

} // namespace mogura
