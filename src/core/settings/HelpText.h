#pragma once

#include "core/settings/MessageLanguage.h"

#include <QString>

namespace mogura {

// The text of --help, with the settings file's place in it, wrapped for a terminal of 79 columns.
QString helpText(Language language, const QString& settingsFile);

} // namespace mogura
