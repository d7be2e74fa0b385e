#pragma once

#include "AppExport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QAudioDevice;
class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

namespace lms {

class WavRecording;

// Records one voice message from the default microphone into a temporary file: AAC-LC in .m4a
// where the platform's recorder can encode it, else WAV; mono, 44.1 kHz, 128 kbit/s.
// idle → recording → stopping → idle. Going away while recording abandons the recording.
class LMS_APP_EXPORT VoiceRecorder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for a conversation's reply box")

    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY stateChanged)
    Q_PROPERTY(bool stopping READ stopping NOTIFY stateChanged)
    Q_PROPERTY(int elapsedMs READ elapsedMs NOTIFY elapsedChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged)

public:
    enum class State { Idle, Recording, Stopping };
    Q_ENUM(State)

    explicit VoiceRecorder(QObject *parent = nullptr);
    ~VoiceRecorder() override;

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool recording() const { return m_state == State::Recording; }
    [[nodiscard]] bool stopping() const { return m_state == State::Stopping; }
    [[nodiscard]] int elapsedMs() const;
    // The time recorded so far as the button shows it ("0:07").
    [[nodiscard]] QString elapsedText() const;

    // Starts recording when idle, stops when recording; ignored while stopping.
    Q_INVOKABLE void toggle();

    // True when the platform's recorder reports it can write AAC-LC into an MPEG-4 audio file.
    [[nodiscard]] static bool aacSupported();
    // True when recordings are made as AAC-LC in .m4a by the platform's recorder, false when they
    // are written as WAV from the audio input.
    [[nodiscard]] static bool recordsAac();
    // The reported duration: at least 1 ms, at most ten minutes (longer recordings are kept whole).
    [[nodiscard]] static int clampDuration(qint64 milliseconds);

    static constexpr int kBitRate = 128000;
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 1;
    static constexpr qint64 kMaxReportedMs = 600000;

signals:
    void stateChanged();
    void elapsedChanged();
    // A finished recording: the file stays in the temporary folder.
    void recorded(const QString &filePath, int durationMs);
    // No microphone, or the recorder could not start or failed: the student is told how to allow it.
    void microphoneRefused();

private:
    void start();
    void stop();
    void finish(const QString &path);
    void abandon(const QString &why);
    void setState(State state);
    bool startWav(const QAudioDevice &device);
    void makeMediaRecorder();

    QMediaCaptureSession *m_session = nullptr;
    QAudioInput *m_input = nullptr;
    QMediaRecorder *m_recorder = nullptr;
    WavRecording *m_wav = nullptr;
    State m_state = State::Idle;
    QElapsedTimer m_started;
    qint64 m_durationMs = 0;
    QString m_path;
    QTimer m_tick;
};

} // namespace lms
