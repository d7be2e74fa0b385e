#include "Routes.h"

namespace lms::dev {

void registerSupportRoutes(Router &, ServerContext &) {}

} // namespace lms::dev
