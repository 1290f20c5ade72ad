#pragma once

// The shared module: the speech façade and the state that more than one screen uses. Every screen
// reaches speech only through these procedures.

#include "speech/SpeechEngines.h"

#include <QString>
#include <QtGui/qwindowdefs.h>

#include <cstdint>
#include <functional>

namespace mogura::Module1 {

// --- Shared state --------------------------------------------------------------------------------

inline constexpr std::int16_t KanaMode = 1;
inline constexpr std::int16_t AlphabetMode = 2;

extern std::int16_t SpeechEngine;   // 0 = engine 0 (voices), anything else = engine 1 (messages)
extern std::int16_t InputMode;      // KanaMode or AlphabetMode
extern std::int16_t ScoresCurrent;  // 1 = the main screen's table captions are the newest copy
extern std::int32_t CorrectPoints;
extern std::int32_t Deduction;
extern std::int32_t Score;
extern std::int16_t TurnNo;

// Clock values of the current wait. Kept in double precision: the clock runs on past midnight.
extern double WaitStart;
extern double Deadline;
extern double SpeechEndTime;

// Puts every shared variable back to its value at program start.
void ResetSharedState();

// --- Speech façade -------------------------------------------------------------------------------

void OpenSpeech(WId window);
void SetVoiceVolume(int voice, int left, int right);
void SetVoicePitch(int voice, int pitch);
void SetVoiceSpeed(int voice, int speed);
// Volume 65535/65535, then pitch, then speed.
void ApplyVoice(int voice, int pitch, int speed);
void StopSpeech();
void CloseSpeech();
// Returns at once; the text is converted to code page 932 for the engine.
void Speak(int voice, const QString& text);
// 1 while speech is running; anything else once it has finished.
int SpeechStatus();

// Installs how the engines are made; each engine is created at its first call. Drops engines made
// by an earlier factory.
void SetSpeechEngineFactory(SpeechEngineFactory factory);
// Why speech cannot work, for the player; empty when it can.
QString SpeechProblem();
// How much longer speech lasts than at the normal speed: the waits that let speech finish are
// multiplied by it, fixed pauses are not.
double SpeechTimeScale();

// --- Clock and paced waits -----------------------------------------------------------------------

// Seconds since local midnight; keeps counting past midnight.
double Clock();
// Processes pending events; sleeps until the next event, the current Deadline or a speech change.
void PumpEvents();
// The same, sleeping at most until the given clock value.
void PumpEventsUntil(double wakeAt);
// Nearest 32-bit integer, halves to even (100.5 -> 100, 101.5 -> 102).
std::int32_t NearestLong(double x);
// The timed pause of n seconds: pumps events until Clock() has passed WaitStart + n, or until
// interrupted() says the screen that waits has gone.
void WaitUntilDeadline(double seconds, const std::function<bool()>& interrupted = {});

} // namespace mogura::Module1
