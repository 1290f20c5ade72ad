/*
 * Defines the logging category that platform messages go to.
 */
#include "platform/PlatformLog.h"

namespace mogura {

Q_LOGGING_CATEGORY(platformLog, "onsei-mogura.platform")

} // namespace mogura
