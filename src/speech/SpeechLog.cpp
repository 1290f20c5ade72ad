/*
 * Defines the speech logging category that SpeechLog.h declares.
 */
#include "speech/SpeechLog.h"

namespace mogura {

Q_LOGGING_CATEGORY(speechLog, "onsei-mogura.speech")

} // namespace mogura
