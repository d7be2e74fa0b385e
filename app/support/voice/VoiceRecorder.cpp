/*
 * Runs one voice recording at a time through a three-state machine that a single button drives via
 * toggle(). start() takes the default input device and either hands it to Qt's media recorder for
 * AAC or lets startWav() create a WavRecording. stop() fixes the duration and closes the file, at
 * once for WAV and possibly later, through a signal, for the media recorder. Every started
 * recording that is not cut off by destruction ends in finish() or abandon(), and both return to
 * Idle. State changes go through setState(), which also runs the tick behind the elapsed-time
 * display.
 */
#include "support/voice/VoiceRecorder.h"

#include "AppLogging.h"
#include "support/voice/AudioFormats.h"
#include "support/voice/WavRecording.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace lms {

namespace {
// How long a stop may take before the recording is given up.
constexpr int kStopLimitMs = 10000;
} // namespace

VoiceRecorder::VoiceRecorder(QObject *parent) : QObject(parent)
{
    // The display shows whole seconds, so four ticks a second keep it at most about a quarter of a
    // second behind.
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &VoiceRecorder::elapsedChanged);
}

void VoiceRecorder::makeMediaRecorder()
{
    // Made on the first recording that uses it: where recordings are written as WAV it is never needed.
    m_session = new QMediaCaptureSession(this);
    m_input = new QAudioInput(this);
    m_recorder = new QMediaRecorder(this);
    m_session->setAudioInput(m_input);
    m_session->setRecorder(m_recorder);
    // A stop reported in any state but Stopping is ignored here. The recorder may have written
    // somewhere other than the requested location, so its own answer is preferred and m_path is
    // the fallback.
    connect(m_recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
        if (state == QMediaRecorder::StoppedState && m_state == State::Stopping) {
            const QUrl written = m_recorder->actualLocation();
            finish(written.isLocalFile() ? written.toLocalFile() : m_path);
        }
    });
    // abandon() sets Idle, so a second error from the same recording finds nothing to end and
    // microphoneRefused is emitted once.
    connect(m_recorder, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString &text) {
        if (m_state != State::Idle) {
            abandon(text);
            emit microphoneRefused();
        }
    });
}

VoiceRecorder::~VoiceRecorder()
{
    // Nothing is sent for a recording cut short by the button going away.
    if (m_recorder != nullptr) {
        // Disconnected before stop(), because stopping can emit recorderStateChanged and its
        // handler would call finish() during destruction.
        m_recorder->disconnect(this);
        if (m_state != State::Idle) {
            m_recorder->stop();
        }
    }
    if (m_wav != nullptr) {
        m_wav->disconnect(this);
        m_wav->discard();
    }
}

int VoiceRecorder::elapsedMs() const
{
    // Reads 0 in Idle and in Stopping, so the counter drops to zero as soon as a stop begins; the
    // length of the finished recording is kept in m_durationMs.
    return m_state == State::Recording && m_started.isValid() ? static_cast<int>(m_started.elapsed()) : 0;
}

QString VoiceRecorder::elapsedText() const
{
    // Whole seconds so far, not rounded up: the counter turns as each second passes.
    return _fmtMs(elapsedMs() / 1000 * 1000);
}

bool VoiceRecorder::aacSupported()
{
    // The codec list is asked for this container, so AAC support in some other file format does
    // not count.
    QMediaFormat mp4(QMediaFormat::Mpeg4Audio);
    return mp4.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC);
}

bool VoiceRecorder::recordsAac()
{
#if defined(Q_OS_LINUX)
    // Qt 6.4's GStreamer recorder loses the first third of a second (the first word) and writes
    // stereo whatever the channel count; the input is written as WAV instead.
    return false;
#else
    return aacSupported();
#endif
}

int VoiceRecorder::clampDuration(qint64 milliseconds)
{
    // 0 becomes 1 and 650000 becomes 600000; the upper bound also makes the narrowing to int
    // lossless.
    return static_cast<int>(std::clamp<qint64>(milliseconds, 1, kMaxReportedMs));
}

void VoiceRecorder::toggle()
{
    switch (m_state) {
    case State::Idle:
        start();
        break;
    case State::Recording:
        stop();
        break;
    case State::Stopping:
        break;
    }
}

void VoiceRecorder::start()
{
    // Qt has no microphone permission query here: no input device counts as a refusal.
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        qCWarning(lcSupport) << "no audio input device";
        emit microphoneRefused();
        return;
    }
    // On a failed WAV start the state never left Idle, so the refusal is the only signal emitted.
    if (!recordsAac()) {
        if (!startWav(device)) {
            emit microphoneRefused();
        }
        return;
    }
    if (m_recorder == nullptr) {
        makeMediaRecorder();
    }
    // Set for each recording, so a default microphone changed since the last one is picked up.
    m_input->setDevice(device);

    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(format);
    m_recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    m_recorder->setAudioBitRate(kBitRate);
    m_recorder->setAudioSampleRate(kSampleRate);
    m_recorder->setAudioChannelCount(kChannels);
    m_path = QDir::temp().filePath(QStringLiteral("rec_%1.m4a").arg(QDateTime::currentMSecsSinceEpoch()));
    m_recorder->setOutputLocation(QUrl::fromLocalFile(m_path));

    // The state changes before record() because the error handler ignores errors in Idle; one
    // raised inside record() must find Recording.
    m_durationMs = 0;
    m_started.start();
    setState(State::Recording);
    m_recorder->record();
    // Catches an error that is set but was not handled by the signal. If the handler already
    // abandoned the recording, the state is Idle and the refusal is not emitted twice.
    if (m_state == State::Recording && m_recorder->error() != QMediaRecorder::NoError) {
        abandon(m_recorder->errorString());
        emit microphoneRefused();
    }
}

bool VoiceRecorder::startWav(const QAudioDevice &device)
{
    m_path = QDir::temp().filePath(QStringLiteral("rec_%1.wav").arg(QDateTime::currentMSecsSinceEpoch()));
    auto *wav = new WavRecording(this);
    QString error;
    // m_wav and the state are touched only after a successful start, so a failure has just this
    // object to delete.
    if (!wav->start(device, m_path, kSampleRate, kChannels, &error)) {
        qCWarning(lcSupport) << "recording did not start:" << error;
        delete wav;
        return false;
    }
    connect(wav, &WavRecording::failed, this, [this](const QString &why) {
        if (m_state != State::Idle) {
            abandon(why);
            emit microphoneRefused();
        }
    });
    m_wav = wav;
    m_durationMs = 0;
    m_started.start();
    setState(State::Recording);
    return true;
}

void VoiceRecorder::stop()
{
    // Measured before anything is stopped, so the time spent closing the file does not lengthen
    // the reported duration.
    m_durationMs = m_started.isValid() ? m_started.elapsed() : 0;
    setState(State::Stopping);
    if (m_wav != nullptr) {
        // Detached and disconnected first: the last read inside wav->stop() can emit failed, which
        // would run abandon() in the middle of this method. The return value reports that failure
        // instead.
        WavRecording *wav = std::exchange(m_wav, nullptr);
        wav->disconnect(this);
        const bool complete = wav->stop();
        if (!complete) {
            wav->discard();
        }
        wav->deleteLater();
        if (!complete) {
            abandon(QStringLiteral("the recording could not be written"));
            emit microphoneRefused();
            return;
        }
        finish(m_path);
        return;
    }
    m_recorder->stop();
    // The recorder may stop within the call. If its signal was already handled, the state is Idle
    // and this is skipped, so finish() runs once.
    if (m_state == State::Stopping && m_recorder->recorderState() == QMediaRecorder::StoppedState) {
        finish(m_path);
        return;
    }
    // The path tells recordings apart. If this one ends and another is stopping when the ten
    // seconds run out, the paths differ and the newer recording is left alone.
    QTimer::singleShot(kStopLimitMs, this, [this, path = m_path] {
        if (m_state == State::Stopping && m_path == path) {
            abandon(QStringLiteral("the recorder did not stop in time"));
        }
    });
}

void VoiceRecorder::finish(const QString &path)
{
    const qint64 duration = m_durationMs;
    m_started.invalidate();
    // Idle is set before recorded is emitted, so a slot receiving the file can start the next
    // recording.
    setState(State::Idle);
    // A missing file ends the recording with a log line only: neither recorded nor
    // microphoneRefused is emitted.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        qCWarning(lcSupport) << "the recorder stopped without a file";
        return;
    }
    emit recorded(path, clampDuration(duration));
}

void VoiceRecorder::abandon(const QString &why)
{
    qCWarning(lcSupport) << "recording abandoned:" << why;
    if (m_recorder != nullptr && m_recorder->recorderState() != QMediaRecorder::StoppedState) {
        m_recorder->stop();
    }
    // This can run inside the WavRecording's own failed signal, so the object is released with
    // deleteLater() rather than deleted under its caller.
    if (m_wav != nullptr) {
        WavRecording *wav = std::exchange(m_wav, nullptr);
        wav->disconnect(this);
        wav->discard();
        wav->deleteLater();
    }
    m_started.invalidate();
    setState(State::Idle);
}

void VoiceRecorder::setState(State state)
{
    // Setting the current state again emits nothing and does not restart the tick.
    if (m_state == state) {
        return;
    }
    m_state = state;
    if (state == State::Recording) {
        m_tick.start();
    } else {
        m_tick.stop();
    }
    emit stateChanged();
    // Leaving Recording sets elapsedMs() to 0 while the tick is stopped, so the change has to be
    // announced here.
    emit elapsedChanged();
}

} // namespace lms
