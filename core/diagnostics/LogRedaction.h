#pragma once

#include <QString>
#include <QtGlobal>

namespace lms::LogRedaction {

// The message with what could be a secret masked: in every address the user part, the values
// of its query, its fragment and the path segments that look like tokens (payment authorities,
// proxy and signed-link tokens); bearer tokens, signatures and secret JSON members elsewhere.
QString mask(const QString &message);

// Puts a message handler in front of the current one that masks every message, whoever logs it
// (Qt's own messages too, such as a browser that could not be started for an address). Returns
// the handler it passes messages on to.
QtMessageHandler install();

} // namespace lms::LogRedaction
