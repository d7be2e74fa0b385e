/*
 * Checks how TokenStore keeps credentials in the vault of the "user" namespace. Each test gets its
 * own store over that vault, runs the store's coroutines to their end with QCoro::waitFor, and
 * then looks at the result through the store's readers or at the decrypted entries through
 * storedEntries. The tests cover saving and renewing, then what stays and what goes when a session
 * is locked or cleared. The vault object belongs to the namespace and not to the store, so a test
 * that disturbs its key has to put it back.
 */
#include "StorageTestSupport.h"
#include "crypto/Crypto.h"
#include "storage/AppSecrets.h"
#include "storage/TokenStore.h"

#include <gtest/gtest.h>

#include <QCoroTask>

using namespace lms;
using namespace lms::test;

namespace {

class TokenStoreTest : public ::testing::Test {
protected:
    // Declared before the store because members are initialised in this order and the store is
    // built from the vault.
    AppSecrets &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    TokenStore store{vault};

    void signIn()
    {
        QCoro::waitFor(store.saveToken(QStringLiteral("access-1")));
        QCoro::waitFor(store.saveRefreshToken(QStringLiteral("refresh-1")));
        QCoro::waitFor(store.saveGateSecret(QStringLiteral("gate-1")));
    }
};

} // namespace

TEST_F(TokenStoreTest, CredentialsAreStoredUnderTheirVaultKeys)
{
    signIn();
    // Comparing the dumped text checks the order of the entries as well as their values, so the
    // saves in signIn have to keep their order.
    EXPECT_EQ(
        storedEntries(vault).dump(),
        (Json{{"zuvo_lms_token", "access-1"}, {"zuvo_lms_refresh", "refresh-1"}, {"zuvo_lms_gate_secret", "gate-1"}})
            .dump());
    EXPECT_EQ(QCoro::waitFor(store.readToken()), QStringLiteral("access-1"));
    EXPECT_EQ(QCoro::waitFor(store.readRefreshToken()), QStringLiteral("refresh-1"));
    EXPECT_EQ(QCoro::waitFor(store.readGateSecret()), QStringLiteral("gate-1"));

    // A renewal replaces the values in place.
    QCoro::waitFor(store.saveToken(QStringLiteral("access-2")));
    EXPECT_EQ(QCoro::waitFor(store.readToken()), QStringLiteral("access-2"));
    EXPECT_EQ(QCoro::waitFor(store.readRefreshToken()), QStringLiteral("refresh-1"));
}

TEST_F(TokenStoreTest, ASessionIsSavedWholeAndARenewalWithoutRefreshTokenKeepsTheStoredOne)
{
    QCoro::waitFor(store.saveLastUser(QStringLiteral(R"({"id":7})")));
    QCoro::waitFor(
        store.saveSession(QStringLiteral("access-1"), QStringLiteral("refresh-1"), QStringLiteral("gate-1")));
    QCoro::waitFor(store.saveSession(QStringLiteral("access-2"), std::nullopt, QStringLiteral("gate-2")));
    // The second save replaced the token and the gate secret, while its nullopt left refresh-1
    // alone instead of erasing it. The user saved beforehand is untouched too.
    EXPECT_EQ(storedEntries(vault).dump(),
              (Json{{"zuvo_lms_last_user", R"({"id":7})"},
                    {"zuvo_lms_token", "access-2"},
                    {"zuvo_lms_gate_secret", "gate-2"},
                    {"zuvo_lms_refresh", "refresh-1"}})
                  .dump());
    QCoro::waitFor(
        store.saveSession(QStringLiteral("access-3"), QStringLiteral("refresh-3"), QStringLiteral("gate-3")));
    EXPECT_EQ(QCoro::waitFor(store.readRefreshToken()), QStringLiteral("refresh-3"));
    EXPECT_EQ(QCoro::waitFor(store.readGateSecret()), QStringLiteral("gate-3"));
}

TEST_F(TokenStoreTest, SilentUnlockNeedsANonEmptyRefreshToken)
{
    EXPECT_FALSE(QCoro::waitFor(store.canSilentUnlock()));
    struct Case {
        QString refresh;
        bool expected;
    };
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral(" "), true},
        {QStringLiteral("refresh"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refresh.toStdString());
        QCoro::waitFor(store.saveRefreshToken(c.refresh));
        // An empty token reads back as a present but empty value, not as nullopt, so the first
        // case is refused for being empty and not for being absent. A single space is not trimmed
        // and counts as a token.
        EXPECT_EQ(QCoro::waitFor(store.readRefreshToken()), c.refresh);
        EXPECT_EQ(QCoro::waitFor(store.canSilentUnlock()), c.expected);
    }
}

TEST_F(TokenStoreTest, LockHotSecretsKeepsOnlyTheRefreshToken)
{
    signIn();
    QCoro::waitFor(store.lockHotSecrets());
    EXPECT_EQ(QCoro::waitFor(store.readToken()), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(store.readGateSecret()), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(store.readRefreshToken()), QStringLiteral("refresh-1"));
    EXPECT_TRUE(QCoro::waitFor(store.canSilentUnlock()));
    // The hot entries are gone from the file itself, not kept as empty texts.
    EXPECT_EQ(storedEntries(vault).dump(), (Json{{"zuvo_lms_refresh", "refresh-1"}}).dump());
}

TEST_F(TokenStoreTest, EndingASessionForgetsTheVaultKey)
{
    for (const bool signOut : {false, true}) {
        SCOPED_TRACE(signOut ? "clearToken" : "lockHotSecrets");
        signIn();
        QCoro::waitFor(signOut ? store.clearToken() : store.lockHotSecrets());
        // The key is read from its file again: a different key there no longer opens the vault.
        const QByteArray original = readBytes(vault.keyFile());
        writeBytes(vault.keyFile(), crypto::toHex(crypto::randomBytes(32)));
        // After lockHotSecrets the refresh entry is still in the file, so nullopt in that round
        // means the old key was no longer held in memory.
        EXPECT_EQ(QCoro::waitFor(store.readRefreshToken()), std::nullopt);
        // Both steps are needed for the next round: the old key goes back to the file, and the
        // foreign one must not stay cached, or signIn would meet a vault it cannot open.
        writeBytes(vault.keyFile(), original);
        vault.forgetCachedKey();
    }
}

TEST_F(TokenStoreTest, ClearTokenOnAnEmptyVaultLeavesAnEmptyVaultFile)
{
    QCoro::waitFor(store.clearToken());
    EXPECT_EQ(storedEntries(vault), Json::object());
    EXPECT_FALSE(QCoro::waitFor(store.canSilentUnlock()));
}

TEST_F(TokenStoreTest, ClearTokenRemovesWhatWasSavedBeforeIt)
{
    // Issued back to back: the queue runs them in call order, so nothing survives the clear.
    auto token = store.saveToken(QStringLiteral("access-1"));
    auto refresh = store.saveRefreshToken(QStringLiteral("refresh-1"));
    auto gate = store.saveGateSecret(QStringLiteral("gate-1"));
    auto clear = store.clearToken();
    auto after = store.saveRefreshToken(QStringLiteral("refresh-2"));
    // The five calls above were all made before the first wait, so the order of these waits does
    // not decide the order of the work.
    for (auto *task : {&token, &refresh, &gate, &clear, &after}) {
        QCoro::waitFor(*task);
    }
    EXPECT_EQ(QCoro::waitFor(store.readToken()), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(store.readGateSecret()), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(store.readRefreshToken()), QStringLiteral("refresh-2"));
}
