#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace mogura {

// The native handle of the window that speaks (an X11 window id); the engines may ignore it.
using WindowHandle = quintptr;

// Engine 0: a speech library with its own voices. Texts are NUL-terminated code page 932.
// The return values are the library's own; the game uses only SAPI_GetNotifyStatus (1 = speaking).
class VoiceEngine {
public:
    virtual ~VoiceEngine() = default;
    virtual int SAPI_Open(WindowHandle window) = 0;
    virtual int SAPI_Close() = 0;
    virtual int SAPI_Stop() = 0;
    virtual int SAPI_Speech(int voice, const char* cp932Text) = 0;
    virtual int SAPI_SetVolume(int voice, int left, int right) = 0;
    virtual int SAPI_SetPitch(int voice, int pitch) = 0;
    virtual int SAPI_SetSpeed(int voice, int speed) = 0;
    virtual int SAPI_GetNotifyStatus() = 0;
};

// Engine 1: a library that speaks messages with its default voice. SoundStatus() is non-zero while
// it is speaking.
class MessageEngine {
public:
    virtual ~MessageEngine() = default;
    virtual int SoundMessage(const char* cp932Text, int mode) = 0;
    virtual int SoundStatus() = 0;
    // Ends at once what is sounding and what is queued behind it.
    virtual void silence() = 0;
};

// How the speech façade creates each engine at its first call.
struct SpeechEngineFactory {
    std::function<std::unique_ptr<VoiceEngine>()> makeVoiceEngine;
    std::function<std::unique_ptr<MessageEngine>()> makeMessageEngine;
    // A sentence for the player when speech cannot work (for instance a missing package); empty when
    // all is well.
    std::function<QString()> problem;
    // How much longer speech lasts than at the normal speed (the player's choice); 1 when not given.
    std::function<double()> timeScale;
    // The player's speed, volume (percent) and voice file (empty: the synthesizer's own), changed
    // while the game runs: they hold from the next text on.
    std::function<void(double speed, int volumePercent, const QString& voice)> setPreferences;
};

} // namespace mogura
