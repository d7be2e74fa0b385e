#pragma once

#include "api/ApiRequest.h"

#include <QString>

#include <exception>
#include <optional>

namespace lms {

enum class ApiErrorKind {
    connectionError,
    connectTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancelled,
    unknown,
};

// The lower-level cause of a failed call.
struct ApiUnderlyingError {
    enum class Type { none, socket, tls, protocol, state };
    Type type = Type::none;
    QString text;
};

// A request path fit for the log: the playback session token in it is masked.
QString loggablePath(const QString &path);

// The error of every failed server call.
class ApiException : public std::exception {
public:
    ApiException(ApiErrorKind kind, ApiRequest request, std::optional<ApiResponse> response = std::nullopt,
                 ApiUnderlyingError underlying = {}, QString message = {});

    [[nodiscard]] ApiErrorKind kind() const { return m_kind; }
    [[nodiscard]] const ApiRequest &request() const { return m_request; }
    [[nodiscard]] const std::optional<ApiResponse> &response() const { return m_response; }
    [[nodiscard]] const ApiUnderlyingError &underlying() const { return m_underlying; }
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] std::optional<int> status() const;

    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    ApiErrorKind m_kind;
    ApiRequest m_request;
    std::optional<ApiResponse> m_response;
    ApiUnderlyingError m_underlying;
    QString m_message;
    QByteArray m_what;
};

} // namespace lms
