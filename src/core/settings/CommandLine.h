#pragma once

// The command line: the player's settings for this run, --save, --help and --version.

#include "core/settings/MessageLanguage.h"
#include "core/settings/PlayerSettings.h"
#include "core/settings/SettingsFile.h"

#include <QString>
#include <QStringList>

namespace mogura {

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

// "onsei-mogura 1.0.0".
QString versionText();

} // namespace mogura
