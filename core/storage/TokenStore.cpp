/*
 * Maps each stored session value to its own vault key and passes the reading and writing on to the
 * vault. No value is cached here, so each read asks the vault. The plain readers and writers hand
 * back the vault's own task, while the methods that act on its answer are coroutines and await it.
 */
#include "storage/TokenStore.h"

#include "storage/AppSecrets.h"

namespace lms {

// Only the address is kept, so the vault must outlive this object.
TokenStore::TokenStore(AppSecrets &vault) : m_vault(&vault) { }

QCoro::Task<std::optional<QString>> TokenStore::readToken()
{
    return m_vault->read(kTokenKey);
}

QCoro::Task<void> TokenStore::saveToken(QString token)
{
    return m_vault->write(kTokenKey, std::move(token));
}

QCoro::Task<std::optional<QString>> TokenStore::readRefreshToken()
{
    return m_vault->read(kRefreshKey);
}

QCoro::Task<void> TokenStore::saveRefreshToken(QString token)
{
    return m_vault->write(kRefreshKey, std::move(token));
}

QCoro::Task<std::optional<QString>> TokenStore::readGateSecret()
{
    return m_vault->read(kGateSecretKey);
}

QCoro::Task<void> TokenStore::saveGateSecret(QString secret)
{
    return m_vault->write(kGateSecretKey, std::move(secret));
}

QCoro::Task<void> TokenStore::saveSession(QString token, std::optional<QString> refreshToken, QString gateSecret)
{
    AppSecrets::Changes changes{{kTokenKey, std::move(token)}, {kGateSecretKey, std::move(gateSecret)}};
    // No entry at all leaves the key alone; an entry holding nullopt would stand for removal, as
    // in clearToken.
    if (refreshToken) {
        changes.append({kRefreshKey, std::move(*refreshToken)});
    }
    return m_vault->update(std::move(changes));
}

QCoro::Task<std::optional<QString>> TokenStore::readLastUser()
{
    return m_vault->read(kLastUserKey);
}

QCoro::Task<void> TokenStore::saveLastUser(QString userJson)
{
    return m_vault->write(kLastUserKey, std::move(userJson));
}

QCoro::Task<bool> TokenStore::canSilentUnlock()
{
    const auto refresh = co_await readRefreshToken();
    // An absent token and a stored empty text both answer false.
    co_return refresh && !refresh->isEmpty();
}

QCoro::Task<void> TokenStore::clearToken()
{
    // Named, not braced inside the co_await: GCC 12 cannot copy a braced list into a coroutine.
    const AppSecrets::Changes removals{{kTokenKey, std::nullopt},
                                       {kRefreshKey, std::nullopt},
                                       {kGateSecretKey, std::nullopt},
                                       {kLastUserKey, std::nullopt}};
    // Awaited first: if the update throws, the cached key is not forgotten.
    co_await m_vault->update(removals);
    m_vault->forgetCachedKey();
}

QCoro::Task<void> TokenStore::lockHotSecrets()
{
    // The last user stays as well, since only the two keys listed here are changed.
    const AppSecrets::Changes removals{{kTokenKey, std::nullopt}, {kGateSecretKey, std::nullopt}};
    co_await m_vault->update(removals);
    m_vault->forgetCachedKey();
}

} // namespace lms
