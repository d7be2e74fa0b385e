#pragma once

#include <QString>

namespace lms {

// Watch time as the student reads it: seconds below a minute, whole minutes below an hour,
// then hours with one decimal ("1.5 ساعت").
QString formatWatchDuration(qint64 seconds);

} // namespace lms
