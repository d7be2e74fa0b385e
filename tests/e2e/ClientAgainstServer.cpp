/*
 * Builds and tears down the world an end-to-end test runs in: a dev server process, the
 * process-wide pins and install secret that let the client talk to it, and an application
 * container pointed at its address. The pins and secret are saved before trustServer and put back
 * in TearDown, so they don't leak into the next test.
 */
#include "ClientAgainstServer.h"

#include "ServerTrust.h"
#include "async/BlockingWait.h"
#include "session/SessionNotifier.h"
#include "signing/AppGate.h"
#include "storage/TokenStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>

namespace lms::test {

void ClientAgainstServer::SetUp()
{
    server = std::make_unique<DevServerProcess>(serverArguments());
    ASSERT_TRUE(server->started()) << server->startError().toStdString();
    m_savedPins = ApiPins::pinSet();
    m_savedSecret = AppGate::installSecret();
    const auto untrusted = trustServer(*server);
    ASSERT_FALSE(untrusted) << untrusted->toStdString();
    AppContainer::Options options;
    options.apiOptions = [this] { return clientOptions(); };
    container = std::make_unique<AppContainer>(options);
    blockingWait(container->tokenStore().clearToken());
}

void ClientAgainstServer::startNewRun()
{
    container.reset();
    AppContainer::Options options;
    options.apiOptions = [this] { return clientOptions(); };
    container = std::make_unique<AppContainer>(options);
}

void ClientAgainstServer::TearDown()
{
    // The client goes before the server it talks to.
    container.reset();
    server.reset();
    ApiPins::setPinSet(m_savedPins);
    AppGate::setInstallSecret(m_savedSecret);
}

ApiClientOptions ClientAgainstServer::clientOptions() const
{
    ApiClientOptions options;
    options.baseUrl = QUrl(server->origin());
    options.ssl = sslTrusting(*server);
    options.retryStep = std::chrono::milliseconds(20);
    return options;
}

void ClientAgainstServer::signIn(const QString &phone)
{
    SessionNotifier &session = container->session();
    const auto sent = blockingWait(session.sendOtp(phone));
    ASSERT_TRUE(sent.has_value()) << session.state().error.value_or(QString()).toStdString();
    blockingWait(session.verifyOtp(QStringLiteral("12345"), QString(), QString(), phone));
    ASSERT_TRUE(session.state().signedIn()) << session.state().error.value_or(QString()).toStdString();
}

// Weights the nine digits 10 down to 2 and appends a check digit. For 498765432 the sum is 324,
// the remainder by 11 is 5, and 11 - 5 gives 4987654326. Remainders 0 and 1 are appended as they
// are, which keeps the result at ten digits. Needs at least nine digits.
QString ClientAgainstServer::nationalIdFor(const QString &nineDigits)
{
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        sum += nineDigits.at(i).digitValue() * (10 - i);
    }
    const int remainder = sum % 11;
    return nineDigits + QString::number(remainder < 2 ? remainder : 11 - remainder);
}

} // namespace lms::test
