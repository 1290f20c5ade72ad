/*
 * Defines the core layer's logging category, "onsei-mogura.core".
 */
#include "core/shared/CoreLog.h"

namespace mogura {

Q_LOGGING_CATEGORY(coreLog, "onsei-mogura.core")

} // namespace mogura
