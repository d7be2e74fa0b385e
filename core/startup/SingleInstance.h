#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace lms {

// One running copy of the program per user. The first copy listens on a local socket named
// for the user; a later start hands its arguments to it and ends before it touches the vault,
// the caches or the server.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        // This process is the running copy and listens for later starts.
        running,
        // The running copy took the arguments; this process ends now.
        handedOver,
        // Another copy answers the socket but did not take the arguments in time; this
        // process ends too rather than open the same vault twice.
        unanswered,
    };

    // `name`: the local socket's name or, on Unix, its full path.
    explicit SingleInstance(QString name = nameForUser(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket name of this user's copy: derived from the bundle identifier, in the user's
    // own runtime folder where the platform has one, with the user in the name elsewhere.
    static QString nameForUser();

    // Becomes the running copy, or hands `arguments` to the copy already running. Blocks for
    // at most a few seconds; called before the event loop runs.
    Role claim(const QStringList &arguments);

    [[nodiscard]] QString name() const { return m_name; }

    // How long a later start waits for the running copy's answer.
    static constexpr int kAnswerTimeoutMs = 5000;
    // Hand-offs larger than this are refused: a start has a few short arguments.
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;

signals:
    // A later start's arguments, program name first.
    void argumentsReceived(const QStringList &arguments);

private:
    void acceptConnections();
    [[nodiscard]] QString lockPath() const;

    QString m_name;
    QLocalServer m_server;
};

} // namespace lms
