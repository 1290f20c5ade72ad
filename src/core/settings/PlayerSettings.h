#pragma once

// The player's own settings: how fast and how loud the game speaks, with which voice, whether it
// waits for a screen reader when a window opens, where the high scores are kept, and whether the
// record of play is kept. They are read
// from the settings file and from the command line; a value on the command line holds for that run,
// and --save writes the values given as the new defaults; saveSetting writes one setting changed
// while the game runs. Nothing else ever writes the file.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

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
    // Orca (at a brisk rate, with eSpeak NG) was heard to finish announcing a window 1.2 to 2.2 s
    // after it was shown.
    static constexpr double kDefaultLeadInSeconds = 2.5;
    static constexpr double kLongestLeadInSeconds = 5.0;

    double speed = 1.0;    // factor on every phrase's speaking rate
    int volume = 100;      // percent, a gain at playback
    QString voice;         // an HTS voice file; empty for the synthesizer's own voice
    LeadIn leadIn = LeadIn::Auto;
    double leadInSeconds = kDefaultLeadInSeconds;
    QString scores;        // the high-score file; empty for the usual location rule
    bool statistics = true;  // each game's turns go into the record of play

    // The lead-in before a window's first utterance, given whether a screen reader runs now.
    double leadInFor(bool screenReaderRunning) const;
    // How much longer (less than one: shorter) speech lasts than at the normal speed: the waits that
    // exist to let speech finish are multiplied by it.
    double speechTimeScale() const { return 1.0 / speed; }

    bool operator==(const PlayerSettings&) const = default;
};

enum class Language { Japanese, English };

// The language of the player's messages: Japanese when the locale chosen for messages (LC_ALL,
// LC_MESSAGES, LANG, in that order, and LANGUAGE as gettext reads it) is a Japanese one.
Language messageLanguage(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// ~/.config/onsei-mogura/onsei-mogura.conf, or the same under $XDG_CONFIG_HOME.
QString defaultSettingsFile();

// What the command line asks for.
struct StartRequest {
    enum class Outcome {
        Play,      // start the game with `settings`
        ShowText,  // --help or --version: print `text` on stdout, exit with status 0
        Refuse,    // a bad command line: print `text` on stderr, exit with status 2, open no window
    };
    Outcome outcome = Outcome::Play;
    PlayerSettings settings;
    QString text;
    // For the player while playing (stderr and the main screen's status line): bad values written
    // by hand in the settings file, which fall back to their defaults, and a --save that failed.
    QStringList problems;

    int exitStatus() const { return outcome == Outcome::Refuse ? 2 : 0; }
};

// arguments: the whole command line, the program's name first. Reads settingsFile (a missing file
// is an empty one) and writes it only for --save. Creates the --scores file's missing folders.
StartRequest readPlayerSettings(const QStringList& arguments, const QString& settingsFile = defaultSettingsFile(),
                                Language language = messageLanguage());

// The settings the player can change while the game runs, in the order the settings screen offers
// them.
enum class ChangeableSetting { Speed, Volume, Voice, LeadIn, LeadInSeconds, Recording };

// Writes one setting's value into settingsFile (made with its folder when missing), leaving every
// other key as the file holds it now: a value edited by hand meanwhile is kept. The file is replaced
// whole or not at all. Returns what went wrong, for the player, or nullopt when it was saved.
std::optional<QString> saveSetting(const QString& settingsFile, const PlayerSettings& settings,
                                   ChangeableSetting setting, Language language = messageLanguage());

// "onsei-mogura 1.0.0".
QString versionText();
// The text of --help, with the settings file's place in it.
QString helpText(Language language, const QString& settingsFile);

} // namespace mogura
