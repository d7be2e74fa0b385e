/*
 * Runs the link script as a child process and drives it over its standard streams: one command
 * line in, one answer line out. The constructor learns the listening port from the first line
 * printed, and the later calls block until their answer arrives or the wait ends.
 */
#include "LinkShaper.h"

#include "TestPaths.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QUrl>

namespace lms::test {

QString LinkShaper::scriptPath()
{
    return sourceDir() + QStringLiteral("/tests/support/link_shaper.py");
}

LinkShaper::LinkShaper(quint16 targetPort, Shape shape)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"),
                    {scriptPath(), QStringLiteral("--target"), QString::number(targetPort),
                     QStringLiteral("--rate-kbit"), QString::number(shape.rateKbit), QStringLiteral("--delay-ms"),
                     QString::number(shape.delayMs)});
    // An empty command writes nothing and just reads the greeting; "listening on 40123" sets the
    // port to 40123. Without a match the port stays 0, which started() reports as false.
    const QByteArray line = command({});
    static const QRegularExpression listening(QStringLiteral("^listening on (\\d+)"));
    const auto match = listening.match(QString::fromUtf8(line));
    if (match.hasMatch()) {
        m_port = match.captured(1).toUShort();
    }
}

LinkShaper::~LinkShaper()
{
    // Closing its input is the link's signal to stop.
    m_process.closeWriteChannel();
    // The script gets 3 seconds to exit by itself; the second wait reaps the killed process before
    // QProcess is destroyed.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString LinkShaper::origin() const
{
    return QStringLiteral("https://localhost:%1").arg(m_port);
}

QByteArray LinkShaper::command(const QByteArray &line)
{
    if (!line.isEmpty()) {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(3000);
    }
    const QDeadlineTimer deadline(10000);
    // Waits in 100 ms slices for up to 10 seconds, but stops early if the script has exited. With
    // no full line by then, the result is normally empty.
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(100);
    }
    return m_process.readLine().trimmed();
}

void LinkShaper::lose()
{
    command("lost");
}

void LinkShaper::refuse()
{
    command("refused");
}

void LinkShaper::restore()
{
    command("up");
}

void LinkShaper::setShape(Shape shape)
{
    command("rate " + QByteArray::number(shape.rateKbit));
    command("delay " + QByteArray::number(shape.delayMs));
}

LinkShaper::Stats LinkShaper::stats()
{
    const QString answer = QString::fromUtf8(command("stats"));
    static const QRegularExpression fields(QStringLiteral("connections=(\\d+) bytes_down=(\\d+) bytes_up=(\\d+)"));
    const auto match = fields.match(answer);
    // An unreadable answer gives all zeros, the same as a link nobody has used.
    if (!match.hasMatch()) {
        return {};
    }
    return {match.captured(1).toInt(), match.captured(2).toLongLong(), match.captured(3).toLongLong()};
}

quint16 portOf(const QString &origin)
{
    return static_cast<quint16>(QUrl(origin).port());
}

} // namespace lms::test
