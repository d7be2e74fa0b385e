#include "kit/ImageFetch.h"

#include "errors/Errors.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

namespace lms {

namespace {

constexpr int kConnectTimeoutMs = 20'000;

} // namespace

QCoro::Task<QByteArray> fetchImageBytes(QString url)
{
    // Image addresses come from the server: only web addresses, never local files or resources.
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        throw StateError(QStringLiteral("unsupported image address"));
    }
    // A client per download, closed (destroyed) on every way out.
    auto client = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request{address};
    request.setRawHeader("accept", "image/*,*/*");
    // Qt has no separate connect limit; an idle transfer of 20 seconds covers a silent connect.
    request.setTransferTimeout(kConnectTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(client->get(request));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw StateError(reply->errorString());
    }
    const int code = status.toInt();
    if (code < 200 || code > 299) {
        throw StateError(QStringLiteral("HTTP ") + QString::number(code));
    }
    QByteArray bytes = reply->readAll();
    if (bytes.isEmpty()) {
        throw StateError(QStringLiteral("empty body"));
    }
    co_return bytes;
}

} // namespace lms
