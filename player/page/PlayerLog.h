#pragma once

#include <QLoggingCategory>

namespace lms {

// The player's log: sessions, heartbeats, seeks and shutdown, under one category.
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

} // namespace lms
