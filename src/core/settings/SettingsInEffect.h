#pragma once

#include <functional>

namespace mogura {

class LiveSettings;
class RecordKeeper;
class ScreenReaderLeadIn;
class Speech;

// Makes every change of the live settings take effect in this run: the speech's speed, volume and
// voice from the next text, the lead-in from the next window, the recording from the next game.
// speechRemade is called after a change of speed or voice, whose speech must be made again (the fixed
// texts prepared anew). leadIn may be null. Everything given must outlive settings.
void putSettingsIntoEffect(LiveSettings& settings, Speech& speech, ScreenReaderLeadIn* leadIn, RecordKeeper& records,
                           std::function<void()> speechRemade);

} // namespace mogura
