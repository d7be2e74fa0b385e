/*
 * Acts as the student's browser at the payment gateway. openUrl() records the address and, unless
 * the choice is Leave, fetches the page; press() then posts its confirm or cancel form. Both
 * requests are asynchronous, so an event loop must run before m_settled or m_error tells the
 * outcome.
 */
#include "GatewayBrowser.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>

namespace lms::test {

GatewayBrowser::GatewayBrowser(const QString &caFile) : m_ssl(QSslConfiguration::defaultConfiguration())
{
    m_ssl.addCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
}

bool GatewayBrowser::openUrl(const QUrl &url)
{
    m_opened.append(url);
    if (m_choice == Choice::Leave) {
        return true;
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    QNetworkReply *reply = m_network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            m_error = reply->errorString();
            return;
        }
        press(url, reply->readAll());
    });
    // Returned before the page has arrived; a later failure shows only in m_error.
    return true;
}

void GatewayBrowser::press(const QUrl &page, const QByteArray &html)
{
    // The gateway page holds one form per button; pick the pay or the fail one as a student would.
    const QString which = m_choice == Choice::Pay ? QStringLiteral("confirm") : QStringLiteral("cancel");
    // Takes the first form whose action ends in the chosen word, such as "/x/confirm".
    const QRegularExpression form(QStringLiteral("action=\"([^\"]*/%1)\"").arg(which));
    const QRegularExpressionMatch match = form.match(QString::fromUtf8(html));
    if (!match.hasMatch()) {
        m_error = QStringLiteral("no %1 form on %2").arg(which, page.toString());
        return;
    }
    // A relative action is resolved against the page's address.
    QNetworkRequest request(page.resolved(QUrl(match.captured(1))));
    request.setSslConfiguration(m_ssl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_network.post(request, QByteArray());
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            m_error = reply->errorString();
            return;
        }
        // Counted only once the gateway has answered the form without an error.
        ++m_settled;
    });
}

} // namespace lms::test
