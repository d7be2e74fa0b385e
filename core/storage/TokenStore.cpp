#include "storage/TokenStore.h"

#include "storage/AppSecrets.h"

namespace lms {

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
    co_return refresh && !refresh->isEmpty();
}

QCoro::Task<void> TokenStore::clearToken()
{
    co_await m_vault->remove(kTokenKey);
    co_await m_vault->remove(kRefreshKey);
    co_await m_vault->remove(kGateSecretKey);
    co_await m_vault->remove(kLastUserKey);
    m_vault->forgetCachedKey();
}

QCoro::Task<void> TokenStore::lockHotSecrets()
{
    co_await m_vault->remove(kTokenKey);
    co_await m_vault->remove(kGateSecretKey);
    m_vault->forgetCachedKey();
}

} // namespace lms
