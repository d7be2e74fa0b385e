/*
 * Builds the one-line log text of a failed call once, in the constructor, so that what() only
 * hands out stored bytes.
 */
#include "api/ApiException.h"

#include <QRegularExpression>

namespace lms {

QString loggablePath(const QString &path)
{
    static const QRegularExpression playbackToken(QStringLiteral("(/playback/)[^/?]+"));
    QString out = path.section(QLatin1Char('?'), 0, 0);
    out.replace(playbackToken, QStringLiteral("\\1*"));
    return out;
}

ApiException::ApiException(ApiErrorKind kind, ApiRequest request, std::optional<ApiResponse> response,
                           ApiUnderlyingError underlying, QString message)
    : m_kind(kind), m_request(std::move(request)), m_response(std::move(response)), m_underlying(std::move(underlying)),
      m_message(std::move(message))
{
    // Diagnostics only: method, path and status, never headers (they carry the bearer token).
    m_what = m_request.method + ' ' + loggablePath(m_request.path).toUtf8();
    // No response means no status part, so a call that got no answer logs only method, path and
    // any message.
    if (const auto s = status()) {
        m_what += " -> " + QByteArray::number(*s);
    }
    if (!m_message.isEmpty()) {
        m_what += ": " + m_message.toUtf8();
    }
}

std::optional<int> ApiException::status() const
{
    if (m_response) {
        return m_response->status;
    }
    return std::nullopt;
}

} // namespace lms
