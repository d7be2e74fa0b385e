#pragma once

#include <QLoggingCategory>
#include <QString>

namespace lms {

// The one logging category of the player (proxy, engine, video, page, its Qt Quick face):
// QT_LOGGING_RULES="lms_player.debug=true" turns on all of its messages.
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

// A flag as the player's log lines spell it.
inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace lms
