/*
 * Builds the services of a run on demand. A getter first asks for the services its own is built
 * on, so the session or the repository can be requested first without any setup call, and later
 * calls return the same object.
 */
#include "session/AppContainer.h"

#include "session/SessionNotifier.h"
#include "storage/AppSecrets.h"
#include "storage/JsonCacheStore.h"
#include "storage/MediaCacheStore.h"
#include "storage/TokenStore.h"

namespace lms {

AppContainer::AppContainer() : AppContainer(Options{}) { }

AppContainer::AppContainer(Options options) : m_options(std::move(options)) { }

// The session first: its pending work refers to the services below it.
AppContainer::~AppContainer()
{
    m_session.reset();
    m_repository.reset();
    m_apiClient.reset();
    m_tokenStore.reset();
}

// The vault comes from AppSecrets and is not a member, so the destructor does not release it.
AppSecrets &AppContainer::appSecrets()
{
    return AppSecrets::forNamespace(QStringLiteral("user"));
}

TokenStore &AppContainer::tokenStore()
{
    if (!m_tokenStore) {
        m_tokenStore = std::make_unique<TokenStore>(appSecrets());
    }
    return *m_tokenStore;
}

ApiClient &AppContainer::apiClient()
{
    if (!m_apiClient) {
        m_apiClient = std::make_unique<ApiClient>(tokenStore(), m_options.apiOptions());
    }
    return *m_apiClient;
}

LmsRepository &AppContainer::repository()
{
    if (!m_repository) {
        // The two cache stores are shared instances obtained from their classes; only the
        // repository itself is owned here.
        m_repository = std::make_unique<LmsRepository>(apiClient(), JsonCacheStore::instance(),
                                                       MediaCacheStore::instance(), m_options.imageOptimizer);
    }
    return *m_repository;
}

SessionNotifier &AppContainer::session()
{
    if (!m_session) {
        // The notifier's constructor calls back into apiClient(), so this also creates the client
        // and the token store.
        m_session = std::make_unique<SessionNotifier>(*this);
    }
    return *m_session;
}

} // namespace lms
