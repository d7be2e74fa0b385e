#include "Routes.h"

namespace lms::dev {

void registerPurchaseRoutes(Router &, ServerContext &) {}

} // namespace lms::dev
namespace lms::dev { void settleDueReviews(ServerContext &) {} }
