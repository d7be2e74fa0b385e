/*
 * Opens, keeps alive and ends the playback sessions a player holds on the server. The usual path
 * is acquire(), adopt(), startHeartbeats(), then markPositioned() once the media stands where it
 * should, and detachCurrent() before the next lesson. Heartbeats turn engine state, stall time and
 * seconds left over from failed reports into one count of played time. A second, optional session
 * is opened ahead on a timer and handed out by acquire() if it matches. Coroutines copy what they
 * need before waiting and check a QPointer afterwards where they touch members, since this object
 * may be destroyed meanwhile.
 */
#include "PlaybackSessions.h"

#include "PlayerLogging.h"
#include "api/ApiException.h"
#include "async/Detached.h"
#include "errors/Errors.h"
#include "startup/SessionActivity.h"

#include <QCoroTimer>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace lms {

namespace {

using std::chrono::milliseconds;

void logEntry(const QString &entry)
{
    qCInfo(lcPlayer).noquote() << entry;
}

// Truncates, so 2999 ms counts as 2 seconds and a part second is not reported as played.
qint64 wholeSeconds(milliseconds time)
{
    return std::chrono::duration_cast<std::chrono::seconds>(time).count();
}

// Takes both arguments by value so that the coroutine frame owns them: the call can then finish
// after the object that started it is gone.
QCoro::Task<void> endDetached(std::shared_ptr<PlayerServer> server, QString token)
{
    co_await server->endPlayback(std::move(token));
}

} // namespace

void endPlaybackLater(std::shared_ptr<PlayerServer> server, const QString &token, const char *what)
{
    runDetached(endDetached(std::move(server), token), lcPlayer(), what);
}

PlaybackSessions::PlaybackSessions(std::shared_ptr<PlayerServer> server, std::shared_ptr<PlaybackEngine> engine,
                                   PlayerPageOptions options, QObject *parent)
    : QObject(parent), m_server(std::move(server)), m_engine(std::move(engine)), m_options(std::move(options))
{
    m_heartbeatTimer.setInterval(m_options.heartbeatInterval);
    // Only the prefetch timer fires once per start; the two heartbeat timers repeat until stopped.
    m_prefetchTimer.setSingleShot(true);
    m_prefetchHeartbeatTimer.setInterval(m_options.prefetchHeartbeatInterval);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, [this] {
        // On a dropped link heartbeats wait long: one at a time, so none reports the same seconds twice.
        if (!m_pingInFlight) {
            runDetached(_ping(), lcPlayer(), "heartbeat");
        }
    });
    connect(&m_prefetchTimer, &QTimer::timeout, this, [this] {
        if (m_prefetchTarget) {
            runDetached(_prefetchLessonSession(*m_prefetchTarget), lcPlayer(), "prefetch");
        }
    });
    connect(&m_prefetchHeartbeatTimer, &QTimer::timeout, this,
            [this] { runDetached(_pingPrefetch(), lcPlayer(), "prefetch heartbeat"); });
}

// The end requests run detached with their own hold on the server, so they don't need this object
// once the destructor returns. Emptying each optional first means a session is handed over for
// ending once.
PlaybackSessions::~PlaybackSessions()
{
    _releasePlaybackSession();
    m_heartbeatTimer.stop();
    m_prefetchTimer.stop();
    m_prefetchHeartbeatTimer.stop();
    if (const std::optional<QString> token = std::exchange(m_sessionToken, std::nullopt)) {
        endLater(*token, "end of playback");
    }
    if (const std::optional<PlaybackSession> prefetched = std::exchange(m_prefetchedSession, std::nullopt)) {
        endLater(prefetched->sessionToken, "end of prefetch");
    }
}

QCoro::Task<PlaybackSession> PlaybackSessions::acquire(qint64 lessonId)
{
    // A matching prefetch is removed from the members here, so from now on the caller holds the
    // session and must adopt or end it.
    const std::optional<PlaybackSession> prefetched = _takePrefetchIfMatches(lessonId);
    if (prefetched) {
        logEntry(QStringLiteral("using prefetched session lesson=%1").arg(lessonId));
        PlaybackSession taken = *prefetched;
        co_return taken;
    }
    PlaybackSession session = co_await _openSessionWithRetry(lessonId);
    co_return session;
}

// Tries twice with a pause between. The first failure is only logged; the second reaches the
// caller of acquire(). Server and pause are copied first, so nothing after a wait reads a member.
QCoro::Task<PlaybackSession> PlaybackSessions::_openSessionWithRetry(qint64 lessonId)
{
    const std::shared_ptr<PlayerServer> server = m_server;
    const milliseconds pause = m_options.sessionRetryPause;
    try {
        PlaybackSession first = co_await server->startPlayback(lessonId, false);
        co_return first;
    } catch (...) {
        logEntry(QStringLiteral("playback session failed, retrying: ") + describeException(std::current_exception()));
    }
    // The pause and second try stand outside the handler because C++ doesn't allow co_await inside
    // a catch block.
    co_await QCoro::sleepFor(pause);
    PlaybackSession second = co_await server->startPlayback(lessonId, false);
    co_return second;
}

// Replaces the token without ending the session it named, so detachCurrent() has to come first
// when one is open. That call also clears the stall and unreported counts, which are left alone
// here.
void PlaybackSessions::adopt(const PlaybackSession &session, qint64 heldSeconds)
{
    m_sessionToken = session.sessionToken;
    m_heldPosition = heldSeconds;
    m_positionedAt.reset();
}

void PlaybackSessions::holdActivity()
{
    // The flag keeps beginPlayback() and endPlayback() paired: repeated calls while the hold is on
    // add no second one.
    if (!m_holdsActivity) {
        SessionActivity::beginPlayback();
        m_holdsActivity = true;
    }
}

void PlaybackSessions::_releasePlaybackSession()
{
    if (m_holdsActivity) {
        SessionActivity::endPlayback();
        m_holdsActivity = false;
    }
}

void PlaybackSessions::startHeartbeats()
{
    m_heartbeatTimer.start();
}

// Clears what belongs to the lesson being left, so its stalls and unsent seconds aren't charged to
// the next. m_lastHeartbeatAt survives, but the next lesson's count is zero while its position is
// held and starts no earlier than markPositioned(). Returns nothing when no session was open.
std::optional<QString> PlaybackSessions::detachCurrent()
{
    _releasePlaybackSession();
    m_heartbeatTimer.stop();
    m_heldPosition.reset();
    m_positionedAt.reset();
    m_unreported = 0;
    m_stalledSince.reset();
    m_stalledTotal = milliseconds{0};
    return std::exchange(m_sessionToken, std::nullopt);
}

void PlaybackSessions::endLater(const QString &token, const char *what)
{
    endPlaybackLater(m_server, token, what);
}

// From here heartbeats report the engine's own position, and played time is counted from this
// moment.
void PlaybackSessions::markPositioned()
{
    m_heldPosition.reset();
    m_positionedAt = m_options.steadyNow();
}

bool PlaybackSessions::heartbeatIsFresh() const
{
    // False until a first heartbeat was sent. The time compared is that of sending, not of the
    // server's answer.
    return m_lastHeartbeatAt && m_options.steadyNow() - *m_lastHeartbeatAt <= m_options.heartbeatFreshness;
}

// Repeating the same state changes nothing, so the first start of a stall stands. A stall from 10
// s to 14 s adds 4 s to the total, which the next heartbeat subtracts.
void PlaybackSessions::setStalled(bool stalled)
{
    const milliseconds now = m_options.steadyNow();
    if (stalled && !m_stalledSince) {
        m_stalledSince = now;
    } else if (!stalled && m_stalledSince) {
        m_stalledTotal += now - *std::exchange(m_stalledSince, std::nullopt);
    }
}

// Sends one heartbeat for the current session. All figures are taken from the members before the
// wait, because the lesson may change or this object may go while the server is answering.
QCoro::Task<void> PlaybackSessions::_ping()
{
    if (!m_sessionToken) {
        co_return;
    }
    // Copied so that the answer can be matched later to the session it was sent for.
    const QString token = *m_sessionToken;
    const bool positioned = !m_heldPosition;
    const qint64 position = m_heldPosition.value_or(wholeSeconds(m_engine->position()));
    const bool stalled = m_stalledSince.has_value();
    const bool isPlaying = positioned && m_engine->playing() && !stalled;
    const milliseconds now = m_options.steadyNow();
    // Time spent waiting for a dropped link since the last heartbeat was not played.
    const milliseconds waited = m_stalledTotal + (stalled ? now - *m_stalledSince : milliseconds{0});
    m_stalledTotal = milliseconds{0};
    if (stalled) {
        // A stall still running is split at this heartbeat: its time so far is in `waited`, the
        // rest counts towards the next one. For a stall from 10 s to 14 s with a heartbeat at 12
        // s, 2 s go to each.
        m_stalledSince = now;
    }
    qint64 played = 0;
    if (m_lastHeartbeatAt && positioned && m_engine->playing()) {
        // Counts from the later of the last heartbeat and the positioning. With a heartbeat at 100
        // s, positioning at 104 s, 3 s stalled and now at 115 s, 115 - 104 - 3 gives 8 played
        // seconds. The clamp keeps the result from going below zero or above the configured
        // maximum.
        const milliseconds since = std::max(*m_lastHeartbeatAt, m_positionedAt.value_or(*m_lastHeartbeatAt));
        played = std::clamp<qint64>(wholeSeconds(now - since - waited), 0, m_options.maxPlayedSeconds);
    }
    // Seconds of heartbeats that failed go with this one, once.
    played += std::exchange(m_unreported, 0);
    // Set before sending and whatever the outcome, so the next interval starts where this one
    // ended. Seconds of a failed send travel through m_unreported instead; counting them from the
    // clock too would report them twice.
    m_lastHeartbeatAt = now;
    const std::shared_ptr<PlayerServer> server = m_server;
    QPointer<PlaybackSessions> self(this);
    m_pingInFlight = true;
    std::exception_ptr failure;
    try {
        co_await server->heartbeat(token, position, played, isPlaying);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self.isNull()) {
        co_return;
    }
    // Cleared on success and failure alike, ahead of the returns below; left set, it would make
    // the timer skip every later heartbeat.
    m_pingInFlight = false;
    if (!failure) {
        co_return;
    }
    logEntry(QStringLiteral("heartbeat failed: ") + describeException(failure));
    // The page has moved to another session meanwhile: the failure no longer concerns it, and
    // these seconds must not be added to the new lesson.
    if (m_sessionToken != token) {
        co_return;
    }
    bool sessionGone = false;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        // An error without a status compares unequal to both numbers, so a dropped link isn't
        // taken for a lost session.
        sessionGone = error.status() == 404 || error.status() == 410;
    } catch (...) {
    }
    if (sessionGone) {
        emit sessionLost();
    } else {
        // `played` already includes earlier unsent seconds, so a run of failures adds up: 10 s
        // failed, then 10 s more failed, leaves 20 s for the next.
        m_unreported += played;
    }
}

// ---- The next lesson's session ----

std::optional<PlaybackSession> PlaybackSessions::_takePrefetchIfMatches(qint64 lessonId)
{
    if (!m_prefetchedSession || m_prefetchedLessonId != lessonId) {
        return std::nullopt;
    }
    const PlaybackSession session = *m_prefetchedSession;
    // Forgets the session locally without ending it on the server, as it may be about to be used.
    // The copy above must be taken first.
    _clearPrefetchLocal(false);
    if (session.expiresAt >= m_options.utcNow()) {
        return session;
    }
    // Expired: it is ended in the background and acquire() goes on to open a new one.
    endLater(session.sessionToken, "end of expired prefetch failed:");
    return std::nullopt;
}

// Stops the prefetch timers and empties both members together, so the lesson id and its session
// don't drift apart. `endRemote` is false when the session is being taken over or is gone already.
void PlaybackSessions::_clearPrefetchLocal(bool endRemote)
{
    pausePrefetch();
    const std::optional<PlaybackSession> session = std::exchange(m_prefetchedSession, std::nullopt);
    const std::optional<qint64> lessonId = std::exchange(m_prefetchedLessonId, std::nullopt);
    if (endRemote && session) {
        endLater(session->sessionToken, "end of prefetch failed:");
        logEntry(QStringLiteral("ended prefetch lesson=%1").arg(lessonId.value_or(0)));
    }
}

void PlaybackSessions::pausePrefetch()
{
    m_prefetchTimer.stop();
    m_prefetchHeartbeatTimer.stop();
}

void PlaybackSessions::scheduleNextLessonPrefetch(const std::optional<Lesson> &next, std::function<bool()> stillWanted)
{
    // A new call cancels the pending prefetch even when `next` doesn't qualify. A lesson already
    // prefetched is not opened again.
    m_prefetchTimer.stop();
    if (next && next->hasVideo && next->isUnlocked && m_prefetchedLessonId != next->id) {
        m_prefetchTarget = next;
        m_prefetchWanted = std::move(stillWanted);
        m_prefetchTimer.start(m_options.prefetchDelay);
    }
}

// The lesson is passed by value and the check is copied, because a later schedule call may replace
// both members while the server is answering.
QCoro::Task<void> PlaybackSessions::_prefetchLessonSession(Lesson lesson)
{
    const std::function<bool()> wanted = m_prefetchWanted;
    const auto stillWanted = [&wanted] { return !wanted || wanted(); };
    if (!stillWanted() || !lesson.isPlayable() || m_prefetchedLessonId == lesson.id) {
        co_return;
    }
    QPointer<PlaybackSessions> self(this);
    const std::shared_ptr<PlayerServer> server = m_server;
    try {
        const PlaybackSession session = co_await server->startPlayback(lesson.id, true);
        // Also ended when the lesson it was opened after is no longer the one shown: that
        // lesson's successor is prefetched by its own start.
        if (self.isNull() || !stillWanted()) {
            endPlaybackLater(server, session.sessionToken, "end of prefetch");
            co_return;
        }
        // Ends an older prefetch before the new one is stored. This also stops the heartbeat
        // timer, so it has to come before the start below.
        _clearPrefetchLocal(true);
        m_prefetchedSession = session;
        m_prefetchedLessonId = lesson.id;
        m_prefetchHeartbeatTimer.start();
        logEntry(QStringLiteral("prefetched next lesson=%1").arg(lesson.id));
    } catch (...) {
        logEntry(QStringLiteral("prefetch failed lesson=%1: %2")
                     .arg(lesson.id)
                     .arg(describeException(std::current_exception())));
    }
}

QCoro::Task<void> PlaybackSessions::_pingPrefetch()
{
    if (!m_prefetchedSession) {
        co_return;
    }
    QPointer<PlaybackSessions> self(this);
    const std::shared_ptr<PlayerServer> server = m_server;
    const QString token = m_prefetchedSession->sessionToken;
    std::exception_ptr failure;
    try {
        // Reports position 0, no played seconds and not playing: the call keeps the session alive
        // without recording any watching.
        co_await server->heartbeat(token, 0, 0, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    logEntry(QStringLiteral("prefetch heartbeat failed: ") + describeException(failure));
    // Only a session the server says is gone is forgotten: one unreachable over a dropped link is
    // still open there, so it is kept, to be used or ended later.
    bool gone = true;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        gone = error.status().has_value();
    } catch (...) {
    }
    // The token is compared because the prefetch may have been taken or replaced during the wait;
    // a newer session must not be dropped for an older one's failure.
    if (gone && !self.isNull() && self->m_prefetchedSession && self->m_prefetchedSession->sessionToken == token) {
        self->_clearPrefetchLocal(false);
    }
}

} // namespace lms
