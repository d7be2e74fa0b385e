#pragma once

#include "PlaybackEngine.h"
#include "PlayerPageOptions.h"
#include "PlayerServer.h"
#include "records/Course.h"
#include "records/PlaybackSession.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lms {

// Ends a playback session without waiting; `what` names it in the log if that fails.
void endPlaybackLater(std::shared_ptr<PlayerServer> server, const QString &token, const char *what);

// The player page's server sessions: the current lesson's (opened, kept alive by heartbeats that
// report where the engine is, ended) and at most one opened ahead for the next lesson. Whatever
// is still open when this goes is ended without waiting.
class PlaybackSessions : public QObject {
    Q_OBJECT

public:
    PlaybackSessions(std::shared_ptr<PlayerServer> server, std::shared_ptr<PlaybackEngine> engine,
                     PlayerPageOptions options, QObject *parent = nullptr);
    ~PlaybackSessions() override;

    // The lesson's session: the one prefetched for it while still valid, otherwise a new one
    // (a failed start is tried once more after a short pause).
    QCoro::Task<PlaybackSession> acquire(qint64 lessonId);
    // `session` becomes the current one. Its heartbeats report `heldSeconds` until
    // markPositioned(), so a server that stores the reported position keeps the resume point
    // while the student decides where to start.
    void adopt(const PlaybackSession &session, qint64 heldSeconds);
    // Holds the student's activity (no idle sign-out) while a lesson is open.
    void holdActivity();
    void startHeartbeats();
    // Stops heartbeats and the activity hold and hands the current session's token over for
    // ending; the page is between lessons afterwards.
    std::optional<QString> detachCurrent();
    // Ends a session the page no longer wants, without waiting.
    void endLater(const QString &token, const char *what);

    // Where heartbeats say the media stands until it has been positioned.
    void holdPosition(qint64 seconds) { m_heldPosition = seconds; }
    void markPositioned();
    [[nodiscard]] bool heartbeatIsFresh() const;
    // The lesson waits for a dropped link: time spent so is not played time.
    void setStalled(bool stalled);

    // Opens a session for `next` once the prefetch delay has passed, while `stillWanted` says the
    // page still shows the lesson it follows.
    void scheduleNextLessonPrefetch(const std::optional<Lesson> &next, std::function<bool()> stillWanted);
    // Stops the prefetch timers but keeps a prefetched session for the lesson about to open.
    void pausePrefetch();
    void _clearPrefetchLocal(bool endRemote);

    // NOLINTBEGIN(readability-identifier-naming): the names the player code knows them by
    QCoro::Task<void> _ping();
    QCoro::Task<void> _pingPrefetch();
    QCoro::Task<void> _prefetchLessonSession(Lesson lesson);
    // NOLINTEND(readability-identifier-naming)

    [[nodiscard]] std::optional<QString> sessionToken() const { return m_sessionToken; }
    [[nodiscard]] std::optional<qint64> prefetchedLessonId() const { return m_prefetchedLessonId; }
    [[nodiscard]] std::optional<PlaybackSession> prefetchedSession() const { return m_prefetchedSession; }
    [[nodiscard]] std::optional<qint64> heldPosition() const { return m_heldPosition; }
    [[nodiscard]] bool holdsActivity() const { return m_holdsActivity; }
    [[nodiscard]] bool heartbeatRunning() const { return m_heartbeatTimer.isActive(); }
    [[nodiscard]] bool prefetchScheduled() const { return m_prefetchTimer.isActive(); }
    // Played seconds whose heartbeat failed, sent with the next one.
    [[nodiscard]] qint64 unreportedSeconds() const { return m_unreported; }

signals:
    // The server no longer knows the current session (ended or expired): the page opens a new one.
    void sessionLost();

private:
    QCoro::Task<PlaybackSession> _openSessionWithRetry(qint64 lessonId);
    std::optional<PlaybackSession> _takePrefetchIfMatches(qint64 lessonId);
    void _releasePlaybackSession();

    std::shared_ptr<PlayerServer> m_server;
    std::shared_ptr<PlaybackEngine> m_engine;
    PlayerPageOptions m_options;

    std::optional<QString> m_sessionToken;
    std::optional<std::chrono::milliseconds> m_lastHeartbeatAt;
    bool m_holdsActivity = false;
    std::optional<qint64> m_heldPosition;
    // Played seconds count from here, not from a heartbeat sent while the question waited.
    std::optional<std::chrono::milliseconds> m_positionedAt;
    bool m_pingInFlight = false;
    qint64 m_unreported = 0;
    std::optional<std::chrono::milliseconds> m_stalledSince;
    std::chrono::milliseconds m_stalledTotal{0};

    std::optional<PlaybackSession> m_prefetchedSession;
    std::optional<qint64> m_prefetchedLessonId;
    std::optional<Lesson> m_prefetchTarget;
    std::function<bool()> m_prefetchWanted;

    QTimer m_heartbeatTimer;
    QTimer m_prefetchTimer;
    QTimer m_prefetchHeartbeatTimer;
};

} // namespace lms
