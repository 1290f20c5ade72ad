#pragma once

// The player's own settings: how fast and how loud the game speaks, with which voice, whether it
// waits for a screen reader when a window opens, where the high scores are kept, and whether the
// record of play is kept. They are read from the settings file and from the command line
// (CommandLine.h); a value on the command line holds for that run, and --save writes the values given
// as the new defaults; saveSetting (SettingsFile.h) writes one setting changed while the game runs.
// Nothing else ever writes the file.

#include "core/game/Syllables.h"

#include <QString>

namespace mogura {

// Whether a window that opens waits for the screen reader to have announced it before speaking.
enum class LeadIn {
    Auto,  // only while a screen reader runs
    On,    // always
    Off,   // never
};

struct PlayerSettings {
    static constexpr double kSlowest = 0.5;
    static constexpr double kFastest = 2.0;
    // Orca with its default voice reads the main window's title for about 3 s after it is shown (at
    // a brisk rate, 1.2 to 2.2 s): the game's first words wait until it is done.
    static constexpr double kDefaultLeadInSeconds = 3.5;
    static constexpr double kLongestLeadInSeconds = 5.0;

    double speed = 1.0;    // factor on every phrase's speaking rate
    int volume = 100;      // percent, a gain at playback
    QString voice;         // an HTS voice file; empty for the synthesizer's own voice
    LeadIn leadIn = LeadIn::Auto;
    double leadInSeconds = kDefaultLeadInSeconds;
    QString scores;        // the high-score file; empty for the usual location rule
    bool statistics = true;  // each game's turns go into the record of play
    SpellingStyle spelling = SpellingStyle::Hepburn;  // the romaji spelling taught and said

    // The lead-in before a window's first utterance, given whether a screen reader runs now.
    double leadInFor(bool screenReaderRunning) const;
    // How much longer (less than one: shorter) speech lasts than at the normal speed: the waits that
    // exist to let speech finish are multiplied by it.
    double speechTimeScale() const { return 1.0 / speed; }

    bool operator==(const PlayerSettings&) const = default;
};

// A spelling style as the settings file and the command line write it: "hepburn" or "kunrei".
inline QString spellingName(SpellingStyle style)
{
    return style == SpellingStyle::Kunrei ? QStringLiteral("kunrei") : QStringLiteral("hepburn");
}

// The settings the player can change while the game runs, in the order the settings screen offers
// them.
enum class ChangeableSetting { Speed, Volume, Voice, LeadIn, LeadInSeconds, Recording, Spelling };

} // namespace mogura
