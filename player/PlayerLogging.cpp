#include "PlayerLogging.h"

namespace lms {

Q_LOGGING_CATEGORY(lcPlayer, "lms_player")

} // namespace lms
