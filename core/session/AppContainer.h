#pragma once

#include "api/ApiClient.h"
#include "repository/LmsRepository.h"

#include <functional>
#include <memory>

namespace lms {

class AppSecrets;
class TokenStore;
class SessionNotifier;

// The core services of one run, each created on first use and kept until the end:
// the "user" vault, its token store, the API client, the repository and the session.
class AppContainer {
public:
    struct Options {
        // Builds the API client's settings; the build settings by default.
        std::function<ApiClientOptions()> apiOptions = [] { return ApiClientOptions::fromBuildSettings(); };
        // Shrinks an avatar before upload; the application supplies the image codec.
        ImageOptimizer imageOptimizer;
    };

    AppContainer();
    explicit AppContainer(Options options);
    ~AppContainer();
    AppContainer(const AppContainer &) = delete;
    AppContainer &operator=(const AppContainer &) = delete;

    AppSecrets &appSecrets();
    TokenStore &tokenStore();
    ApiClient &apiClient();
    LmsRepository &repository();
    SessionNotifier &session();

private:
    Options m_options;
    std::unique_ptr<TokenStore> m_tokenStore;
    std::unique_ptr<ApiClient> m_apiClient;
    std::unique_ptr<LmsRepository> m_repository;
    std::unique_ptr<SessionNotifier> m_session;
};

} // namespace lms
