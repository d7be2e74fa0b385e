#pragma once

#include "Router.h"
#include "ServerContext.h"

// Each route group registers its paths on the router; the handlers share the context.
namespace lms::dev {

void registerAuthRoutes(Router &router, ServerContext &context);
void registerLearningRoutes(Router &router, ServerContext &context);
void registerPlaybackRoutes(Router &router, ServerContext &context);
void registerPurchaseRoutes(Router &router, ServerContext &context);
void registerSupportRoutes(Router &router, ServerContext &context);
void registerFileRoutes(Router &router, ServerContext &context);

// Approves bank transfers whose review delay has passed.
void settleDueReviews(ServerContext &context);

} // namespace lms::dev

namespace lms::dev {

// The signed-in account as the client reads it.
Json userJson(const QString &origin, const Row &user);
Row userRow(Database &db, qint64 userId);
// Iranian national ID: ten digits, not all equal, with the mod-11 check digit.
bool isValidNationalId(const QString &text);

} // namespace lms::dev
