#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

// The server's own view of one HTTP exchange: what the router hands to a route and what a
// route answers. Wire JSON keeps member order (validation errors are read in order).
namespace lms::dev {

using Json = nlohmann::ordered_json;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct MultipartPart {
    QString name;
    std::optional<QString> fileName; // present for file parts
    QByteArray contentType;
    QByteArray data;
};

struct Request {
    QByteArray method; // upper case
    QString path; // encoded path, no query
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    QString origin; // "https://host:port" as the client addressed us
    QList<qint64> ids; // numeric path parameters in order
    QStringList params; // text path parameters in order
    qint64 userId = 0; // set for session routes
    qint64 authSessionId = 0;

    QByteArray header(const QByteArray &name) const;
    bool isMultipart() const;
    // The JSON object of the body; an empty body is an empty object. Throws HttpError 400/422.
    Json jsonObject() const;
    // Parts of a multipart/form-data body in order; throws HttpError 400 when malformed.
    QList<MultipartPart> multipart() const;
};

struct Response {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    // Written as Content-Length instead of body.size() (HEAD answers).
    std::optional<qint64> contentLength;

    static Response json(const Json &value, int status = 200);
    static Response data(const Json &value, int status = 200) { return json(Json{{"data", value}}, status); }
    static Response message(int status, const QString &text);
    static Response bytes(const QByteArray &body, const QByteArray &contentType, int status = 200);
};

// Thrown by routes for every answer that is not a success: becomes a JSON body with a `message`
// and, for 422, an `errors` object.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, const QString &message, Json errors = nullptr);
    int status() const { return m_status; }
    const QString &text() const { return m_text; }
    const Json &errors() const { return m_errors; }
    Response toResponse() const;

private:
    int m_status;
    QString m_text;
    Json m_errors;
};

[[noreturn]] void notFound(const QString &what = {});

// Reads the members of a JSON request body; collects validation failures in the order the
// members are checked, and check() answers them together as one 422.
class Fields {
public:
    explicit Fields(Json body);

    qint64 requiredInt(const char *key, qint64 min = 0, qint64 max = 1LL << 53);
    std::optional<qint64> optionalInt(const char *key, qint64 min = 0, qint64 max = 1LL << 53);
    QString requiredText(const char *key, int minLength = 1, int maxLength = 2000);
    std::optional<QString> optionalText(const char *key, int maxLength = 2000);
    bool optionalBool(const char *key, bool fallback = false);
    void fail(const char *key, const QString &reason);
    bool hasErrors() const { return !m_errors.empty(); }
    void check(const QString &message = {}) const;
    const Json &body() const { return m_body; }

private:
    const Json *member(const char *key) const;
    Json m_body;
    Json m_errors = Json::object();
};

QString jsonString(const Json &value);
Json toJson(const QString &text);
Json nullableText(const QString &text); // null when empty

} // namespace lms::dev
