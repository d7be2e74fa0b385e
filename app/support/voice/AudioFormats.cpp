/*
 * Finds a clip's audio type from its leading bytes, or else from an extension, and maps types back
 * to extensions; it also formats durations. MP4 audio with m4a is the fallback in both directions,
 * so a lookup by extension or type has an answer for any input, and only the sniffing can come
 * back empty.
 */
#include "support/voice/AudioFormats.h"

#include <cmath>

namespace lms {

std::optional<QString> _sniffAudioMime(const QByteArray &bytes)
{
    // The checks below read no further than index 7, so this keeps the direct byte access in
    // range.
    if (bytes.size() < 12) {
        return std::nullopt;
    }
    const auto at = [&](qsizetype offset, const char *magic) {
        return bytes.mid(offset, qsizetype(qstrlen(magic))) == QByteArray(magic);
    };
    const auto byte = [&](qsizetype offset) { return static_cast<unsigned char>(bytes.at(offset)); };
    if (at(0, "RIFF")) {
        return QStringLiteral("audio/wav");
    }
    // An MP3 opens with an ID3 tag or straight with a frame, whose sync is eleven set bits: 0xFF,
    // then the top three bits of the next byte. 0xFB passes, since 0xFB & 0xE0 is 0xE0.
    if (at(0, "ID3") || (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0)) {
        return QStringLiteral("audio/mpeg");
    }
    // An MP4 box starts with its four-byte size, so the tag sits at offset 4.
    if (at(4, "ftyp")) {
        return QStringLiteral("audio/mp4");
    }
    if (at(0, "OggS")) {
        return QStringLiteral("audio/ogg");
    }
    if (byte(0) == 0x1A && byte(1) == 0x45 && byte(2) == 0xDF && byte(3) == 0xA3) {
        return QStringLiteral("audio/webm");
    }
    if (at(0, "caff")) {
        return QStringLiteral("audio/x-caf");
    }
    return std::nullopt;
}

QString _mimeFromExtension(const QString &extension)
{
    // Works on a copy, as `remove` edits in place; it drops every dot, not just a leading one.
    const QString ext = QString(extension).remove(QLatin1Char('.')).trimmed().toLower();
    if (ext == QLatin1String("mp3")) {
        return QStringLiteral("audio/mpeg");
    }
    if (ext == QLatin1String("wav")) {
        return QStringLiteral("audio/wav");
    }
    if (ext == QLatin1String("ogg") || ext == QLatin1String("oga")) {
        return QStringLiteral("audio/ogg");
    }
    if (ext == QLatin1String("aac")) {
        return QStringLiteral("audio/aac");
    }
    if (ext == QLatin1String("webm")) {
        return QStringLiteral("audio/webm");
    }
    if (ext == QLatin1String("caf")) {
        return QStringLiteral("audio/x-caf");
    }
    return QStringLiteral("audio/mp4");
}

QString _resolveAudioMime(const QByteArray &bytes, const QString &defaultExtension)
{
    return _sniffAudioMime(bytes).value_or(_mimeFromExtension(defaultExtension));
}

QString extensionFromAudioMime(const QString &mime)
{
    const QString type = mime.trimmed().toLower();
    // A substring is enough, so variants and parameters pass: "audio/x-wav" gives wav.
    const auto has = [&](const char *part) { return type.contains(QLatin1String(part)); };
    if (has("mpeg") || has("mp3")) {
        return QStringLiteral("mp3");
    }
    if (has("wav") || has("wave")) {
        return QStringLiteral("wav");
    }
    if (has("ogg") || has("opus")) {
        return QStringLiteral("ogg");
    }
    if (has("aac")) {
        return QStringLiteral("aac");
    }
    if (has("webm")) {
        return QStringLiteral("webm");
    }
    if (has("caf")) {
        return QStringLiteral("caf");
    }
    return QStringLiteral("m4a");
}

QString _fmtMs(qint64 milliseconds)
{
    // std::llround rounds halves away from zero: 59.5 s is shown as 1:00.
    const qint64 seconds = std::llround(static_cast<double>(milliseconds) / 1000.0);
    // The remainder takes the sign of the total, so it is made positive for display: -65000 ms is
    // -65 s, shown as "-1:05".
    const qint64 rest = seconds % 60;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(rest < 0 ? -rest : rest, 2, 10, QLatin1Char('0'));
}

} // namespace lms
