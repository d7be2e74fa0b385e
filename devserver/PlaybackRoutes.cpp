#include "Routes.h"

namespace lms::dev {

void registerPlaybackRoutes(Router &, ServerContext &) {}

} // namespace lms::dev
