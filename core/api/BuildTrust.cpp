/*
 * Supplies the TLS configuration for connections when the caller brings none.
 */
#include "api/BuildTrust.h"

#include "lms/BuildConfig.h"

#include <QLoggingCategory>
#include <QSslCertificate>

namespace lms {

Q_DECLARE_LOGGING_CATEGORY(lcApi)

QSslConfiguration buildTrust()
{
    // The lambda runs once, even with several threads calling; later changes to Qt's default
    // configuration are not picked up.
    static const QSslConfiguration trust = [] {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        const QString extraCa = QString::fromUtf8(build::extraCaFile.data(), qsizetype(build::extraCaFile.size()));
        if (!extraCa.isEmpty()) {
            const auto certificates = QSslCertificate::fromPath(extraCa, QSsl::Pem);
            if (certificates.isEmpty()) {
                qCWarning(lcApi) << "extra CA file holds no certificate:" << extraCa;
            }
            // With an empty list this adds nothing and the default authorities remain.
            ssl.addCaCertificates(certificates);
        }
        return ssl;
    }();
    return trust;
}

// A chosen configuration replaces the build's entirely; the extra authority is not merged into it.
QSslConfiguration trustOrBuild(const std::optional<QSslConfiguration> &chosen)
{
    return chosen ? *chosen : buildTrust();
}

} // namespace lms
