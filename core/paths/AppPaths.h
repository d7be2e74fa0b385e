#pragma once

#include <QString>

namespace lms::AppPaths {

// The user's home folder: HOME when set and not empty, else the platform's home location.
QString home();

// The platform's application-support folder for this program (bundle identifier inside
// the generic data location); caches and the legacy vault file live here.
QString applicationSupport();

} // namespace lms::AppPaths
