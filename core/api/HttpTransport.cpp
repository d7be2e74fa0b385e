/*
 * Builds an HTTP/1.1 request by hand, runs it over a pooled or new connection and turns the
 * outcome into a response or an exception. transmit drives the work: urlFor and encode make the
 * address and the bytes, originOf gives the pool key, HttpExchange does the sending and receiving,
 * and the helpers translate its failure or decode its body. preconnect fills the same pool under
 * the same key after the same ApiPins check, so transmit can take those connections later.
 */
#include "api/HttpTransport.h"

#include "api/ApiException.h"
#include "api/BuildTrust.h"
#include "api/HttpExchange.h"
#include "crypto/Crypto.h"
#include "pinning/ApiPins.h"

#include <QCoroSignal>
#include <QSslCertificate>
#include <QTimer>
#include <QUrlQuery>

namespace lms {

namespace {

// Encodes the double quote and drops CR and LF, so a field or file name can neither end the quoted
// string nor start a new header line: a"b becomes "a%22b".
QByteArray quoted(const QString &text)
{
    QByteArray escaped = text.toUtf8();
    escaped.replace('"', "%22").replace('\r', "").replace('\n', "");
    return '"' + escaped + '"';
}

// multipart/form-data: plain fields, then file parts, in form order.
QByteArray encodeMultipart(const MultipartForm &form, const QByteArray &boundary)
{
    QByteArray out;
    for (const FormField &field : form.fields) {
        out += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(field.name) + "\r\n\r\n";
        out += field.value.toUtf8() + "\r\n";
    }
    for (const FormFile &file : form.files) {
        const QByteArray type
            = file.contentType.isEmpty() ? QByteArray("application/octet-stream") : file.contentType.toUtf8();
        out += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(file.name)
            + "; filename=" + quoted(file.fileName) + "\r\nContent-Type: " + type + "\r\n\r\n";
        out += file.bytes + "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

// Counts refusedPeer and tls alike as a certificate problem. protocol ends in unknown here and
// keeps its detail through underlyingFor. Without a default label, a compiler can warn about an
// unhandled Failure value.
ApiErrorKind kindFor(HttpExchange::Failure failure)
{
    switch (failure) {
    case HttpExchange::Failure::connectTimeout:
        return ApiErrorKind::connectTimeout;
    case HttpExchange::Failure::sendTimeout:
        return ApiErrorKind::sendTimeout;
    case HttpExchange::Failure::receiveTimeout:
        return ApiErrorKind::receiveTimeout;
    case HttpExchange::Failure::refusedPeer:
    case HttpExchange::Failure::tls:
        return ApiErrorKind::badCertificate;
    case HttpExchange::Failure::socket:
        return ApiErrorKind::connectionError;
    case HttpExchange::Failure::protocol:
    case HttpExchange::Failure::none:
        break;
    }
    return ApiErrorKind::unknown;
}

ApiUnderlyingError::Type underlyingFor(HttpExchange::Failure failure)
{
    switch (failure) {
    case HttpExchange::Failure::refusedPeer:
    case HttpExchange::Failure::tls:
        return ApiUnderlyingError::Type::tls;
    case HttpExchange::Failure::socket:
        return ApiUnderlyingError::Type::socket;
    case HttpExchange::Failure::protocol:
        return ApiUnderlyingError::Type::protocol;
    default:
        return ApiUnderlyingError::Type::none;
    }
}

Json decodeBody(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        return nullptr;
    }
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value and is passed on as one JSON string: an HTML error page reaches the caller as its
    // text, not as a parse failure.
    Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded()) {
        return bytes.toStdString();
    }
    return parsed;
}

} // namespace

HttpTransport::HttpTransport(std::optional<QSslConfiguration> ssl, QObject *parent)
    : QObject(parent), m_ssl(std::move(ssl)), m_pool(this)
{
}

QSslConfiguration HttpTransport::sslConfiguration() const
{
    return trustOrBuild(m_ssl);
}

// Fills in the default port, so that addresses with and without it share one key: host h over
// https gives https:h:443 whether or not the port is written out.
QString HttpTransport::originOf(const QUrl &url)
{
    return url.scheme() + QLatin1Char(':') + url.host() + QLatin1Char(':')
        + QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

void HttpTransport::preconnect(const QUrl &baseUrl, int count, std::chrono::milliseconds connectLimit)
{
    if (baseUrl.scheme() != QLatin1String("https")) {
        return;
    }
    const QString origin = originOf(baseUrl);
    const QString host = baseUrl.host();
    for (int i = 0; i < count; ++i) {
        auto *socket = new QSslSocket(this);
        socket->setSslConfiguration(sslConfiguration());
        if (connectLimit.count() > 0) {
            // The socket is the timer's context, so deleting it earlier cancels the call. A socket
            // that has finished its handshake is left alone, as it may already be in the pool.
            QTimer::singleShot(connectLimit, socket, [socket] {
                if (!socket->isEncrypted()) {
                    socket->abort();
                    socket->deleteLater();
                }
            });
        }
        connect(socket, &QSslSocket::encrypted, this, [this, socket, origin, host] {
            // Cuts the handlers tied to this object first; otherwise a later error on a parked
            // socket would run the errorOccurred handler below and delete a socket the pool owns.
            socket->disconnect(this);
            const QSslCertificate peer = socket->peerCertificate();
            bool allowed = false;
            // An exception from the pin check counts as a refusal. A missing certificate is passed
            // as an empty array, which leaves the verdict to allowsConnection.
            try {
                allowed = ApiPins::allowsConnection(host, peer.isNull() ? QByteArray() : peer.toDer());
            } catch (...) {
                allowed = false;
            }
            if (!allowed) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            m_pool.park(origin, std::unique_ptr<QSslSocket>(socket));
        });
        connect(socket, &QSslSocket::errorOccurred, this, [this, socket] {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        });
        socket->connectToHostEncrypted(host, static_cast<quint16>(baseUrl.port(443)));
    }
}

bool HttpTransport::closesConnection(const ApiRequest &request)
{
    const std::optional<QByteArray> connection = request.headers.value("connection");
    return connection && connection->toLower().contains("close");
}

QUrl HttpTransport::urlFor(const QUrl &baseUrl, const ApiRequest &request)
{
    QUrl url;
    if (request.path.startsWith(QLatin1String("https://")) || request.path.startsWith(QLatin1String("http://"))) {
        // Links the server hands out (downloads, voice clips) may be absolute.
        url = QUrl(request.path, QUrl::TolerantMode);
    } else {
        QString base = baseUrl.toString(QUrl::FullyEncoded);
        // Trims the base and then makes sure the path starts with a slash, so a base ending in
        // /api/ gives /api/v1/me for both v1/me and /v1/me.
        while (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        const QString path = request.path.startsWith(QLatin1Char('/')) ? request.path : QLatin1Char('/') + request.path;
        url = QUrl(base + path, QUrl::TolerantMode);
    }
    // Names and values are percent-encoded before they enter the query, so a separator inside a
    // value stays data: a&b becomes a%26b. StrictMode then takes the text as already encoded. A
    // query written in the path is replaced here, but survives when request.query is empty.
    if (!request.query.isEmpty()) {
        QUrlQuery query;
        for (const auto &[name, value] : request.query) {
            query.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(name)),
                               QString::fromUtf8(QUrl::toPercentEncoding(value)));
        }
        url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}

QByteArray HttpTransport::encode(const QUrl &url, const ApiRequest &request)
{
    QByteArray body;
    QByteArray contentType;
    bool hasBody = false;
    if (const auto *json = std::get_if<JsonBody>(&request.body)) {
        body = json->text;
        contentType = "application/json";
        hasBody = true;
    } else if (const auto *form = std::get_if<MultipartForm>(&request.body)) {
        // Twelve random bytes give 24 hex digits, so the boundary has 28 characters and is very
        // unlikely to occur in the form's data, which is not searched for it.
        const QByteArray boundary = "lms-" + crypto::toHex(crypto::randomBytes(12));
        body = encodeMultipart(*form, boundary);
        contentType = "multipart/form-data; boundary=" + boundary;
        hasBody = true;
    }

    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty()) {
        target = "/";
    }
    if (url.hasQuery()) {
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // port() is -1 when the address names none, so Host carries a port only if one was written
    // out, whereas originOf fills in the default.
    if (url.port() > 0) {
        host += ':' + QByteArray::number(url.port());
    }

    // A JSON body keeps a content type the caller chose; a form always names its own boundary.
    const bool multipart = std::holds_alternative<MultipartForm>(request.body);
    const bool ownContentType = multipart || (hasBody && !request.headers.contains("content-type"));
    QByteArray out = request.method.toUpper() + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : request.headers.entries()) {
        // The caller's Host and Content-Length are dropped because this method writes its own; a
        // second, differing copy would make the request ambiguous.
        const bool managed = name.compare("host", Qt::CaseInsensitive) == 0
            || name.compare("content-length", Qt::CaseInsensitive) == 0
            || (multipart && name.compare("content-type", Qt::CaseInsensitive) == 0);
        if (!managed) {
            out += name + ": " + value + "\r\n";
        }
    }
    if (ownContentType) {
        out += "Content-Type: " + contentType + "\r\n";
    }
    const QByteArray method = request.method.toUpper();
    // A POST, PUT or PATCH without a body still announces a length of 0, which tells the server
    // that nothing follows; a GET without a body gets no length header.
    if (hasBody || method == "POST" || method == "PUT" || method == "PATCH") {
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    out += "\r\n";
    out += body;
    return out;
}

QString HttpTransport::statusSentence(int status)
{
    return QStringLiteral("سرور پاسخ معتبری نداد (کد %1). لطفاً دوباره تلاش کنید.").arg(status);
}

QString HttpTransport::exchangeSentence(HttpExchange::Failure failure)
{
    switch (failure) {
    case HttpExchange::Failure::connectTimeout:
    case HttpExchange::Failure::sendTimeout:
    case HttpExchange::Failure::receiveTimeout:
        return QStringLiteral("سرور در زمان مقرر پاسخ نداد. لطفاً دوباره تلاش کنید.");
    case HttpExchange::Failure::protocol:
        return QStringLiteral("پاسخ سرور خوانا نبود. لطفاً دوباره تلاش کنید.");
    case HttpExchange::Failure::refusedPeer:
    case HttpExchange::Failure::tls:
        return QStringLiteral("گواهی امنیتی سرور پذیرفته نشد.");
    case HttpExchange::Failure::socket:
    case HttpExchange::Failure::none:
        break;
    }
    return QStringLiteral("خطای شبکه. اتصال به سرور را بررسی کنید.");
}

// The arguments are taken by value because the coroutine can suspend below, and references could
// dangle before it resumes.
QCoro::Task<ApiResponse> HttpTransport::transmit(QUrl baseUrl, ApiRequest request, TransportLimits limits)
{
    const QUrl url = urlFor(baseUrl, request);
    const QByteArray wire = encode(url, request);
    const bool keepAlive = !closesConnection(request);
    const QString origin = originOf(url);
    HttpExchange exchange(sslConfiguration(), [](const QString &host, const QByteArray &der) {
        return ApiPins::allowsConnection(host, der);
    });
    exchange.start(url, wire, {limits.connect, limits.send, limits.receive}, keepAlive ? m_pool.take(origin) : nullptr,
                   keepAlive);
    // If the exchange already ended inside start, its done signal has passed, and waiting for it
    // now would never resume.
    if (!exchange.finished()) {
        co_await qCoro(&exchange, &HttpExchange::done);
    }
    // Runs before either throw below, so failed exchanges and error statuses pass through here
    // too. Whether the connection is fit to keep is not decided in this method.
    m_pool.park(origin, exchange.takeConnection());

    if (exchange.failure() != HttpExchange::Failure::none) {
        // The English description stays with the underlying error, for the retry rules and logs.
        throw ApiException(kindFor(exchange.failure()), request, std::nullopt,
                           {underlyingFor(exchange.failure()), exchange.errorText()},
                           exchangeSentence(exchange.failure()));
    }
    ApiResponse response;
    response.status = exchange.status();
    response.headers = exchange.headers();
    response.bytes = exchange.body();
    // Decoded before the status is judged, so the exception for a failed status carries the parsed
    // body as well.
    if (request.responseType == ResponseType::json) {
        response.body = decodeBody(response.bytes);
    }
    if (response.status < 200 || response.status > 299) {
        // Built before the throw because response is moved into the exception there, and the order
        // in which arguments are evaluated is not fixed.
        const QString message = statusSentence(response.status);
        throw ApiException(ApiErrorKind::badResponse, request, std::move(response), {}, message);
    }
    co_return response;
}

} // namespace lms
