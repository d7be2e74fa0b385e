/*
 * Passes the page's server calls on to the repository and builds the stream proxy for a playback
 * session. The proxies and the early connection share one lazily made network manager, so an open
 * connection can serve the next lesson. createProxy notes the media origin of its session, and
 * openMediaConnection uses it the next time. The repository and the API client are held by
 * reference and must outlive this object.
 */
#include "PlayerServer.h"

#include "api/ApiClient.h"
#include "pinning/ApiPins.h"
#include "repository/LmsRepository.h"

#include <QNetworkAccessManager>

namespace lms {

PlayerServer::PlayerServer(LmsRepository &repository, ApiClient &api, StreamProxyOptions proxyOptions)
    : m_repository(repository), m_api(api), m_proxyOptions(std::move(proxyOptions))
{
}

QCoro::Task<PlaybackSession> PlayerServer::startPlayback(qint64 lessonId, bool prefetch)
{
    return m_repository.startPlayback(lessonId, prefetch);
}

QCoro::Task<void> PlayerServer::heartbeat(QString sessionToken, qint64 positionSeconds, qint64 playedSeconds,
                                          bool isPlaying)
{
    return m_repository.heartbeat(std::move(sessionToken), positionSeconds, playedSeconds, isPlaying);
}

QCoro::Task<void> PlayerServer::endPlayback(QString sessionToken)
{
    return m_repository.endPlayback(std::move(sessionToken));
}

QCoro::Task<void> PlayerServer::completeLesson(qint64 lessonId)
{
    return m_repository.completeLesson(lessonId);
}

QCoro::Task<QList<LessonNote>> PlayerServer::lessonNotes(qint64 lessonId)
{
    return m_repository.lessonNotes(lessonId);
}

QCoro::Task<LessonNote> PlayerServer::createLessonNote(qint64 lessonId, QString body, qint64 positionSeconds)
{
    return m_repository.createLessonNote(lessonId, std::move(body), positionSeconds);
}

QCoro::Task<LessonNote> PlayerServer::updateLessonNote(qint64 noteId, QString body)
{
    return m_repository.updateLessonNote(noteId, std::move(body));
}

QCoro::Task<void> PlayerServer::deleteLessonNote(qint64 noteId)
{
    return m_repository.deleteLessonNote(noteId);
}

// Fixes the kind of the bookmark to "lesson"; the caller gives the place within it.
QCoro::Task<void> PlayerServer::saveBookmark(std::optional<qint64> faslId, qint64 lessonId, qint64 positionSeconds)
{
    co_await m_repository.saveBookmark(QStringLiteral("lesson"), faslId, lessonId, positionSeconds);
}

std::shared_ptr<StreamProxyServer> PlayerServer::createProxy(const PlaybackSession &session)
{
    // The three callbacks hold this plain pointer, not the PlayerServer, so the API client must
    // also outlive the proxies that call them.
    ApiClient *api = &m_api;
    StreamProxyServer::ReadAccessToken read = [api] { return api->readAccessToken(); };
    StreamProxyServer::RefreshAccessToken refresh = [api] { return api->refreshAccessToken(); };
    StreamProxyServer::SignedHeaders sign = [api](QString method, QString path, QByteArray body) {
        return api->signedRequestHeaders(std::move(method), std::move(path), std::move(body));
    };
    // A lesson page's proxy reads ahead and waits for a dropped link instead of ending the range.
    StreamProxyOptions options = m_proxyOptions;
    // Set on a copy; m_proxyOptions keeps the values it was constructed with.
    options.rideOutOutages = true;
    options.readAhead = true;
    options.upstream = mediaNetwork();
    // Keeps scheme, host and port and drops path, query and fragment, which is all that is needed
    // to connect early.
    m_mediaOrigin = QUrl(session.mediaUrl).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return std::shared_ptr<StreamProxyServer>(new StreamProxyServer(session, read, refresh, sign, options),
                                              [](StreamProxyServer *proxy) {
                                                  // Stopping comes first, so the proxy ends its work
                                                  // now, while the object itself stays until the event
                                                  // loop deletes it.
                                                  proxy->stop();
                                                  proxy->deleteLater();
                                              });
}

void PlayerServer::openMediaConnection()
{
    // Before the first proxy exists m_mediaOrigin is empty and thus not valid, so the API's
    // address is used. An origin without a host is skipped.
    const QUrl origin = m_mediaOrigin.isValid() ? m_mediaOrigin : m_api.baseUrl();
    if (origin.isValid() && !origin.host().isEmpty()) {
        StreamProxyServer::openConnectionEarly(*mediaNetwork(), origin, m_proxyOptions.ssl);
    }
}

std::shared_ptr<QNetworkAccessManager> PlayerServer::mediaNetwork()
{
    if (!m_mediaNetwork) {
        // The proxies own a share through their options, so the manager can outlive this object;
        // the last owner leaves its deletion to the event loop.
        m_mediaNetwork = std::shared_ptr<QNetworkAccessManager>(
            new QNetworkAccessManager, [](QNetworkAccessManager *manager) { manager->deleteLater(); });
        // Replies check the host key themselves; a connection opened early has no reply of ours.
        ApiPins::guard(m_mediaNetwork.get());
    }
    return m_mediaNetwork;
}

} // namespace lms
