#pragma once

// The game's real speech: both engines speak Japanese through Open JTalk and the sound device.
//
// At start-up the program makes one SpeechService (makeSpeechService), gives the speech façade
// engines over it (makeSpeechEngines) and has it prepare the fixed texts in the order the game
// needs them (service.prepare(texts, messageVoice())).

#include "speech/OpenJTalk.h"
#include "speech/SpeechEngines.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace mogura {

class SpeechService;
struct SpeechPreferences;

// The program's speech service: the sound device, the Debian paths of Open JTalk, a disk cache
// under the user's cache directory and the player's preferences. wake is called whenever the speech
// status changes.
std::shared_ptr<SpeechService> makeSpeechService(const SpeechPreferences& preferences, std::function<void()> wake);
// Both engines over one service.
SpeechEngineFactory makeSpeechEngines(std::shared_ptr<SpeechService> service);

// The voice engine's settings as Open JTalk parameters: pitch 80…150 shifts by -3…+4 half-tones
// around 110; speed 170…240 sets the synthesizer's rate to 0.9…1.6 around 180; a volume of
// 65535 is full volume.
VoiceSound voiceSoundFor(int pitch, int speed, int volumeLeft, int volumeRight);
// The message engine's one voice: the synthesizer's own.
VoiceSound messageVoice();

} // namespace mogura
