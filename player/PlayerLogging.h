#pragma once

#include <QLoggingCategory>

namespace lms {

// The one logging category of the player (proxy, engine, video, page, its Qt Quick face):
// QT_LOGGING_RULES="lms_player.debug=true" turns on all of its messages.
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

} // namespace lms
