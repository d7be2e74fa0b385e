#pragma once

#include "api/HttpHeaders.h"
#include "signing/RequestBody.h"
#include "text/JsonValues.h"

#include <QList>
#include <QPair>
#include <QString>

namespace lms {

enum class ResponseType { json, bytes };

// One request to the platform: a path relative to the base URL, query parameters (not
// covered by the signature), headers and a body serialised once.
struct ApiRequest {
    ApiRequest() = default;
    ApiRequest(QByteArray requestMethod, QString requestPath)
        : method(std::move(requestMethod)), path(std::move(requestPath))
    {
    }

    QByteArray method = "GET";
    QString path;
    QList<QPair<QString, QString>> query;
    HttpHeaders headers;
    RequestBody body;
    ResponseType responseType = ResponseType::json;
    // How many connection-level retries this request has had ("retry_attempt").
    int retryAttempt = 0;
    // A request replayed after a token renewal is never renewed again.
    bool replayedAfterRenewal = false;

    static ApiRequest get(const QString &path) { return {"GET", path}; }
    static ApiRequest withJson(const QByteArray &method, const QString &path, const Json &body)
    {
        ApiRequest r{method, path};
        r.body = JsonBody{QByteArray::fromStdString(body.dump())};
        return r;
    }
    static ApiRequest post(const QString &path, const Json &body) { return withJson("POST", path, body); }
};

struct ApiResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray bytes;
    // The decoded body: a JSON object, array or text; null for an empty body or a bytes request.
    Json body;
};

} // namespace lms
