// Voice clips played through a real PulseAudio server: the staff clip of the embedded server's
// seeded ticket, and clips whose first bytes decide the file they are written to.
#include "AudioServer.h"
#include "ClientAgainstServer.h"
#include "SpinWait.h"
#include "async/BlockingWait.h"
#include "repository/LmsRepository.h"
#include "support/voice/VoiceClipPlayer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace lms::test {
namespace {

using namespace std::chrono_literals;

const QString kCannotPlay = QStringLiteral("پخش ممکن نشد");

class VoiceClipPlayerTest : public ClientAgainstServer {
protected:
    static void SetUpTestSuite() { s_audioFailure = AudioServer::ensureRunning(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_audioFailure.isEmpty()) << s_audioFailure.toStdString();
        ClientAgainstServer::SetUp();
        signIn();
    }

    // The seeded ticket's staff voice message, as the conversation finds it.
    QString staffClipPath()
    {
        LmsRepository &repository = container->repository();
        for (const SupportTicket &listed : blockingWait(repository.studentTickets())) {
            for (const SupportMessage &message : blockingWait(repository.studentTicket(listed.id)).messages) {
                if (message.hasVoice && message.isStaff) {
                    return LmsRepository::ticketVoiceStreamPath(listed.id, message.id);
                }
            }
        }
        return {};
    }

    // Plays until the position has moved on by a second.
    static void expectPlaysOn(VoiceClipPlayer &player)
    {
        ASSERT_TRUE(spinUntil([&] { return player.playing() || !player.errorText().isEmpty(); }, 20s));
        ASSERT_TRUE(player.errorText().isEmpty()) << player.errorText().toStdString();
        const qint64 from = player.positionMs();
        EXPECT_TRUE(spinUntil([&] { return player.positionMs() >= from + 1000; }, 10s))
            << "position stayed at " << player.positionMs();
    }

    static QString s_audioFailure;
};
QString VoiceClipPlayerTest::s_audioFailure;

TEST_F(VoiceClipPlayerTest, StaffClipDownloadsOncePlaysAndPauses)
{
    const QString path = staffClipPath();
    ASSERT_FALSE(path.isEmpty());
    LmsRepository &repository = container->repository();
    int downloads = 0;
    VoiceClipPlayer player([&repository, path, &downloads] {
        ++downloads;
        return repository.downloadAuthBytes(path);
    });
    EXPECT_FALSE(player.loaded());

    player.toggle();
    EXPECT_TRUE(player.loading());
    expectPlaysOn(player);
    EXPECT_TRUE(player.loaded());
    EXPECT_FALSE(player.loading());
    // The server's clip is WAV: it is written under a .wav name in the temporary folder.
    const QFileInfo file(player.filePath());
    EXPECT_EQ(file.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(file.fileName().startsWith(QLatin1String("voice_"))) << file.fileName().toStdString();
    EXPECT_EQ(file.suffix(), QStringLiteral("wav"));

    player.toggle();
    ASSERT_TRUE(spinUntil([&] { return !player.playing(); }, 5s));
    const qint64 pausedAt = player.positionMs();
    spinFor(300ms);
    EXPECT_EQ(player.positionMs(), pausedAt);

    // Playing again goes on from where it stopped, without another download.
    player.toggle();
    ASSERT_TRUE(spinUntil([&] { return player.playing(); }, 5s));
    EXPECT_GE(player.positionMs(), pausedAt);
    EXPECT_EQ(downloads, 1);
}

TEST_F(VoiceClipPlayerTest, FailedDownloadShowsTheSentenceAndTheNextPressTriesAgain)
{
    const QString good = staffClipPath();
    ASSERT_FALSE(good.isEmpty());
    LmsRepository &repository = container->repository();
    int downloads = 0;
    // The first attempt asks for a message that does not exist; the server answers 404.
    VoiceClipPlayer player([&repository, good, &downloads] {
        ++downloads;
        return repository.downloadAuthBytes(downloads == 1 ? LmsRepository::ticketVoiceStreamPath(1, 999999) : good);
    });

    player.toggle();
    ASSERT_TRUE(spinUntil([&] { return !player.loading(); }, 20s));
    EXPECT_EQ(player.errorText(), kCannotPlay);
    EXPECT_FALSE(player.loaded());
    EXPECT_FALSE(player.playing());

    player.toggle();
    expectPlaysOn(player);
    EXPECT_TRUE(player.errorText().isEmpty());
    EXPECT_EQ(downloads, 2);
}

TEST_F(VoiceClipPlayerTest, ClipsAreWrittenUnderTheNameTheirFirstBytesGive)
{
    // A real AAC clip in an MP4 container: its ftyp box makes it an .m4a file.
    QTemporaryDir dir;
    const QString m4a = dir.filePath(QStringLiteral("tone.m4a"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("sine=frequency=660:duration=3"), QStringLiteral("-c:a"),
                  QStringLiteral("aac"), m4a});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
    QFile file(m4a);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray clip = file.readAll();

    VoiceClipPlayer player([clip]() -> QCoro::Task<QByteArray> { co_return clip; });
    player.toggle();
    expectPlaysOn(player);
    EXPECT_EQ(QFileInfo(player.filePath()).suffix(), QStringLiteral("m4a"));

    // Another clip plays at the same time with its own player.
    const QString path = staffClipPath();
    LmsRepository &repository = container->repository();
    VoiceClipPlayer second([&repository, path] { return repository.downloadAuthBytes(path); });
    second.toggle();
    expectPlaysOn(second);
    EXPECT_TRUE(player.playing());
}

TEST_F(VoiceClipPlayerTest, ClipsThatCannotBePlayedLeaveNoFileBehind)
{
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const QList<Case> cases = {
        {"empty", QByteArray()},
        {"11 bytes, taken for MP4", QByteArray("RIFF\x00\x00\x00\x00WAV", 11)},
        {"a RIFF header over noise", QByteArray("RIFF\x24\x00\x00\x00WAVEjunk") + QByteArray(4000, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = QDir::temp().entryList({QStringLiteral("voice_*")}, QDir::Files);
        VoiceClipPlayer player([bytes = c.bytes]() -> QCoro::Task<QByteArray> { co_return bytes; });
        player.toggle();
        ASSERT_TRUE(spinUntil([&] { return !player.loading(); }, 20s));
        EXPECT_EQ(player.errorText(), kCannotPlay);
        EXPECT_FALSE(player.loaded());
        EXPECT_FALSE(player.playing());
        EXPECT_EQ(QDir::temp().entryList({QStringLiteral("voice_*")}, QDir::Files), before);
    }
}

} // namespace
} // namespace lms::test
