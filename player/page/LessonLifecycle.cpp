/*
 * Takes lessons through their playback with coroutines, of which an older one may still be waiting
 * when a newer one begins. _start obtains a session, serves its media through a stream proxy and
 * has the engine open the proxy's address; _switchLesson runs _teardown and then _start. The
 * generation counter ties them together: _teardown raises it before its first wait, and _start
 * compares it with its own copy after its waits, so an overtaken start ends without touching the
 * new lesson's state. Sessions, opening, watch and notes are held by reference and must outlive
 * this object.
 */
#include "LessonLifecycle.h"

#include "LessonProperties.h"
#include "PlayerLogging.h"
#include "StreamProxyServer.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "errors/Errors.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace lms {

namespace {

void logEntry(const QString &entry)
{
    qCInfo(lcPlayer).noquote() << entry;
}

// Lines that also go to the debug console.
void logConsole(const QString &consoleLine, const QString &entry)
{
    qDebug().noquote() << consoleLine;
    logEntry(entry);
}

} // namespace

LessonLifecycle::LessonLifecycle(std::shared_ptr<PlayerServer> server, std::shared_ptr<PlaybackEngine> engine,
                                 PlaybackSessions &sessions, LessonOpening &opening, FirstFrameWatch &firstFrameWatch,
                                 PlayerLessonNotes &lessonNotes, Page page, QObject *parent)
    : QObject(parent), m_server(std::move(server)), m_engine(std::move(engine)), m_sessions(sessions),
      m_opening(opening), m_firstFrameWatch(firstFrameWatch), m_lessonNotes(lessonNotes), m_page(std::move(page))
{
}

LessonLifecycle::~LessonLifecycle()
{
    stopProxy();
}

// The member is emptied before the proxy is stopped, so a second call finds nothing to stop.
void LessonLifecycle::stopProxy()
{
    if (const std::shared_ptr<StreamProxyServer> proxy = std::exchange(m_proxy, nullptr)) {
        proxy->stop();
    }
}

QCoro::Task<void> LessonLifecycle::_start()
{
    QPointer<LessonLifecycle> self(this);
    const quint64 generation = m_generation;
    const std::shared_ptr<PlayerServer> server = m_server;
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    const auto current = [&self, generation] { return !self.isNull() && self->m_generation == generation; };

    try {
        // The media host's handshake runs beside the request for the session, not after it.
        server->openMediaConnection();
        const PlaybackSession session = co_await m_sessions.acquire(m_page.activeLesson().id);
        // A session the page no longer wants (left, or another lesson chosen meanwhile) is
        // ended at once, so none outlives the page.
        if (!current()) {
            endPlaybackLater(server, session.sessionToken, "end of playback");
            co_return;
        }
        const Lesson lesson = m_page.activeLesson();
        // The session's resume point wins from 1 second up: 90 there gives 90, while 0 with a
        // lesson position of 40 gives 40. A negative lesson position becomes 0.
        m_sessions.adopt(
            session, session.resumeSeconds >= 1 ? session.resumeSeconds : std::max<qint64>(0, lesson.positionSeconds));
        logEntry(QStringLiteral("playback session ok lesson=%1 mpegts=%2 len=%3 url=%4")
                     .arg(lesson.id)
                     .arg(boolText(session.isMpegTs))
                     .arg(session.plaintextLength + session.watermarkExtra)
                     // Only the host: the media path may carry the session token.
                     .arg(QUrl(session.mediaUrl).adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString()));

        const std::shared_ptr<StreamProxyServer> proxy = m_server->createProxy(session);
        m_proxy = proxy;
        const QUrl url = proxy->start();
        m_mediaUrl = url;
        // A signal is passed on only while the lesson this proxy belongs to is current, so a late
        // one from an earlier proxy cannot reach the new lesson.
        connect(proxy.get(), &StreamProxyServer::linkTroubleChanged, this, [self, generation](bool trouble) {
            if (!self.isNull() && self->m_generation == generation) {
                emit self->linkTroubleChanged(trouble);
            }
        });
        connect(proxy.get(), &StreamProxyServer::sessionGone, this, [self, generation] {
            if (!self.isNull() && self->m_generation == generation) {
                emit self->sessionGone();
            }
        });
        // The watch must know the address before the engine opens it, as a failed open is retried
        // from there.
        m_firstFrameWatch.mediaServed(url);
        m_sessions.holdActivity();
        const QString shownUrl = url.adjusted(QUrl::RemoveQuery).toString();
        logConsole(QStringLiteral("lms_player proxy ready ") + shownUrl, QStringLiteral("proxy ready ") + shownUrl);

        co_await applyLessonProperties(*engine, session.isMpegTs);
        if (!current()) {
            co_return;
        }
        try {
            co_await engine->stop();
        } catch (...) {
        }
        if (!current()) {
            co_return;
        }

        // The first heartbeat overlaps the warm-up.
        QCoro::Task<void> ping = m_sessions._ping();
        // A QCoro task begins running when it is called, so the ping is already under way. The
        // warm-up's failure is kept aside so that the ping is finished before the error is
        // reported.
        std::exception_ptr warmUpFailure;
        try {
            co_await proxy->warmUp();
        } catch (...) {
            warmUpFailure = std::current_exception();
        }
        co_await ping;
        if (!current()) {
            co_return;
        }
        if (warmUpFailure) {
            std::rethrow_exception(warmUpFailure);
        }
        m_sessions.startHeartbeats();

        // A given start comes first, then the session's point from 1 second up, then the lesson's
        // own: with 120 given and 90 in the session, the start is 120 and no question is asked.
        const std::optional<qint64> given = m_page.givenStart();
        qint64 startSeconds = lesson.resumeSeconds();
        if (given) {
            startSeconds = *given;
        } else if (session.resumeSeconds >= 1) {
            startSeconds = session.resumeSeconds;
        }
        const std::optional<qint64> resolved = co_await m_opening.resolveStart(startSeconds, given);
        if (!current()) {
            co_return;
        }
        if (!resolved) {
            co_await m_page.leave();
            co_return;
        }
        // The resume question can stay open for a long time, so a heartbeat that has gone stale is
        // renewed before the media is opened.
        if (!m_sessions.heartbeatIsFresh()) {
            co_await m_sessions._ping();
            if (!current()) {
                co_return;
            }
        }
        // Set before the opening, so a retry after a failed open starts at the same second.
        m_firstFrameWatch.setResumeTarget(*resolved);
        logEntry(QStringLiteral("opening media resume=%1").arg(*resolved));
        co_await m_opening.openAt(url, *resolved);
        if (!current()) {
            co_return;
        }
        emit ready();
        logEntry(QStringLiteral("playback UI ready w=%1 h=%2 playing=%3")
                     .arg(engine->videoWidth())
                     .arg(engine->videoHeight())
                     .arg(boolText(engine->playing())));
        // A watch-dog of an earlier lesson never touches the player of the next one.
        const std::function<bool()> stillWatching = [self, generation] {
            // The watch also ends once the session has no token or the page already shows an
            // error, so it neither reopens ended media nor replaces that message.
            return !self.isNull() && self->m_generation == generation && self->m_sessions.sessionToken()
                && !self->m_page.showsError();
        };
        // Detached, because the watch may take long and the prefetch below must not wait for it.
        runDetached(m_firstFrameWatch._ensureFirstFrame(url, *resolved, stillWatching), lcPlayer(),
                    "first-frame watch-dog");
        m_sessions.scheduleNextLessonPrefetch(m_page.nextLesson(), [self, generation] {
            return !self.isNull() && self->m_generation == generation && !self->m_page.leaving();
        });
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!current()) {
            co_return;
        }
        logEntry(QStringLiteral("start failed: ") + describeException(failure));
        emit startFailed(ApiMessages::messageFrom(failure));
    }
}

QCoro::Task<void> LessonLifecycle::_switchLesson(Lesson lesson)
{
    if (lesson.id == m_page.activeLesson().id || !lesson.hasVideo) {
        co_return;
    }
    if (!lesson.isUnlocked) {
        emit lockedLessonChosen();
        co_return;
    }
    QPointer<LessonLifecycle> self(this);
    emit lessonChosen(lesson);

    // Read before the tear-down, which may clear the prefetch; one made for this very lesson is
    // then only paused.
    const bool keepPrefetch = m_sessions.prefetchedLessonId() == lesson.id;
    QCoro::Task<void> teardown = _teardown(!keepPrefetch);
    // The tear-down has counted itself already: a later switch or leave changes this again.
    const quint64 generation = m_generation;
    co_await teardown;
    if (self.isNull() || self->m_generation != generation || self->m_page.leaving()) {
        co_return;
    }
    runDetached(m_lessonNotes._loadLessonNotes(), lcPlayer(), "notes load");
    co_await _start();
}

// The order matters: the generation is raised and the token and proxy are taken out before the
// first wait, so a newer start can fill the members without this call touching them afterwards.
// The engine halts before the proxy it reads from stops, and the session ends last.
QCoro::Task<void> LessonLifecycle::_teardown(bool clearPrefetch)
{
    ++m_generation;
    emit closing();
    const std::optional<QString> token = m_sessions.detachCurrent();
    if (clearPrefetch) {
        m_sessions._clearPrefetchLocal(true);
    } else {
        m_sessions.pausePrefetch();
    }
    const std::shared_ptr<StreamProxyServer> proxy = std::exchange(m_proxy, nullptr);
    m_firstFrameWatch.mediaClosed();
    const std::shared_ptr<PlayerServer> server = m_server;
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    if (!m_page.playerReleased()) {
        co_await engine->halt();
    }
    if (proxy) {
        proxy->stop();
    }
    if (token) {
        co_await server->endPlayback(*token);
    }
}

} // namespace lms
