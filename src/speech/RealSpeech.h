#pragma once

// The game's real speech: both engines speak Japanese through Open JTalk and the sound device.
//
// At start-up:
//     Module1::SetSpeechEngineFactory(mogura::makeRealSpeechEngines(thePlayersPreferences));
//     mogura::prepareSpeech(fixedTextsInTheOrderTheGameNeedsThem);
// and show Module1::SpeechProblem() on the main screen when it is not empty.

#include "speech/OpenJTalk.h"
#include "speech/SpeechEngines.h"

#include <QStringList>

#include <memory>

namespace mogura {

class SpeechService;
struct SpeechPreferences;

// Engines over the program's one speech service (made at the first call, with the sound device,
// the Debian paths of Open JTalk, a disk cache under the user's cache directory and the player's
// preferences; the preferences of later calls are not looked at).
SpeechEngineFactory makeRealSpeechEngines(const SpeechPreferences& preferences);
// Synthesizes these texts in the background, in this order, in the voice the message engine
// speaks with, so that they sound at once when spoken.
void prepareSpeech(const QStringList& textsInOrder);

// Engines over a service of one's own (tests, benchmarks).
SpeechEngineFactory makeSpeechEngines(std::shared_ptr<SpeechService> service);
std::shared_ptr<SpeechService> sharedSpeechService(const SpeechPreferences& preferences);

// The voice engine's settings as Open JTalk parameters: pitch 80…150 shifts by -3…+4 half-tones
// around 110; speed 170…240 sets the synthesizer's rate to 0.9…1.6 around 180; a volume of
// 65535 is full volume.
VoiceSound voiceSoundFor(int pitch, int speed, int volumeLeft, int volumeRight);
// The message engine's one voice: the synthesizer's own.
VoiceSound messageVoice();

} // namespace mogura
