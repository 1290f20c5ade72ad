#pragma once

// The settings file: ~/.config/onsei-mogura/onsei-mogura.conf (or the same under $XDG_CONFIG_HOME),
// INI keys named as the command line's options. Read at start for what the command line leaves open;
// written only for --save and for one setting changed while the game runs.

#include "core/settings/MessageLanguage.h"
#include "core/settings/PlayerSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace mogura {

QString defaultSettingsFile();

// Stores the file's values into settings, except those of the settings named in `givenNames` (the
// command line's, which hold for the run). A bad value falls back to its default and an unknown key
// is left aside; each is returned as a problem for the player. A missing file is an empty one.
QStringList readSettingsFile(const QString& settingsFile, const QStringList& givenNames, PlayerSettings& settings,
                             Language language);

// Sets these keys in the file as it is on disk now; the others stay as they are there. An empty
// value removes its key. Makes the file's folder when missing.
bool writeSettingsFile(const QString& settingsFile, const QList<std::pair<QString, QString>>& values);
// The player's message when the settings could not be saved.
QString settingsNotSavedMessage(const QString& settingsFile, Language language);

// Writes one setting's value into settingsFile (made with its folder when missing), leaving every
// other key as the file holds it now: a value edited by hand meanwhile is kept. The file is replaced
// whole or not at all. Returns what went wrong, for the player, or nullopt when it was saved.
std::optional<QString> saveSetting(const QString& settingsFile, const PlayerSettings& settings,
                                   ChangeableSetting setting, Language language = messageLanguage());

} // namespace mogura
