#pragma once

#include "TlsTestServer.h"
#include "api/ApiClient.h"
#include "pinning/ApiPins.h"
#include "session/AppContainer.h"
#include "signing/AppGate.h"

#include <gtest/gtest.h>

#include <QMap>

namespace lms::test {

// The client's core services wired to an in-process TLS server whose answers each test
// scripts by "METHOD /target". Unscripted requests get 404.
class PlatformFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Answers every request whose "METHOD /target" equals `route`.
    void on(const QByteArray &route, ScriptedReply reply) { routes[route] = std::move(reply); }
    void onJson(const QByteArray &route, const Json &body, int status = 200);
    void signIn(const QString &token = QStringLiteral("access-1"), const QString &gate = QStringLiteral("gate-1"),
                const QString &refresh = QStringLiteral("refresh-1"));
    // The JSON body of the only request sent to `route`.
    Json sentJson(const QByteArray &route) const;
    QList<RecordedRequest> sent(const QByteArray &route) const;

    ApiClientOptions optionsFor(quint16 port) const;

    TestCertificates certs = TestCertificates::generate();
    TlsTestServer server{certs};
    QMap<QByteArray, ScriptedReply> routes;
    std::unique_ptr<AppContainer> container;

private:
    PinSet m_savedPins;
    QByteArray m_savedSecret;
};

} // namespace lms::test
