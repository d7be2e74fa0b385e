/*
 * Decodes a playback session and refuses it when the token, the media address or the expiry is
 * missing.
 */
#include "records/PlaybackSession.h"

#include "errors/Errors.h"
#include "records/JsonFields.h"
#include "text/IsoDateTime.h"

namespace lms {

PlaybackSession PlaybackSession::fromJson(const Json &json)
{
    const JsonFields f(json, "PlaybackSession");
    PlaybackSession s;
    s.sessionToken = f.requiredText("session_token");
    s.plaintextLength = f.integer("plaintext_length");
    s.watermarkExtra = f.integer("watermark_extra");
    s.mediaUrl = f.requiredText("media_url");
    const QString expires = f.anyAsText("expires_at").value_or(QString());
    s.expiresAt = parseIsoDateTime(expires);
    // A missing expiry gets here as an empty text and fails like an unreadable one, so a returned
    // session has a valid expiresAt.
    if (!s.expiresAt.isValid()) {
        throw FormatError(QStringLiteral("Invalid date format: ") + expires);
    }
    s.isMpegTs = f.boolean("is_mpeg_ts", true);
    s.resumeSeconds = f.integer("resume_seconds");
    return s;
}

} // namespace lms
