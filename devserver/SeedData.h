#pragma once

#include "ServerContext.h"

namespace lms::dev {

// The demonstration student, whose phone signs in straight away with the SMS code.
inline constexpr const char *kDemoPhone = "09120000000";

// Fills an empty database with courses, the demo student's history and the generated files.
void seedDatabase(ServerContext &context);

} // namespace lms::dev
