#pragma once

#include "AppExport.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace lms {

// The audio type of a clip from its first bytes; none for fewer than 12 bytes or an unknown start.
LMS_APP_EXPORT std::optional<QString> _sniffAudioMime(const QByteArray &bytes);

// The audio type of a file extension ("m4a", ".MP3 "); anything unknown is taken for MP4 audio.
LMS_APP_EXPORT QString _mimeFromExtension(const QString &extension);

// The sniffed type, else the type of the default extension (voice clips are m4a unless they say
// otherwise).
LMS_APP_EXPORT QString _resolveAudioMime(const QByteArray &bytes,
                                         const QString &defaultExtension = QStringLiteral("m4a"));

// The file extension for an audio type; "m4a" for anything unknown.
LMS_APP_EXPORT QString extensionFromAudioMime(const QString &mime);

// Milliseconds as minutes and seconds ("1:05"), rounded to the nearest second.
LMS_APP_EXPORT QString _fmtMs(qint64 milliseconds);

} // namespace lms
