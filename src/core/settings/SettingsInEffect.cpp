/*
 * Connects the live settings' changed signal to a handler that passes each changed setting on to
 * whatever uses it in this run: the speech, the screen reader lead-in or the record keeper.
 */
#include "core/settings/SettingsInEffect.h"

#include "core/record/RecordKeeper.h"
#include "core/settings/LiveSettings.h"
#include "core/settings/ScreenReaderLeadIn.h"
#include "speech/Speech.h"

#include <utility>

namespace mogura {

void putSettingsIntoEffect(LiveSettings& settings, Speech& speech, ScreenReaderLeadIn* leadIn, RecordKeeper& records,
                           std::function<void()> speechRemade)
{
    // The handler keeps references, and settings is also the connection's context, so the
    // connection lasts as long as settings does.
    const auto follow = [&settings, &speech, leadIn, &records,
                         speechRemade = std::move(speechRemade)](ChangeableSetting changed) {
        const PlayerSettings& now = settings.settings();
        switch (changed) {
        case ChangeableSetting::Speed:
        case ChangeableSetting::Voice:
            // setPreferences always takes all three values, read from the current settings,
            // whichever one changed.
            speech.setPreferences(now.speed, now.volume, now.voice);
            if (speechRemade)
                speechRemade();
            break;
        case ChangeableSetting::Volume:
            speech.setPreferences(now.speed, now.volume, now.voice);
            break;
        case ChangeableSetting::LeadIn:
        case ChangeableSetting::LeadInSeconds:
            if (leadIn)
                leadIn->follow(now);
            break;
        case ChangeableSetting::Recording:
            records.setRecording(now.statistics);
            break;
        case ChangeableSetting::Spelling:
            break;  // each game of the romaji set takes the spelling as it starts
        }
    };
    QObject::connect(&settings, &LiveSettings::changed, &settings, follow);
}

} // namespace mogura
