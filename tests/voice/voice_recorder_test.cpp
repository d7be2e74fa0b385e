// Recording from a real PulseAudio server whose default microphone plays a 440 Hz tone: the file
// must be complete (ffprobe reads its length), carry the tone in the format the recorder chose,
// and play back as a voice clip.
#include "AudioServer.h"
#include "SpinWait.h"
#include "support/voice/VoiceClipPlayer.h"
#include "support/voice/VoiceRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

#include <chrono>
#include <memory>

namespace lms::test {
namespace {

using namespace std::chrono_literals;

// Starts the audio server once for the suite and fails a test up front when that did not work.
class VoiceRecorderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_audioFailure = AudioServer::ensureRunning(); }
    void SetUp() override { ASSERT_TRUE(s_audioFailure.isEmpty()) << s_audioFailure.toStdString(); }

    static QString s_audioFailure;
};
QString VoiceRecorderTest::s_audioFailure;

// What ffprobe reads from a recording. The defaults stand for a value that could not be read.
struct Probe {
    bool ok = false;
    QString error;
    double seconds = 0;
    QString codec;
    int channels = 0;
    int sampleRate = 0;
};

// Asks ffprobe for JSON and takes the first stream. Missing fields turn into zero or empty values
// instead of errors, so ok also requires a positive length besides a clean exit.
Probe probe(const QString &path)
{
    Probe result;
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration:stream=codec_name,channels,sample_rate"), QStringLiteral("-of"),
                   QStringLiteral("json"), path});
    // Also false when ffprobe could not be started, so a missing program ends here too.
    if (!ffprobe.waitForFinished(30000)) {
        result.error = QStringLiteral("ffprobe did not finish");
        return result;
    }
    result.error = QString::fromUtf8(ffprobe.readAllStandardError());
    const QJsonObject json = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = json.value(QStringLiteral("streams")).toArray().first().toObject();
    // ffprobe writes the duration and the sample rate as JSON strings but the channel count as a
    // number, hence the different conversions.
    result.seconds
        = json.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    result.codec = stream.value(QStringLiteral("codec_name")).toString();
    result.channels = stream.value(QStringLiteral("channels")).toInt();
    result.sampleRate = stream.value(QStringLiteral("sample_rate")).toString().toInt();
    result.ok = ffprobe.exitCode() == 0 && result.seconds > 0;
    return result;
}

// The mean loudness of the whole file in dB, decoded to the end (a torn file fails here).
std::optional<double> meanVolume(const QString &path)
{
    // The volumedetect filter reports on standard error at the info level, so a quieter -v would
    // leave nothing to match. With -xerror a decoding error ends in a failing exit code.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("info"), QStringLiteral("-xerror"), QStringLiteral("-i"), path,
                  QStringLiteral("-af"), QStringLiteral("volumedetect"), QStringLiteral("-f"), QStringLiteral("null"),
                  QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        return std::nullopt;
    }
    static const QRegularExpression mean(QStringLiteral("mean_volume: (-?[0-9.]+) dB"));
    const auto match = mean.match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    return match.hasMatch() ? std::optional<double>(match.captured(1).toDouble()) : std::nullopt;
}

// Records for three seconds, then compares what the recorder reported with what ffprobe and ffmpeg
// find in the file, and finally plays it.
TEST_F(VoiceRecorderTest, RecordsThreeSecondsOfTheMicrophoneIntoACompleteFile)
{
    VoiceRecorder recorder;
    QSignalSpy recorded(&recorder, &VoiceRecorder::recorded);
    QSignalSpy refused(&recorder, &VoiceRecorder::microphoneRefused);

    recorder.toggle();
    ASSERT_EQ(recorder.state(), VoiceRecorder::State::Recording);
    // Time passes with the event loop running, which the recorder needs for its work and its
    // counter.
    spinFor(3s);
    ASSERT_EQ(refused.count(), 0);
    ASSERT_EQ(recorder.state(), VoiceRecorder::State::Recording);
    EXPECT_EQ(recorder.elapsedText(), QStringLiteral("0:03"));

    recorder.toggle();
    // Waits for either outcome, so a refused microphone fails at once instead of after 20 seconds.
    ASSERT_TRUE(spinUntil([&] { return recorded.count() > 0 || refused.count() > 0; }, 20s));
    ASSERT_EQ(refused.count(), 0);
    ASSERT_EQ(recorded.count(), 1);
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::Idle);

    const QString path = recorded.at(0).at(0).toString();
    const int durationMs = recorded.at(0).at(1).toInt();
    // One flag decides both the expected file ending and the codec: .m4a with aac, or .wav with
    // pcm_s16le.
    const bool aac = VoiceRecorder::recordsAac();
    const QFileInfo file(path);
    EXPECT_EQ(file.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(aac ? QStringLiteral("^rec_\\d{13}\\.m4a$") : QStringLiteral("^rec_\\d{13}\\.wav$"))
                    .match(file.fileName())
                    .hasMatch())
        << file.fileName().toStdString();
    EXPECT_GE(durationMs, 3000);
    // Leaves 1.5 seconds for starting and stopping on a slow machine.
    EXPECT_LT(durationMs, 4500);

    const Probe read = probe(path);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    // The reported length may be off by a tenth: for 3200 ms the file may hold 2880 to 3520 ms.
    EXPECT_NEAR(read.seconds * 1000, durationMs, durationMs * 0.10) << "file holds " << read.seconds << " s";
    EXPECT_EQ(read.codec, aac ? QStringLiteral("aac") : QStringLiteral("pcm_s16le"));
    EXPECT_EQ(read.channels, 1);
    EXPECT_EQ(read.sampleRate, 44100);
    // The tone, not silence: the sine source plays at full scale.
    const auto volume = meanVolume(path);
    ASSERT_TRUE(volume.has_value()) << "ffmpeg could not decode the whole file";
    // A full-scale sine averages about -3 dB, so this bound leaves wide room for losses on the way
    // but still rules out silence.
    EXPECT_GT(*volume, -30.0);

    // And it plays back in the client as a voice clip would.
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The bytes come from memory, so a failure here points at the recording or its decoding and
    // not at a download.
    VoiceClipPlayer player([bytes = written.readAll()]() -> QCoro::Task<QByteArray> { co_return bytes; });
    player.toggle();
    ASSERT_TRUE(spinUntil([&] { return player.playing() || !player.errorText().isEmpty(); }, 20s));
    ASSERT_TRUE(player.errorText().isEmpty());
    EXPECT_TRUE(spinUntil([&] { return player.positionMs() >= 1000; }, 10s));
    // After a failure the recording stays in the temporary folder, where it can be examined.
    if (!HasFailure()) {
        QFile::remove(path);
    }
}

TEST_F(VoiceRecorderTest, RecordingInProgressIsAbandonedWhenTheRecorderGoesAway)
{
    // The listing is compared before and after, so recordings left over from other runs do not
    // disturb the test.
    const auto recordings = [] { return QDir::temp().entryList({QStringLiteral("rec_*")}, QDir::Files); };
    const QStringList before = recordings();
    auto recorder = std::make_unique<VoiceRecorder>();
    QSignalSpy recorded(recorder.get(), &VoiceRecorder::recorded);
    recorder->toggle();
    ASSERT_EQ(recorder->state(), VoiceRecorder::State::Recording);
    spinFor(500ms);
    // Destroys the recorder in the middle of recording, without the second toggle that would
    // finish the file.
    recorder.reset();
    // Gives a late signal or a late write the time to show up.
    spinFor(1500ms);
    EXPECT_EQ(recorded.count(), 0);
    // Where the recording is written by this program, the unsent file goes too.
    if (!VoiceRecorder::recordsAac()) {
        // QDir sorts by name by default, so equal lists mean the same files.
        EXPECT_EQ(recordings(), before);
    }
}

} // namespace
} // namespace lms::test
