#pragma once

// The settings that the command line and the settings file both give, each with its name (the
// option's long name and the file's key), how --help describes it, and how a value given for it is
// checked and stored.

#include "core/settings/MessageLanguage.h"
#include "core/settings/PlayerSettings.h"

#include <functional>
#include <optional>
#include <vector>

namespace mogura {

// A value checked and stored, or what is wrong with it (a sentence in the player's language).
using Store = std::function<std::optional<QString>(const QString& value, PlayerSettings& settings, Language language)>;

struct SettingValue {
    const char* name;  // the option's long name and the settings file's key
    LocalText valueName;
    LocalText description;
    Store store;
};

// Every such setting, in the order --help lists them.
const std::vector<SettingValue>& settingValues();

} // namespace mogura
