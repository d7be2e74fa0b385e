// The voice clips' format knowledge: the type from a clip's first bytes, from an extension, the
// extension for a type, and the durations the bars show.
#include "support/voice/AudioFormats.h"
#include "support/voice/VoiceClipPlayer.h"
#include "support/voice/VoiceRecorder.h"

#include <gtest/gtest.h>

#include <optional>

namespace lms {
namespace {

// Fills a short head with zero bytes up to `size`, so that a case tests the signature and not the
// length: the 12 bytes of "hello world!" gain 4 zeros. A head already longer than `size` is left
// whole, as the count to add is held at 0.
QByteArray padded(QByteArray head, qsizetype size = 16)
{
    head.append(QByteArray(std::max<qsizetype>(0, size - head.size()), '\0'));
    return head;
}

// One input with two expectations: `sniffed` is empty when no signature matches, and `resolved` is
// then the type the fallback gives.
struct SniffCase {
    const char *what;
    QByteArray bytes;
    std::optional<QString> sniffed;
    QString resolved;
};

TEST(AudioFormats, SniffsTheTypeFromTheFirstBytes)
{
    // Two pairs of rows mark the edges. A frame sync needs the top three bits of the second byte:
    // 0xFB has them, 0xC0 has only two. Eleven bytes are too few to be sniffed even with a RIFF
    // start, twelve are enough, so these two rows skip padded(). Arrays given with an explicit
    // length keep their zero bytes, where a plain literal is converted only up to the first one.
    const QList<SniffCase> cases = {
        {"RIFF", padded("RIFF\x24\x00\x00\x00WAVEfmt "), QStringLiteral("audio/wav"), QStringLiteral("audio/wav")},
        {"ID3 tag", padded("ID3\x04"), QStringLiteral("audio/mpeg"), QStringLiteral("audio/mpeg")},
        {"MPEG frame sync", padded("\xFF\xFB\x90\x00"), QStringLiteral("audio/mpeg"), QStringLiteral("audio/mpeg")},
        {"0xFF without the sync bits", padded("\xFF\xC0\x00\x00"), std::nullopt, QStringLiteral("audio/mp4")},
        {"ftyp box at byte 4", padded(QByteArray("\x00\x00\x00\x20", 4) + "ftypM4A "), QStringLiteral("audio/mp4"),
         QStringLiteral("audio/mp4")},
        {"ftyp at byte 0 is not a box", padded("ftypM4A "), std::nullopt, QStringLiteral("audio/mp4")},
        {"Ogg", padded("OggS\x00\x02"), QStringLiteral("audio/ogg"), QStringLiteral("audio/ogg")},
        {"Matroska/WebM", padded("\x1A\x45\xDF\xA3"), QStringLiteral("audio/webm"), QStringLiteral("audio/webm")},
        {"CAF", padded("caff\x00\x01"), QStringLiteral("audio/x-caf"), QStringLiteral("audio/x-caf")},
        {"unknown", padded("hello world!"), std::nullopt, QStringLiteral("audio/mp4")},
        {"RIFF but 11 bytes", QByteArray("RIFF\x00\x00\x00\x00WAV", 11), std::nullopt, QStringLiteral("audio/mp4")},
        {"exactly 12 bytes", QByteArray("RIFF\x00\x00\x00\x00WAVE", 12), QStringLiteral("audio/wav"),
         QStringLiteral("audio/wav")},
        {"empty", QByteArray(), std::nullopt, QStringLiteral("audio/mp4")},
        // The first matching row wins: a RIFF header whose bytes 4..7 read "ftyp" is still WAV.
        {"RIFF before ftyp", padded("RIFFftyp"), QStringLiteral("audio/wav"), QStringLiteral("audio/wav")},
    };
    for (const SniffCase &c : cases) {
        // Names the row in a failure message, since both expectations below run for every row.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(_sniffAudioMime(c.bytes), c.sniffed);
        EXPECT_EQ(_resolveAudioMime(c.bytes), c.resolved);
    }
    // Without a sniffed type the default extension decides.
    EXPECT_EQ(_resolveAudioMime(padded("unknown bytes"), QStringLiteral("mp3")), QStringLiteral("audio/mpeg"));
}

TEST(AudioFormats, MapsExtensionsAndTypesBothWays)
{
    // Case, surrounding spaces and leading dots do not count: " Wav " is read as wav and "..ogg"
    // as ogg. An extension without a row of its own, such as flac or the empty one, gives
    // audio/mp4.
    const QList<std::pair<const char *, const char *>> fromExtension = {
        {"mp3", "audio/mpeg"},  {"wav", "audio/wav"},   {"ogg", "audio/ogg"},   {"oga", "audio/ogg"},
        {"aac", "audio/aac"},   {"webm", "audio/webm"}, {"caf", "audio/x-caf"}, {"m4a", "audio/mp4"},
        {"mp4", "audio/mp4"},   {"flac", "audio/mp4"},  {"", "audio/mp4"},      {".MP3", "audio/mpeg"},
        {" Wav ", "audio/wav"}, {"..ogg", "audio/ogg"},
    };
    for (const auto &[extension, mime] : fromExtension) {
        EXPECT_EQ(_mimeFromExtension(QString::fromLatin1(extension)), QLatin1String(mime)) << extension;
    }

    // Not the exact reverse of the table above: several types share one extension, so oga becomes
    // audio/ogg and comes back as ogg. Unknown and empty types end at m4a, which matches the
    // audio/mp4 fallback of the other direction.
    const QList<std::pair<const char *, const char *>> toExtension = {
        {"audio/mpeg", "mp3"},
        {"audio/MP3", "mp3"},
        {"audio/wav", "wav"},
        {"audio/x-wav", "wav"},
        {"audio/wave", "wav"},
        {"audio/ogg", "ogg"},
        {"audio/opus", "ogg"},
        {"audio/aac", "aac"},
        {"audio/webm", "webm"},
        {"audio/x-caf", "caf"},
        {"audio/mp4", "m4a"},
        {"", "m4a"},
        {" Audio/OGG ", "ogg"},
        {"application/octet-stream", "m4a"},
        // The rows are tried in order: "mpeg" comes before "webm".
        {"audio/webm; codecs=mpeg", "mp3"},
    };
    for (const auto &[mime, extension] : toExtension) {
        EXPECT_EQ(extensionFromAudioMime(QString::fromLatin1(mime)), QLatin1String(extension)) << mime;
    }
}

TEST(AudioFormats, ShowsDurationsInMinutesAndSeconds)
{
    // Times are rounded to the nearest second before they are split into minutes: 499 ms is 0:00
    // and 500 ms is 0:01. With 59500 ms the rounding gives 60 seconds, hence 1:00 and not 0:60.
    // Minutes do not roll over into hours, so 3600000 ms reads 60:00.
    const QList<std::pair<qint64, const char *>> cases = {
        {0, "0:00"},     {499, "0:00"},   {500, "0:01"},     {4000, "0:04"},     {59499, "0:59"},
        {59500, "1:00"}, {65000, "1:05"}, {600000, "10:00"}, {3599000, "59:59"}, {3600000, "60:00"},
    };
    for (const auto &[ms, text] : cases) {
        EXPECT_EQ(_fmtMs(ms), QLatin1String(text)) << ms;
    }
}

TEST(AudioFormats, BarLabelAndAccessibleNameCarryTheDuration)
{
    // A negative duration means it is not known and leaves the number out, while 0 is a real
    // duration and is shown.
    EXPECT_EQ(VoiceClipPlayer::labelFor(-1), QStringLiteral("پیام صوتی"));
    EXPECT_EQ(VoiceClipPlayer::labelFor(65000), QStringLiteral("پیام صوتی · 1:05"));
    EXPECT_EQ(VoiceClipPlayer::labelFor(0), QStringLiteral("پیام صوتی · 0:00"));
    // 2500 ms rounds up to 0:03, and the description is trimmed before it follows the Persian
    // comma.
    EXPECT_EQ(VoiceClipPlayer::accessibleNameFor(2500, QStringLiteral("  توضیح تمرین ")),
              QStringLiteral("پخش پیام صوتی · 0:03، توضیح تمرین"));
    // A description of spaces alone counts as none, so no comma is left hanging at the end.
    EXPECT_EQ(VoiceClipPlayer::accessibleNameFor(-1, QStringLiteral("   ")), QStringLiteral("پخش پیام صوتی"));
}

TEST(AudioFormats, ReportedRecordingDurationIsClamped)
{
    // The reported range is 1 to 600000 ms, ten minutes, with both ends included. Zero and
    // negative times become 1, so a recording is never reported as empty; 600001 and the twenty
    // minutes of the last row both come down to 600000.
    const QList<std::pair<qint64, int>> cases = {
        {-5, 1}, {0, 1}, {1, 1}, {3000, 3000}, {600000, 600000}, {600001, 600000}, {20 * 60 * 1000, 600000},
    };
    for (const auto &[ms, reported] : cases) {
        EXPECT_EQ(VoiceRecorder::clampDuration(ms), reported) << ms;
    }
}

} // namespace
} // namespace lms
