#pragma once

#include "DevServerHarness.h"
#include "pinning/ApiPins.h"
#include "session/AppContainer.h"

#include <gtest/gtest.h>

#include <memory>

namespace lms::test {

// A running lms-devserver and the client's own services pointed at it, with the server's
// install secret, its CA in the trust store and its key pinned.
class ClientAgainstServer : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Arguments for the server (e.g. a short access-token lifetime); before SetUp.
    virtual QStringList serverArguments() const { return {}; }

    // Where the client reaches the server; a fixture may put a link in between.
    virtual ApiClientOptions clientOptions() const;
    // The client started again, as a new run would: the same stored session and caches.
    void startNewRun();
    void signIn(const QString &phone = QStringLiteral("09120000000"));
    // A valid national ID for the given nine leading digits.
    static QString nationalIdFor(const QString &nineDigits);

    std::unique_ptr<DevServerProcess> server;
    std::unique_ptr<AppContainer> container;

private:
    PinSet m_savedPins;
    QByteArray m_savedSecret;
};

} // namespace lms::test
