#pragma once

#include "text/JsonValues.h"

#include <QDateTime>
#include <QString>

namespace lms {

// A server playback session: the media the stream proxy reads by range, and its lifetime.
struct PlaybackSession {
    QString sessionToken;
    qint64 plaintextLength = 0;
    qint64 watermarkExtra = 0;
    QString mediaUrl;
    QDateTime expiresAt;
    bool isMpegTs = true;
    qint64 resumeSeconds = 0;

    // Throws JsonTypeError for missing texts and FormatError for a missing or unreadable expiry.
    static PlaybackSession fromJson(const Json &json);
};

} // namespace lms
