/*
 * Reads PCM from an audio device and appends it to a new WAV file as it arrives. start() settles
 * the format, writes a header with a data size of zero to reserve its place and opens the device;
 * drain() then moves each batch of bytes and counts them. stop() takes the last bytes and rewrites
 * the header with the final count, while discard() does the same and deletes the file. m_input is
 * set only while audio is flowing, and both drain() and the error handler rely on that.
 */
#include "support/voice/WavRecording.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QtEndian>

#include <limits>

namespace lms {

namespace {

// WAV numbers are little-endian, so they are converted explicitly and come out the same on any
// processor.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// 12 bytes of RIFF preamble, 24 of format chunk and 8 of data chunk header; writeHeader() must
// produce exactly this many.
constexpr qint64 kHeaderBytes = 44;
// At 44.1 kHz, mono, 16 bits, this gives a buffer of 8820 bytes.
constexpr qint64 kBufferMicros = 100'000;

} // namespace

WavRecording::WavRecording(QObject *parent) : QObject(parent) { }

WavRecording::~WavRecording()
{
    // Only the device is stopped here; completing the header or removing the file is left to
    // stop() and discard().
    if (m_source != nullptr) {
        m_source->stop();
    }
}

bool WavRecording::start(const QAudioDevice &device, const QString &path, int sampleRate, int channels, QString *error)
{
    QAudioFormat wanted;
    wanted.setSampleRate(sampleRate);
    wanted.setChannelCount(channels);
    wanted.setSampleFormat(QAudioFormat::Int16);
    // The header is built from m_format, so it describes the format actually recorded even when
    // that differs from the one requested.
    m_format = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    if (m_format.sampleFormat() != QAudioFormat::Int16 && m_format.sampleFormat() != QAudioFormat::UInt8) {
        // A WAV file of ours holds integer PCM only; the device converts when asked for 16 bits.
        m_format.setSampleFormat(QAudioFormat::Int16);
    }
    m_file.setFileName(path);
    // NewOnly makes the open fail when the path exists, so an earlier recording is not
    // overwritten.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("cannot create %1: %2").arg(path, m_file.errorString());
        return false;
    }
    m_dataBytes = 0;
    if (!writeHeader()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        m_file.close();
        m_file.remove();
        return false;
    }
    m_source = new QAudioSource(device, m_format, this);
    // m_input is null both while the source is starting and once stop() has begun, so start errors
    // are returned rather than signalled and a deliberate stop is not reported as a failure.
    connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError && m_input != nullptr) {
            emit failed(QStringLiteral("audio input error %1").arg(int(m_source->error())));
        }
    });
    // A short buffer: sound reaches the file as it comes, and what is still on its way when the
    // student stops is a tenth of a second at most.
    m_source->setBufferSize(m_format.bytesForDuration(kBufferMicros));
    m_input = m_source->start();
    if (m_input == nullptr || m_source->error() != QAudio::NoError) {
        *error = QStringLiteral("the audio input did not start (error %1)").arg(int(m_source->error()));
        m_input = nullptr;
        m_file.close();
        m_file.remove();
        return false;
    }
    connect(m_input, &QIODevice::readyRead, this, &WavRecording::drain);
    return true;
}

void WavRecording::drain()
{
    if (m_input == nullptr) {
        return;
    }
    const QByteArray bytes = m_input->readAll();
    // The input is read before this check, so it keeps being emptied after a write failure without
    // failed being emitted again.
    if (bytes.isEmpty() || m_writeFailed) {
        return;
    }
    // A RIFF file holds at most 4 GiB; a voice message never comes near it.
    if (m_dataBytes + bytes.size() > std::numeric_limits<quint32>::max() - kHeaderBytes
        || m_file.write(bytes) != bytes.size()) {
        // Stays set, so stop() later returns false for this file.
        m_writeFailed = true;
        emit failed(QStringLiteral("cannot write the recording: ") + m_file.errorString());
        return;
    }
    // Counts complete writes only; this total becomes the data size in the header.
    m_dataBytes += bytes.size();
}

bool WavRecording::stop()
{
    // A second call returns false and leaves the file untouched, which lets discard() follow
    // stop().
    if (m_source == nullptr) {
        return false;
    }
    // The order matters: drain() needs m_input, and clearing it before the source stops keeps the
    // error handler quiet.
    drain();
    m_input = nullptr;
    m_source->stop();
    m_source->deleteLater();
    m_source = nullptr;
    // Going back to the start overwrites the 44 reserved bytes in place and leaves the audio after
    // them intact.
    const bool ok = !m_writeFailed && m_file.seek(0) && writeHeader() && m_file.flush();
    m_file.close();
    return ok;
}

void WavRecording::discard()
{
    stop();
    m_file.remove();
}

bool WavRecording::writeHeader()
{
    const auto channels = static_cast<quint16>(m_format.channelCount());
    const auto rate = static_cast<quint32>(m_format.sampleRate());
    const auto bytesPerSample = static_cast<quint16>(m_format.bytesPerSample());
    const auto data = static_cast<quint32>(m_dataBytes);
    QByteArray header;
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36. One second at 44.1 kHz,
    // mono, 16 bits has 88200 data bytes, so 88236 is written here, with 88200 bytes per second
    // and 2 bytes per frame below.
    header += "RIFF" + le32(data + 36) + "WAVE";
    header += "fmt " + le32(16) + le16(1) + le16(channels) + le32(rate) + le32(rate * channels * bytesPerSample)
        + le16(static_cast<quint16>(channels * bytesPerSample)) + le16(static_cast<quint16>(bytesPerSample * 8));
    header += "data" + le32(data);
    return m_file.write(header) == kHeaderBytes;
}

} // namespace lms
