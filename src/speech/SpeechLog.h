#pragma once

#include <QLoggingCategory>

namespace mogura {

// What the speech tells the one who runs the game (a missing package, a damaged clip, a silent sound
// device): QT_LOGGING_RULES="onsei-mogura.speech.warning=false" silences it.
Q_DECLARE_LOGGING_CATEGORY(speechLog)

} // namespace mogura
