#pragma once

#include "StreamProxyServer.h"
#include "records/LearningRecords.h"
#include "records/PlaybackSession.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace lms {

class ApiClient;
class LmsRepository;

// The server side of one player page: the repository operations it calls and the stream proxy
// it starts for each session. Every call goes to the repository; the operations are virtual so
// that a caller can observe them (the session accounting in the end-to-end tests).
class PlayerServer {
public:
    PlayerServer(LmsRepository &repository, ApiClient &api, StreamProxyOptions proxyOptions = {});
    virtual ~PlayerServer() = default;
    PlayerServer(const PlayerServer &) = delete;
    PlayerServer &operator=(const PlayerServer &) = delete;

    virtual QCoro::Task<PlaybackSession> startPlayback(qint64 lessonId, bool prefetch);
    virtual QCoro::Task<void> heartbeat(QString sessionToken, qint64 positionSeconds, qint64 playedSeconds,
                                        bool isPlaying);
    // Never fails.
    virtual QCoro::Task<void> endPlayback(QString sessionToken);
    virtual QCoro::Task<void> completeLesson(qint64 lessonId);
    virtual QCoro::Task<QList<LessonNote>> lessonNotes(qint64 lessonId);
    virtual QCoro::Task<LessonNote> createLessonNote(qint64 lessonId, QString body, qint64 positionSeconds);
    virtual QCoro::Task<LessonNote> updateLessonNote(qint64 noteId, QString body);
    virtual QCoro::Task<void> deleteLessonNote(qint64 noteId);
    virtual QCoro::Task<void> saveBookmark(std::optional<qint64> faslId, qint64 lessonId, qint64 positionSeconds);

    // A stopped-on-release proxy for `session`: the last owner stops it and deletes it from the
    // event loop, so a warm-up still running on it ends before the object goes.
    std::shared_ptr<StreamProxyServer> createProxy(const PlaybackSession &session);
    // Opens the connection to the media host while the session is being asked for: the host of
    // the last session's media, or at first the API's, where this platform serves its media.
    void openMediaConnection();

private:
    std::shared_ptr<QNetworkAccessManager> mediaNetwork();

    LmsRepository &m_repository;
    ApiClient &m_api;
    StreamProxyOptions m_proxyOptions;
    // Shared by this page's proxies, so that a connection opened early or left by the last lesson
    // is used again.
    std::shared_ptr<QNetworkAccessManager> m_mediaNetwork;
    QUrl m_mediaOrigin;
};

} // namespace lms
