#pragma once

#include "speech/SpeechEngines.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace mogura::testing {

class VirtualPlatform;

// Both speech engines on virtual time: every call is recorded, and each utterance sounds for a
// scripted duration, ending at a virtual time that wakes the pump.
class FakeSpeech {
public:
    struct Utterance {
        double startTime;
        int engine;  // 0 or 1
        int voice;   // -1 for engine 1, which takes no voice
        QString text;
    };

    explicit FakeSpeech(VirtualPlatform& platform);

    // Engines for a speech façade (it creates each at its first call).
    SpeechEngineFactory factory();

    // How long a text sounds; by default 1.5 s, and nothing for an empty text.
    void setDuration(std::function<double(const QString&)> duration) { m_duration = std::move(duration); }
    // How much longer speech lasts than at the normal speed, as the player's speed makes it (the
    // factory reports it); 1 by default, and the inverse of the speed given to setPreferences. The
    // scripted durations are not changed by it.
    void setTimeScale(double timeScale) { m_timeScale = timeScale; }

    // Adds a listener called as each utterance starts (a scripted player listens here); returns a
    // handle for removeListener().
    int onSpeak(std::function<void(const Utterance&)> listener)
    {
        m_listeners.emplace(++m_lastListener, std::move(listener));
        return m_lastListener;
    }
    void removeListener(int handle) { m_listeners.erase(handle); }
    double duration(const QString& text) const { return m_duration(text); }

    // Every call that reached an engine, e.g. "SAPI_SetPitch(1,80)", "SoundMessage(まる,2)".
    const QStringList& calls() const { return m_calls; }
    const std::vector<Utterance>& utterances() const { return m_utterances; }
    QStringList spokenTexts() const;
    int enginesCreated(int engine) const { return m_created[engine]; }
    bool speaking() const;
    void clear();

    // Used by the engine fakes.
    void record(QString call) { m_calls.append(std::move(call)); }
    // A queued text starts when the one sounding ends; any other interrupts it.
    void speak(int engine, int voice, const char* cp932Text, bool queued = false);
    void stop();

private:
    VirtualPlatform& m_platform;
    std::function<double(const QString&)> m_duration;
    std::map<int, std::function<void(const Utterance&)>> m_listeners;
    int m_lastListener = 0;
    QStringList m_calls;
    std::vector<Utterance> m_utterances;
    double m_endTime = 0;
    double m_timeScale = 1.0;
    int m_created[2] = {0, 0};
};

} // namespace mogura::testing
