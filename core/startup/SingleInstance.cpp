#include "startup/SingleInstance.h"

#include "lms/BuildConfig.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <memory>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace lms {

Q_LOGGING_CATEGORY(lcInstance, "lms.instance")

namespace {

constexpr char kAnswer = '1';

QString bundleId()
{
    return QString::fromUtf8(build::bundleId.data(), qsizetype(build::bundleId.size()));
}

QByteArray encode(const QStringList &arguments)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << arguments;
    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed.setVersion(QDataStream::Qt_6_4);
    framed << quint32(payload.size());
    message.append(payload);
    return message;
}

// One later start talking to the running copy: its message arrives in pieces.
class Handoff : public QObject {
public:
    Handoff(QLocalSocket *socket, SingleInstance &owner) : QObject(socket), m_socket(socket), m_owner(owner)
    {
        connect(socket, &QLocalSocket::readyRead, this, &Handoff::read);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        read();
    }

private:
    void read()
    {
        m_buffer.append(m_socket->readAll());
        if (m_buffer.size() < qsizetype(sizeof(quint32))) {
            return;
        }
        quint32 size = 0;
        QDataStream header(m_buffer);
        header.setVersion(QDataStream::Qt_6_4);
        header >> size;
        if (size > SingleInstance::kMaxMessageBytes) {
            qCWarning(lcInstance) << "a later start sent" << size << "bytes; refused";
            m_socket->abort();
            return;
        }
        if (m_buffer.size() < qsizetype(sizeof(quint32) + size)) {
            return;
        }
        QDataStream in(m_buffer.mid(sizeof(quint32), size));
        in.setVersion(QDataStream::Qt_6_4);
        QStringList arguments;
        in >> arguments;
        if (in.status() != QDataStream::Ok) {
            qCWarning(lcInstance) << "a later start sent an unreadable message";
            m_socket->abort();
            return;
        }
        m_socket->write(&kAnswer, 1);
        m_socket->flush();
        m_socket->disconnectFromServer();
        // Last: a receiver may take its time, and the later start is already answered.
        emit m_owner.argumentsReceived(arguments);
    }

    QLocalSocket *m_socket;
    SingleInstance &m_owner;
    QByteArray m_buffer;
};

} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), m_name(std::move(name))
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::nameForUser()
{
#if defined(Q_OS_WIN)
    // Pipe names are machine-wide: the signed-in user's name keeps the students of one
    // computer apart.
    const QByteArray user
        = (qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME")).toUtf8();
    return bundleId() + QLatin1Char('-')
        + QString::fromLatin1(QCryptographicHash::hash(user, QCryptographicHash::Sha256).toHex().left(16));
#elif defined(Q_OS_MACOS)
    // The temporary folder is the user's own on macOS.
    return QDir::tempPath() + QLatin1Char('/') + bundleId() + QStringLiteral(".instance");
#else
    // The runtime folder is the user's own (mode 700), so nobody else can take the name.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        return runtime + QLatin1Char('/') + bundleId() + QStringLiteral(".instance");
    }
    return bundleId() + QLatin1Char('-') + QString::number(getuid());
#endif
}

QString SingleInstance::lockPath() const
{
    const QString base = QDir::isAbsolutePath(m_name) ? m_name : QDir::tempPath() + QLatin1Char('/') + m_name;
    return base + QStringLiteral(".lock");
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments)
{
    // Two starts at once: one of them looks and listens while the other waits. A copy killed
    // while holding the lock leaves a lock naming a dead process, which QLockFile takes over.
    QLockFile lock(lockPath());
    if (!lock.tryLock(kAnswerTimeoutMs)) {
        qCWarning(lcInstance) << "the start-up lock stays taken:" << lock.error();
    }

    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (socket.waitForConnected(1000)) {
#if defined(Q_OS_WIN)
        // Windows lets only the process in front raise a window: this start passes that on.
        AllowSetForegroundWindow(ASFW_ANY);
#endif
        socket.write(encode(arguments));
        const bool sent = socket.waitForBytesWritten(kAnswerTimeoutMs);
        if (sent && socket.bytesAvailable() == 0) {
            socket.waitForReadyRead(kAnswerTimeoutMs);
        }
        if (sent && socket.read(1) == QByteArray(1, kAnswer)) {
            qCInfo(lcInstance) << "handed the start over to the running copy";
            return Role::handedOver;
        }
        qCWarning(lcInstance) << "the running copy did not answer:" << socket.errorString();
        return Role::unanswered;
    }

    // Nobody answers: a copy that crashed may have left its socket behind.
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_name)) {
        // The program still runs; later starts then open their own window.
        qCWarning(lcInstance) << "cannot listen for later starts:" << m_server.errorString();
        return Role::running;
    }
    qCInfo(lcInstance) << "listening for later starts";
    return Role::running;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        new Handoff(socket, *this);
    }
}

} // namespace lms
