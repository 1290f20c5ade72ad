#pragma once

#include <QLoggingCategory>

namespace mogura {

// What the platform layer tells the one who runs the game (what the desktop said of a screen
// reader): QT_LOGGING_RULES="onsei-mogura.platform.info=false" silences it.
Q_DECLARE_LOGGING_CATEGORY(platformLog)

} // namespace mogura
