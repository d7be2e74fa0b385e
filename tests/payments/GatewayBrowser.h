#pragma once

#include "services/WebAddressOpener.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

namespace lms::test {

// The student's browser on the embedded server's payment gateway: it loads the address it is
// handed over HTTPS (trusting the server's CA) and then, as the test chose, presses pay, presses
// fail, or leaves the page open.
class GatewayBrowser final : public WebAddressOpener {
public:
    enum class Choice { Pay, Fail, Leave };

    explicit GatewayBrowser(const QString &caFile);

    bool openUrl(const QUrl &url) override;

    void setChoice(Choice choice) { m_choice = choice; }
    [[nodiscard]] const QList<QUrl> &opened() const { return m_opened; }
    // Gateway pages that answered a press (pay or fail) with success.
    [[nodiscard]] int settled() const { return m_settled; }
    // The last failure of loading or pressing, empty when none.
    [[nodiscard]] const QString &error() const { return m_error; }

private:
    void press(const QUrl &page, const QByteArray &html);

    QNetworkAccessManager m_network;
    QSslConfiguration m_ssl;
    Choice m_choice = Choice::Pay;
    QList<QUrl> m_opened;
    int m_settled = 0;
    QString m_error;
};

} // namespace lms::test
