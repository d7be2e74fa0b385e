#pragma once

#include <QAudioFormat>
#include <QFile>
#include <QObject>
#include <QString>

class QAudioDevice;
class QAudioSource;
class QIODevice;

namespace lms {

// One recording from an audio input straight into a PCM WAV file: 16-bit samples at the
// requested rate and channel count when the device takes them, else the device's own format.
// The header's sizes are written when the recording stops, so a file cut short still opens.
class WavRecording : public QObject {
    Q_OBJECT

public:
    explicit WavRecording(QObject *parent = nullptr);
    ~WavRecording() override;

    // Opens `path` (a new file) and starts reading the device; false with `error` set when either fails.
    bool start(const QAudioDevice &device, const QString &path, int sampleRate, int channels, QString *error);
    // Takes what the device still holds, completes the header and closes the file; false when the
    // file could not be completed.
    bool stop();
    // Stops and removes the file: a recording nobody will send is not kept.
    void discard();

signals:
    // The device stopped delivering on its own (unplugged, refused).
    void failed(const QString &why);

private:
    void drain();
    bool writeHeader();

    QAudioSource *m_source = nullptr;
    QIODevice *m_input = nullptr;
    QFile m_file;
    QAudioFormat m_format;
    qint64 m_dataBytes = 0;
    bool m_writeFailed = false;
};

} // namespace lms
