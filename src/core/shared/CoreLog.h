#pragma once

// The game's diagnostics from this layer, in English, through Qt's logging:
// QT_LOGGING_RULES="onsei-mogura.core=false" silences them.

#include <QLoggingCategory>

namespace mogura {

Q_DECLARE_LOGGING_CATEGORY(coreLog)

} // namespace mogura
