#pragma once

#include "ServerContext.h"

namespace lms::dev {

// The demonstration student, whose phone signs in straight away with the SMS code.
inline constexpr const char *kDemoPhone = "09120000000";

// Fills an empty database with courses, the demo student's history and the generated files.
void seedDatabase(ServerContext &context);

// Tests of the reminders only: the demo student's meeting of course 1 starts 10 minutes from
// now, the second instalment of course 2 falls due in 2 days, and course 3 is bought on three
// instalments whose second one fell due a day ago.
void seedReminderFixtures(ServerContext &context);

} // namespace lms::dev
