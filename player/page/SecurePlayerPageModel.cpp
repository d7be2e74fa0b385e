#include "SecurePlayerPageModel.h"

#include "PlaybackShutdown.h"
#include "PlayerFormat.h"
#include "PlayerLog.h"
#include "StreamProxyServer.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "errors/Errors.h"
#include "records/ProgressFormat.h"
#include "startup/SessionActivity.h"

#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace lms {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kFrameAlive{200};
constexpr milliseconds kPlaybackAlive{400};
constexpr milliseconds kNearEnd{3'000};
constexpr milliseconds kKnownDuration{1'000};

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

QString failureText(const std::exception_ptr &error)
{
    return describeException(error);
}

qint64 wholeSeconds(milliseconds time)
{
    return std::chrono::duration_cast<seconds>(time).count();
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString playbackErrorText(const QString &detail)
{
    return QStringLiteral("خطا در پخش ویدیو: ") + detail;
}

struct EngineSetting {
    const char *name;
    const char *value;
};

// Fast start and small buffers over the loopback proxy.
constexpr EngineSetting kLessonSettings[] = {
    {"cache", "no"},
    {"demuxer-max-bytes", "8388608"},
    {"demuxer-readahead-secs", "1.5"},
    {"demuxer-lavf-probesize", "262144"},
    {"demuxer-lavf-analyzeduration", "0.5"},
    {"force-seekable", "yes"},
    {"hr-seek", "no"},
    {"hr-seek-framedrop", "yes"},
    {"demuxer-seekable-cache", "yes"},
    {"stream-buffer-size", "1048576"},
    {"video-sync", "display-vdrop"},
    {"framedrop", "decoder"},
};
constexpr EngineSetting kOptionalSettings[] = {
    {"scale", "bilinear"},
    {"cscale", "bilinear"},
    {"dither", "no"},
    {"deband", "no"},
};

// The engine is shared with the coroutines waiting on it, so that it outlives their waits; the
// last owner releases it from the event loop.
std::shared_ptr<PlaybackEngine> adoptEngine(std::unique_ptr<PlaybackEngine> engine)
{
    return std::shared_ptr<PlaybackEngine>(engine.release(), [](PlaybackEngine *e) { e->deleteLater(); });
}

QCoro::Task<void> endDetached(std::shared_ptr<PlayerServer> server, QString token)
{
    co_await server->endPlayback(std::move(token));
}

QCoro::Task<void> releaseDetached(std::shared_ptr<PlaybackEngine> engine, bool released)
{
    if (released) {
        co_return;
    }
    try {
        co_await engine->pause();
    } catch (...) {
    }
    try {
        co_await engine->stop();
    } catch (...) {
    }
    try {
        engine->dispose();
    } catch (...) {
    }
}

} // namespace

PlayerPageOptions::Duration PlayerPageOptions::defaultSteadyNow()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return milliseconds{clock.elapsed()};
}

SecurePlayerPageModel::SecurePlayerPageModel(std::shared_ptr<PlayerServer> server, PlayerPageInputs inputs,
                                             const EngineFactory &engine, PlayerPageOptions options, QObject *parent)
    : QObject(parent), m_server(std::move(server)), m_inputs(std::move(inputs)), m_options(std::move(options)),
      m_engine(adoptEngine(engine())), m_activeLesson(m_inputs.lesson)
{
    m_heartbeatTimer.setInterval(m_options.heartbeatInterval);
    m_prefetchTimer.setSingleShot(true);
    m_prefetchHeartbeatTimer.setInterval(m_options.prefetchHeartbeatInterval);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, [this] { runDetached(_ping(), lcPlayer(), "heartbeat"); });
    connect(&m_prefetchTimer, &QTimer::timeout, this, [this] {
        if (m_prefetchTarget) {
            runDetached(_prefetchLessonSession(*m_prefetchTarget), lcPlayer(), "prefetch");
        }
    });
    connect(&m_prefetchHeartbeatTimer, &QTimer::timeout, this,
            [this] { runDetached(_pingPrefetch(), lcPlayer(), "prefetch heartbeat"); });

    QPointer<SecurePlayerPageModel> self(this);
    PlaybackShutdown::setActiveHook(this, [self]() -> QCoro::Task<void> {
        if (self.isNull()) {
            return []() -> QCoro::Task<void> { co_return; }();
        }
        return self->_shutdownForAppClose();
    });

    PlaybackEngine *player = m_engine.get();
    connect(player, &PlaybackEngine::completed, this, &SecurePlayerPageModel::onCompletedEvent);
    connect(player, &PlaybackEngine::errorOccurred, this, [this](const QString &text) {
        runDetached(_handleEngineError(text), lcPlayer(), "engine error handling");
    });
    connect(player, &PlaybackEngine::bufferingChanged, this, [this](bool buffering) {
        logEntry(QStringLiteral("player buffering=%1 pos=%2 w=%3 h=%4")
                     .arg(boolText(buffering))
                     .arg(m_engine->position().count())
                     .arg(m_engine->videoWidth())
                     .arg(m_engine->videoHeight()));
        emit playbackChanged();
    });
    for (auto signal : {&PlaybackEngine::positionChanged, &PlaybackEngine::durationChanged,
                        &PlaybackEngine::bufferedPositionChanged}) {
        connect(player, signal, this, &SecurePlayerPageModel::playbackChanged);
    }
    connect(player, &PlaybackEngine::playingChanged, this, &SecurePlayerPageModel::playbackChanged);
}

SecurePlayerPageModel::~SecurePlayerPageModel()
{
    PlaybackShutdown::clearActiveHook(this);
    _releasePlaybackSession();
    m_heartbeatTimer.stop();
    m_prefetchTimer.stop();
    m_prefetchHeartbeatTimer.stop();
    if (m_engine) {
        disconnect(m_engine.get(), nullptr, this, nullptr);
    }
    const std::optional<QString> token = std::exchange(m_sessionToken, std::nullopt);
    const std::shared_ptr<StreamProxyServer> proxy = std::exchange(m_proxy, nullptr);
    const std::optional<PlaybackSession> prefetched = std::exchange(m_prefetchedSession, std::nullopt);
    m_prefetchedLessonId.reset();
    // A dialog still open answers "closed without a choice"; its waiter finds the page gone.
    if (m_resumeAnswer) {
        m_resumeAnswer->answer(std::nullopt);
    }
    if (m_noteAnswer) {
        m_noteAnswer->answer(std::nullopt);
    }
    if (m_engine) {
        runDetached(releaseDetached(std::exchange(m_engine, nullptr), m_playerReleased), lcPlayer(), "player release");
    }
    if (proxy) {
        proxy->stop();
    }
    if (token) {
        runDetached(endDetached(m_server, *token), lcPlayer(), "end of playback");
    }
    if (prefetched) {
        runDetached(endDetached(m_server, prefetched->sessionToken), lcPlayer(), "end of prefetch");
    }
}

// ---- QML-facing state ----

bool SecurePlayerPageModel::completedBannerVisible() const
{
    return m_showCompletedBanner && _resolveNextLesson().has_value();
}

QString SecurePlayerPageModel::nextLessonTitle() const
{
    const std::optional<Lesson> next = _resolveNextLesson();
    return next ? next->title : QString();
}

QVariantList SecurePlayerPageModel::speeds() const
{
    QVariantList chips;
    for (const double speed : PlayerFormat::speeds()) {
        chips.append(QVariantMap{{QStringLiteral("speed"), speed},
                                 {QStringLiteral("label"), PlayerFormat::speedLabel(speed)},
                                 {QStringLiteral("selected"), PlayerFormat::speedSelected(m_rate, speed)}});
    }
    return chips;
}

QVariantList SecurePlayerPageModel::chapters() const
{
    QVariantList list;
    for (const Fasl &fasl : m_inputs.course.fasls) {
        QVariantList lessons;
        for (const Lesson &lesson : fasl.lessons) {
            lessons.append(QVariantMap{{QStringLiteral("id"), lesson.id},
                                       {QStringLiteral("title"), lesson.title},
                                       {QStringLiteral("active"), lesson.id == m_activeLesson.id},
                                       {QStringLiteral("available"), lesson.isPlayable()},
                                       {QStringLiteral("free"), lesson.isFree}});
        }
        list.append(QVariantMap{{QStringLiteral("id"), fasl.id},
                                {QStringLiteral("title"), fasl.title},
                                {QStringLiteral("lessons"), lessons}});
    }
    return list;
}

void SecurePlayerPageModel::setSheetTab(int tab)
{
    if ((tab == 0 || tab == 1) && tab != m_sheetTab) {
        m_sheetTab = tab;
        emitState();
    }
}

QVariantList SecurePlayerPageModel::notesModel() const
{
    QVariantList list;
    for (const LessonNote &note : m_notes) {
        list.append(QVariantMap{{QStringLiteral("id"), note.id},
                                {QStringLiteral("positionSeconds"), note.positionSeconds},
                                {QStringLiteral("clock"), ProgressFormat::clock(note.positionSeconds)},
                                {QStringLiteral("body"), note.body}});
    }
    return list;
}

qint64 SecurePlayerPageModel::positionMs() const
{
    return m_engine->position().count();
}

qint64 SecurePlayerPageModel::durationMs() const
{
    return m_engine->duration().count();
}

qint64 SecurePlayerPageModel::bufferedMs() const
{
    return m_engine->bufferedPosition().count();
}

bool SecurePlayerPageModel::playing() const
{
    return m_engine->playing();
}

bool SecurePlayerPageModel::buffering() const
{
    return m_engine->buffering();
}

QString SecurePlayerPageModel::positionText() const
{
    return PlayerFormat::positionText(m_engine->position(), m_engine->duration());
}

QString SecurePlayerPageModel::seekValueText() const
{
    return PlayerFormat::seekValueText(m_engine->position(), m_engine->duration());
}

// ---- Invokables ----

void SecurePlayerPageModel::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    runDetached(_loadLessonNotes(), lcPlayer(), "notes load");
    runDetached(_start(), lcPlayer(), "start");
}

void SecurePlayerPageModel::leave()
{
    runDetached(_leavePlayer(), lcPlayer(), "leave");
}

bool SecurePlayerPageModel::requestBack()
{
    if (m_canPop) {
        return true;
    }
    leave();
    return false;
}

void SecurePlayerPageModel::switchLesson(qint64 lessonId)
{
    if (const std::optional<Lesson> lesson = m_inputs.course.lessonById(lessonId)) {
        runDetached(_switchLesson(*lesson), lcPlayer(), "lesson switch");
    }
}

void SecurePlayerPageModel::openNextLesson()
{
    if (const std::optional<Lesson> next = _resolveNextLesson()) {
        runDetached(_switchLesson(*next), lcPlayer(), "lesson switch");
    }
}

void SecurePlayerPageModel::dismissCompletedBanner()
{
    if (m_showCompletedBanner) {
        m_showCompletedBanner = false;
        emitState();
    }
}

void SecurePlayerPageModel::seekTo(qint64 positionMs)
{
    runDetached(_seekAbsolute(milliseconds{positionMs}, true), lcPlayer(), "seek");
}

void SecurePlayerPageModel::seekBy(int seconds)
{
    runDetached(_seekBy(seconds), lcPlayer(), "seek");
}

void SecurePlayerPageModel::seekToNote(qint64 positionSeconds)
{
    runDetached(_seekToNote(positionSeconds), lcPlayer(), "seek");
}

void SecurePlayerPageModel::setPlaybackRate(double rate)
{
    runDetached(_setRate(rate), lcPlayer(), "rate change");
}

void SecurePlayerPageModel::togglePlay()
{
    if (m_playerReleased) {
        return;
    }
    if (m_engine->playing()) {
        runDetached(m_engine->pause(), lcPlayer(), "pause");
    } else {
        runDetached(m_engine->play(), lcPlayer(), "play");
    }
}

void SecurePlayerPageModel::toggleMute()
{
    if (m_muted) {
        m_muted = false;
        m_volume = m_volumeBeforeMute;
    } else if (m_volume == 0) {
        // A speaker turned all the way down (not muted) comes back at full volume.
        m_volume = 100;
    } else {
        m_volumeBeforeMute = m_volume;
        m_muted = true;
        m_volume = 0;
    }
    emit volumeChanged();
    runDetached(applyVolume(), lcPlayer(), "volume change");
}

void SecurePlayerPageModel::changeVolume(int delta)
{
    setVolume(m_volume + delta);
}

void SecurePlayerPageModel::setVolume(int volume)
{
    m_volume = std::clamp(volume, 0, 100);
    m_muted = false;
    emit volumeChanged();
    runDetached(applyVolume(), lcPlayer(), "volume change");
}

void SecurePlayerPageModel::composeNote()
{
    runDetached(_composeNote(), lcPlayer(), "note");
}

void SecurePlayerPageModel::editNote(qint64 noteId)
{
    for (const LessonNote &note : std::as_const(m_notes)) {
        if (note.id == noteId) {
            runDetached(_editLessonNote(note), lcPlayer(), "note edit");
            return;
        }
    }
}

void SecurePlayerPageModel::deleteNote(qint64 noteId)
{
    for (const LessonNote &note : std::as_const(m_notes)) {
        if (note.id == noteId) {
            runDetached(_deleteLessonNote(note), lcPlayer(), "note delete");
            return;
        }
    }
}

void SecurePlayerPageModel::toggleBookmark()
{
    runDetached(_toggleLessonBookmark(), lcPlayer(), "bookmark");
}

void SecurePlayerPageModel::applicationHidden()
{
    if (!m_playerReleased && m_engine->playing()) {
        runDetached(m_engine->pause(), lcPlayer(), "pause");
    }
}

void SecurePlayerPageModel::answerResumeQuestion(bool continueWatching)
{
    if (m_resumeAnswer) {
        m_resumeAnswer->answer(continueWatching);
    }
}

void SecurePlayerPageModel::dismissResumeQuestion()
{
    if (m_resumeAnswer) {
        m_resumeAnswer->answer(std::nullopt);
    }
}

void SecurePlayerPageModel::answerNoteDialog(bool save, const QString &text)
{
    if (m_noteAnswer) {
        m_noteAnswer->answer(NoteDialogAnswer{save, text});
    }
}

void SecurePlayerPageModel::dismissNoteDialog()
{
    if (m_noteAnswer) {
        m_noteAnswer->answer(std::nullopt);
    }
}

// ---- Start, sessions and tear-down ----

QCoro::Task<void> SecurePlayerPageModel::applyLessonProperties()
{
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    try {
        for (const EngineSetting &setting : kLessonSettings) {
            co_await engine->setProperty(QString::fromLatin1(setting.name), QString::fromLatin1(setting.value));
        }
    } catch (...) {
        logEntry(QStringLiteral("engine settings stopped: ") + failureText(std::current_exception()));
        co_return;
    }
    try {
        for (const EngineSetting &setting : kOptionalSettings) {
            co_await engine->setProperty(QString::fromLatin1(setting.name), QString::fromLatin1(setting.value));
        }
    } catch (...) {
        logEntry(QStringLiteral("optional engine settings stopped: ") + failureText(std::current_exception()));
    }
}

QCoro::Task<void> SecurePlayerPageModel::_start()
{
    QPointer<SecurePlayerPageModel> self(this);
    const quint64 generation = m_generation;
    const std::shared_ptr<PlayerServer> server = m_server;
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    const auto current = [&self, generation] { return !self.isNull() && self->m_generation == generation; };

    co_await applyLessonProperties();
    if (!current()) {
        co_return;
    }
    try {
        const PlaybackSession session = co_await _acquireSessionForActiveLesson();
        // A session the page no longer wants (left, or another lesson chosen meanwhile) is
        // ended at once, so none outlives the page.
        if (!current()) {
            runDetached(endDetached(server, session.sessionToken), lcPlayer(), "end of playback");
            co_return;
        }
        const Lesson lesson = m_activeLesson;
        m_sessionToken = session.sessionToken;
        m_heldPosition
            = session.resumeSeconds >= 1 ? session.resumeSeconds : std::max<qint64>(0, lesson.positionSeconds);
        m_positionedAt.reset();
        logEntry(QStringLiteral("playback session ok lesson=%1 mpegts=%2 len=%3 url=%4")
                     .arg(lesson.id)
                     .arg(boolText(session.isMpegTs))
                     .arg(session.plaintextLength + session.watermarkExtra)
                     // Only the host: the media path may carry the session token.
                     .arg(QUrl(session.mediaUrl).adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString()));

        const std::shared_ptr<StreamProxyServer> proxy = m_server->createProxy(session);
        m_proxy = proxy;
        const QUrl url = proxy->start();
        m_openedUrl = url;
        m_retriedOpen = false;
        _holdPlaybackSession();
        const QString shownUrl = url.adjusted(QUrl::RemoveQuery).toString();
        logConsole(QStringLiteral("lms_player proxy ready ") + shownUrl, QStringLiteral("proxy ready ") + shownUrl);

        if (session.isMpegTs) {
            try {
                co_await engine->setProperty(QStringLiteral("demuxer-lavf-format"), QStringLiteral("mpegts"));
            } catch (...) {
            }
            if (!current()) {
                co_return;
            }
        }
        try {
            co_await engine->stop();
        } catch (...) {
        }
        if (!current()) {
            co_return;
        }

        // The first heartbeat overlaps the warm-up.
        QCoro::Task<void> ping = _ping();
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
        m_heartbeatTimer.start();

        qint64 startSeconds = lesson.resumeSeconds();
        if (m_inputs.seekSeconds) {
            startSeconds = *m_inputs.seekSeconds;
        } else if (session.resumeSeconds >= 1) {
            startSeconds = session.resumeSeconds;
        }
        const std::optional<qint64> resolved = co_await _resolveResumeSeconds(startSeconds);
        if (!current()) {
            co_return;
        }
        if (!resolved) {
            co_await _leavePlayer();
            co_return;
        }
        const std::optional<milliseconds> last = m_lastHeartbeatAt;
        if (!last || m_options.steadyNow() - *last > m_options.heartbeatFreshness) {
            co_await _ping();
            if (!current()) {
                co_return;
            }
        }
        m_resumeTarget = *resolved;
        logEntry(QStringLiteral("opening media resume=%1").arg(*resolved));
        co_await _openMediaAt(url, *resolved);
        if (!current()) {
            co_return;
        }
        m_loading = false;
        emitState();
        logEntry(QStringLiteral("playback UI ready w=%1 h=%2 playing=%3")
                     .arg(engine->videoWidth())
                     .arg(engine->videoHeight())
                     .arg(boolText(engine->playing())));
        runDetached(_ensureFirstFrame(url, *resolved), lcPlayer(), "first-frame watch-dog");
        _scheduleNextLessonPrefetch();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!current()) {
            co_return;
        }
        logEntry(QStringLiteral("start failed: ") + failureText(failure));
        m_loading = false;
        m_errorText = ApiMessages::messageFrom(failure);
        emitState();
    }
}

QCoro::Task<PlaybackSession> SecurePlayerPageModel::_acquireSessionForActiveLesson()
{
    const qint64 lessonId = m_activeLesson.id;
    const std::optional<PlaybackSession> prefetched = _takePrefetchIfMatches(lessonId);
    if (prefetched) {
        logEntry(QStringLiteral("using prefetched session lesson=%1").arg(lessonId));
        PlaybackSession taken = *prefetched;
        co_return taken;
    }
    PlaybackSession session = co_await _openSessionWithRetry(lessonId);
    co_return session;
}

QCoro::Task<PlaybackSession> SecurePlayerPageModel::_openSessionWithRetry(qint64 lessonId)
{
    const std::shared_ptr<PlayerServer> server = m_server;
    const milliseconds pause = m_options.sessionRetryPause;
    try {
        PlaybackSession first = co_await server->startPlayback(lessonId, false);
        co_return first;
    } catch (...) {
        logEntry(QStringLiteral("playback session failed, retrying: ") + failureText(std::current_exception()));
    }
    co_await QCoro::sleepFor(pause);
    PlaybackSession second = co_await server->startPlayback(lessonId, false);
    co_return second;
}

std::optional<PlaybackSession> SecurePlayerPageModel::_takePrefetchIfMatches(qint64 lessonId)
{
    if (!m_prefetchedSession || m_prefetchedLessonId != lessonId) {
        return std::nullopt;
    }
    const PlaybackSession session = *m_prefetchedSession;
    _clearPrefetchLocal(false);
    if (session.expiresAt >= m_options.utcNow()) {
        return session;
    }
    endRemotely(session.sessionToken, "end of expired prefetch failed:");
    return std::nullopt;
}

void SecurePlayerPageModel::_clearPrefetchLocal(bool endRemote)
{
    m_prefetchTimer.stop();
    m_prefetchHeartbeatTimer.stop();
    const std::optional<PlaybackSession> session = std::exchange(m_prefetchedSession, std::nullopt);
    const std::optional<qint64> lessonId = std::exchange(m_prefetchedLessonId, std::nullopt);
    if (endRemote && session) {
        endRemotely(session->sessionToken, "end of prefetch failed:");
        logEntry(QStringLiteral("ended prefetch lesson=%1").arg(lessonId.value_or(0)));
    }
}

void SecurePlayerPageModel::endRemotely(const QString &token, const char *what)
{
    runDetached(endDetached(m_server, token), lcPlayer(), what);
}

std::optional<Lesson> SecurePlayerPageModel::_resolveNextLesson() const
{
    if (std::optional<Lesson> next = m_inputs.course.nextLessonAfter(m_activeLesson)) {
        return next;
    }
    return m_inputs.nextLesson;
}

void SecurePlayerPageModel::_scheduleNextLessonPrefetch()
{
    m_prefetchTimer.stop();
    const std::optional<Lesson> next = _resolveNextLesson();
    if (next && next->hasVideo && next->isUnlocked && m_prefetchedLessonId != next->id) {
        m_prefetchTarget = next;
        m_prefetchTimer.start(m_options.prefetchDelay);
    }
}

QCoro::Task<void> SecurePlayerPageModel::_prefetchLessonSession(Lesson lesson)
{
    if (m_leaving || lesson.id == m_activeLesson.id || !lesson.isPlayable() || m_prefetchedLessonId == lesson.id) {
        co_return;
    }
    QPointer<SecurePlayerPageModel> self(this);
    const quint64 generation = m_generation;
    const std::shared_ptr<PlayerServer> server = m_server;
    try {
        const PlaybackSession session = co_await server->startPlayback(lesson.id, true);
        // Also ended when the lesson it was opened after is no longer the active one: that
        // lesson's successor is prefetched by its own start.
        if (self.isNull() || self->m_leaving || self->m_generation != generation
            || self->m_activeLesson.id == lesson.id) {
            runDetached(endDetached(server, session.sessionToken), lcPlayer(), "end of prefetch");
            co_return;
        }
        _clearPrefetchLocal(true);
        m_prefetchedSession = session;
        m_prefetchedLessonId = lesson.id;
        m_prefetchHeartbeatTimer.start();
        logEntry(QStringLiteral("prefetched next lesson=%1").arg(lesson.id));
    } catch (...) {
        logEntry(
            QStringLiteral("prefetch failed lesson=%1: %2").arg(lesson.id).arg(failureText(std::current_exception())));
    }
}

QCoro::Task<void> SecurePlayerPageModel::_pingPrefetch()
{
    if (!m_prefetchedSession) {
        co_return;
    }
    QPointer<SecurePlayerPageModel> self(this);
    const std::shared_ptr<PlayerServer> server = m_server;
    const QString token = m_prefetchedSession->sessionToken;
    try {
        co_await server->heartbeat(token, 0, 0, false);
    } catch (...) {
        logEntry(QStringLiteral("prefetch heartbeat failed: ") + failureText(std::current_exception()));
        if (!self.isNull() && self->m_prefetchedSession && self->m_prefetchedSession->sessionToken == token) {
            self->_clearPrefetchLocal(false);
        }
    }
}

QCoro::Task<void> SecurePlayerPageModel::_ping()
{
    if (!m_sessionToken) {
        co_return;
    }
    const QString token = *m_sessionToken;
    const bool positioned = !m_heldPosition;
    const qint64 position = m_heldPosition.value_or(wholeSeconds(m_engine->position()));
    const bool isPlaying = positioned && m_engine->playing();
    const milliseconds now = m_options.steadyNow();
    qint64 played = 0;
    if (m_lastHeartbeatAt && isPlaying) {
        const milliseconds since = std::max(*m_lastHeartbeatAt, m_positionedAt.value_or(*m_lastHeartbeatAt));
        played = std::clamp<qint64>(wholeSeconds(now - since), 0, m_options.maxPlayedSeconds);
    }
    m_lastHeartbeatAt = now;
    const std::shared_ptr<PlayerServer> server = m_server;
    try {
        co_await server->heartbeat(token, position, played, isPlaying);
    } catch (...) {
        logEntry(QStringLiteral("heartbeat failed: ") + failureText(std::current_exception()));
    }
}

void SecurePlayerPageModel::_holdPlaybackSession()
{
    if (!m_holdsActivity) {
        SessionActivity::beginPlayback();
        m_holdsActivity = true;
    }
}

void SecurePlayerPageModel::_releasePlaybackSession()
{
    if (m_holdsActivity) {
        SessionActivity::endPlayback();
        m_holdsActivity = false;
    }
}

QCoro::Task<void> SecurePlayerPageModel::_switchLesson(Lesson lesson)
{
    if (lesson.id == m_activeLesson.id || !lesson.hasVideo) {
        co_return;
    }
    if (!lesson.isUnlocked) {
        emit snackbarRequested(QStringLiteral("قفل"));
        co_return;
    }
    QPointer<SecurePlayerPageModel> self(this);
    m_loading = true;
    m_errorText.reset();
    m_completionSent = false;
    m_completedWhileSeeking = false;
    m_showCompletedBanner = false;
    m_bookmarked = false;
    m_activeLesson = lesson;
    m_notes.clear();
    ++m_notesLoadSerial;
    m_notesLoading = false;
    emitState();
    emit notesChanged();

    const bool keepPrefetch = m_prefetchedLessonId == lesson.id;
    QCoro::Task<void> teardown = _teardown(!keepPrefetch);
    // The tear-down has counted itself already: a later switch or leave changes this again.
    const quint64 generation = m_generation;
    co_await teardown;
    if (self.isNull() || self->m_generation != generation || self->m_leaving) {
        co_return;
    }
    runDetached(_loadLessonNotes(), lcPlayer(), "notes load");
    co_await _start();
}

QCoro::Task<void> SecurePlayerPageModel::_teardown(bool clearPrefetch)
{
    ++m_generation;
    _releasePlaybackSession();
    if (clearPrefetch) {
        _clearPrefetchLocal(true);
    } else {
        m_prefetchTimer.stop();
        m_prefetchHeartbeatTimer.stop();
    }
    m_heartbeatTimer.stop();
    m_heldPosition.reset();
    m_positionedAt.reset();
    const std::optional<QString> token = std::exchange(m_sessionToken, std::nullopt);
    const std::shared_ptr<StreamProxyServer> proxy = std::exchange(m_proxy, nullptr);
    const std::shared_ptr<PlayerServer> server = m_server;
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    if (!m_playerReleased) {
        try {
            co_await engine->pause();
        } catch (...) {
        }
        try {
            co_await engine->stop();
        } catch (...) {
        }
    }
    if (proxy) {
        proxy->stop();
    }
    if (token) {
        co_await server->endPlayback(*token);
    }
}

QCoro::Task<void> SecurePlayerPageModel::_releasePlayer()
{
    if (m_playerReleased) {
        co_return;
    }
    m_playerReleased = true;
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    co_await releaseDetached(engine, false);
}

QCoro::Task<void> SecurePlayerPageModel::_leavePlayer()
{
    if (m_leaving) {
        co_return;
    }
    m_leaving = true;
    QPointer<SecurePlayerPageModel> self(this);
    co_await _teardown(true);
    if (self.isNull()) {
        co_return;
    }
    co_await _releasePlayer();
    if (self.isNull()) {
        co_return;
    }
    m_canPop = true;
    emitState();
    emit popRequested();
}

QCoro::Task<void> SecurePlayerPageModel::_shutdownForAppClose()
{
    QPointer<SecurePlayerPageModel> self(this);
    co_await _teardown(true);
    if (self.isNull()) {
        co_return;
    }
    co_await _releasePlayer();
}

// ---- Opening, resume question and seeking ----

QCoro::Task<std::optional<qint64>> SecurePlayerPageModel::_resolveResumeSeconds(qint64 seconds)
{
    if (m_inputs.seekSeconds) {
        const std::optional<qint64> given = m_inputs.seekSeconds;
        co_return given;
    }
    if (seconds <= 0) {
        co_return seconds;
    }
    if (m_resumeAnswer) {
        m_resumeAnswer->answer(std::nullopt);
    }
    m_resumeAnswer.emplace();
    const PendingAnswer<std::optional<bool>> answer = *m_resumeAnswer;
    emit resumeQuestionRequested(PlayerFormat::resumeTitle(), PlayerFormat::resumeBody(seconds),
                                 PlayerFormat::resumeContinueLabel(), PlayerFormat::resumeRestartLabel());
    const std::optional<bool> choice = co_await answer.next();
    if (!choice) {
        co_return std::nullopt;
    }
    qint64 resolved = 0;
    if (*choice) {
        resolved = seconds;
    }
    co_return resolved;
}

QCoro::Task<void> SecurePlayerPageModel::_openMediaAt(QUrl url, qint64 seconds)
{
    QPointer<SecurePlayerPageModel> self(this);
    const quint64 generation = m_generation;
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    // A reopen starts the engine over at 0: its heartbeats keep the target meanwhile.
    if (!m_heldPosition) {
        m_heldPosition = seconds;
    }
    co_await engine->open(url, seconds < 1);
    if (self.isNull()) {
        co_return;
    }
    try {
        co_await engine->setRate(m_rate);
    } catch (...) {
        logEntry(QStringLiteral("rate not applied: ") + failureText(std::current_exception()));
    }
    if (self.isNull()) {
        co_return;
    }
    if (seconds > 0) {
        co_await _seekToResume(seconds);
        if (self.isNull()) {
            co_return;
        }
        co_await engine->play();
        if (self.isNull()) {
            co_return;
        }
    }
    if (m_generation == generation) {
        markPositioned();
    }
}

void SecurePlayerPageModel::markPositioned()
{
    m_heldPosition.reset();
    m_positionedAt = m_options.steadyNow();
}

QCoro::Task<void> SecurePlayerPageModel::_seekToResume(qint64 seconds)
{
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    QPointer<SecurePlayerPageModel> self(this);
    if (engine->duration() < milliseconds{1}) {
        PlaybackEngine *player = engine.get();
        const std::function<QMetaObject::Connection(std::function<void()>)> connect = [player](
                                                                                          std::function<void()> wake) {
            return QObject::connect(player, &PlaybackEngine::durationChanged, player, [wake](milliseconds duration) {
                if (duration >= milliseconds{1}) {
                    wake();
                }
            });
        };
        co_await reportedWithin(connect, m_options.durationWait);
        if (self.isNull()) {
            co_return;
        }
    }
    co_await _seekAbsolute(seconds * 1000 * milliseconds{1}, false);
}

QCoro::Task<void> SecurePlayerPageModel::_seekAbsolute(milliseconds position, bool resume)
{
    position = std::max(position, milliseconds{0});
    if (m_seeking) {
        m_pendingSeek = position;
        m_pendingSeekResume = resume;
        co_return;
    }
    QPointer<SecurePlayerPageModel> self(this);
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    const PlayerPageOptions options = m_options;
    m_seeking = true;
    m_completedWhileSeeking = false;
    m_pendingSeek.reset();
    m_pendingSeekResume.reset();
    emitState();

    const bool wasPlaying = engine->playing();
    if (wasPlaying) {
        try {
            co_await engine->pause();
        } catch (...) {
        }
    }
    const bool shouldPlay = resume || wasPlaying;
    bool failed = false;
    try {
        QCoro::Task<void> firstSeek = engine->seek(position);
        bool inTime = co_await finishesWithin(std::move(firstSeek), options.seekLimit);
        if (!inTime) {
            throw StateError(QStringLiteral("seek timed out"));
        }
        co_await QCoro::sleepFor(options.seekSettle);
        // Seeks land on key frames; one far from its target is corrected once.
        const milliseconds landed = engine->position();
        if (std::abs(wholeSeconds(landed - position)) > 2) {
            QCoro::Task<void> correction = engine->seek(position);
            inTime = co_await finishesWithin(std::move(correction), options.seekLimit);
            if (!inTime) {
                throw StateError(QStringLiteral("seek timed out"));
            }
        }
        if (shouldPlay) {
            co_await engine->play();
        }
    } catch (...) {
        logEntry(QStringLiteral("seek failed: ") + failureText(std::current_exception()));
        failed = true;
    }
    if (failed && shouldPlay) {
        try {
            co_await engine->play();
        } catch (...) {
        }
    }
    co_await QCoro::sleepFor(options.seekCooldown);
    if (self.isNull()) {
        co_return;
    }
    m_seeking = false;
    emitState();
    if (m_pendingSeek) {
        const milliseconds next = *std::exchange(m_pendingSeek, std::nullopt);
        const bool nextResume = std::exchange(m_pendingSeekResume, std::nullopt).value_or(resume);
        co_await _seekAbsolute(next, nextResume);
        co_return;
    }
    // A seek that lands at the very end reaches it while seeking, and the engine reports the end
    // only once: without this the lesson would never complete.
    if (std::exchange(m_completedWhileSeeking, false)) {
        onCompletedEvent(true);
    }
}

QCoro::Task<void> SecurePlayerPageModel::_seekBy(qint64 seconds)
{
    const milliseconds target = std::max(m_engine->position() + milliseconds{seconds * 1000}, milliseconds{0});
    co_await _seekAbsolute(target, true);
}

QCoro::Task<void> SecurePlayerPageModel::_seekToNote(qint64 seconds)
{
    if (m_showCompletedBanner) {
        m_showCompletedBanner = false;
        emitState();
    }
    co_await _seekAbsolute(std::max<qint64>(0, seconds) * milliseconds{1000}, true);
}

QCoro::Task<void> SecurePlayerPageModel::_setRate(double rate)
{
    m_rate = rate;
    emitState();
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    try {
        co_await engine->setRate(rate);
    } catch (...) {
        logEntry(QStringLiteral("rate not applied: ") + failureText(std::current_exception()));
    }
}

QCoro::Task<void> SecurePlayerPageModel::applyVolume()
{
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    co_await engine->setProperty(QStringLiteral("volume"), QString::number(m_volume));
}

// ---- Watch-dogs, engine errors and completion ----

bool SecurePlayerPageModel::hasVisibleVideo() const
{
    return m_engine->videoWidth() >= 1 && m_engine->videoHeight() >= 1;
}

bool SecurePlayerPageModel::playbackIsAlive() const
{
    return m_engine->playing() || m_engine->buffering() || m_engine->position() > kPlaybackAlive;
}

QCoro::Task<bool> SecurePlayerPageModel::_waitForUsableFrame(milliseconds limit)
{
    QPointer<SecurePlayerPageModel> self(this);
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    const PlayerPageOptions options = m_options;
    auto reported = std::make_shared<bool>(engine->firstFrameRendered());
    const QMetaObject::Connection connection
        = connect(engine.get(), &PlaybackEngine::firstFrameReady, engine.get(), [reported] { *reported = true; });
    milliseconds deadline = options.steadyNow() + limit;
    int extensions = 0;
    std::optional<bool> answer;
    while (options.steadyNow() < deadline) {
        if (self.isNull()) {
            answer = false;
            break;
        }
        if (*reported) {
            answer = true;
            break;
        }
        const bool sized = engine->videoWidth() > 0 && engine->videoHeight() > 0;
        if (sized && (engine->playing() || engine->buffering() || engine->position() > kFrameAlive)) {
            answer = true;
            break;
        }
        if (engine->buffering() && extensions < options.maxBufferingExtensions) {
            deadline = options.steadyNow() + options.bufferingExtension;
            ++extensions;
        }
        co_await QCoro::sleepFor(options.framePoll);
    }
    QObject::disconnect(connection);
    if (answer) {
        const bool settled = *answer;
        co_return settled;
    }
    if (*reported) {
        co_return true;
    }
    if (!(engine->videoWidth() >= 1 && engine->videoHeight() >= 1)) {
        co_return false;
    }
    if (engine->playing() || engine->buffering()) {
        co_return true;
    }
    co_return engine->position() > kFrameAlive;
}

QCoro::Task<void> SecurePlayerPageModel::_ensureFirstFrame(QUrl url, qint64 seconds)
{
    QPointer<SecurePlayerPageModel> self(this);
    const quint64 generation = m_generation;
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    // A watch-dog of an earlier lesson never touches the player of the next one.
    const auto stillWatching = [&self, generation] {
        return !self.isNull() && self->m_generation == generation && self->m_sessionToken
            && !self->m_errorText.has_value();
    };
    const bool ready = co_await _waitForUsableFrame(m_options.firstFrameLimit);
    if (ready) {
        logEntry(QStringLiteral("first video frame ready hw=true w=%1 h=%2")
                     .arg(engine->videoWidth())
                     .arg(engine->videoHeight()));
        co_return;
    }
    logEntry(QStringLiteral("first frame not confirmed w=%1 playing=%2 buffering=%3")
                 .arg(engine->videoWidth())
                 .arg(boolText(engine->playing()))
                 .arg(boolText(engine->buffering())));
    if (!stillWatching()) {
        co_return;
    }
    if (hasVisibleVideo() || playbackIsAlive()) {
        logEntry(QStringLiteral("keeping hardware render (playback already alive)"));
        co_return;
    }
    logEntry(QStringLiteral("slow start — reopening on hardware (software decode disabled)"));
    try {
        co_await _ping();
        if (!stillWatching()) {
            co_return;
        }
        try {
            co_await engine->stop();
        } catch (...) {
        }
        co_await QCoro::sleepFor(m_options.hardwareReopenPause);
        if (!stillWatching()) {
            co_return;
        }
        co_await _openMediaAt(url, seconds);
        if (!stillWatching()) {
            co_return;
        }
        const bool reopened = co_await _waitForUsableFrame(m_options.reopenFrameLimit);
        if (self.isNull()) {
            co_return;
        }
        if (reopened || hasVisibleVideo() || playbackIsAlive()) {
            logEntry(QStringLiteral("first video frame rendered after hardware reopen"));
            co_return;
        }
    } catch (...) {
        logEntry(QStringLiteral("hardware reopen failed: ") + failureText(std::current_exception()));
    }
    if (stillWatching() && !hasVisibleVideo() && !playbackIsAlive()) {
        setError(QStringLiteral("ویدیو باز شد ولی تصویر نیامد. اتصال یا فایل جلسه را بررسی کنید."));
    }
}

void SecurePlayerPageModel::setError(const QString &text)
{
    m_loading = false;
    m_errorText = text;
    emitState();
}

QCoro::Task<void> SecurePlayerPageModel::_handleEngineError(QString text)
{
    logConsole(QStringLiteral("lms_player error: ") + text, QStringLiteral("player error: ") + text);
    if (text.trimmed().isEmpty()) {
        co_return;
    }
    if (text.contains(QStringLiteral("Failed to open")) && !m_retriedOpen && m_openedUrl) {
        m_retriedOpen = true;
        co_await _retryOpenMedia();
        co_return;
    }
    setError(playbackErrorText(text));
}

QCoro::Task<void> SecurePlayerPageModel::_retryOpenMedia()
{
    QPointer<SecurePlayerPageModel> self(this);
    if (!m_openedUrl || !m_proxy) {
        setError(playbackErrorText(QStringLiteral("Failed to open media.")));
        co_return;
    }
    const QUrl url = *m_openedUrl;
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    qDebug().noquote() << QStringLiteral("lms_player retrying media open ")
            + url.adjusted(QUrl::RemoveQuery).toString();
    try {
        co_await _ping();
        co_await QCoro::sleepFor(m_options.retryOpenPause);
        if (self.isNull()) {
            co_return;
        }
        try {
            co_await engine->stop();
        } catch (...) {
        }
        if (self.isNull()) {
            co_return;
        }
        co_await _openMediaAt(url, m_resumeTarget);
        if (self.isNull()) {
            co_return;
        }
        if (m_errorText) {
            m_errorText.reset();
            emitState();
        }
    } catch (...) {
        const QString error = failureText(std::current_exception());
        qDebug().noquote() << QStringLiteral("lms_player retry open failed: ") + error;
        if (!self.isNull()) {
            setError(playbackErrorText(error));
        }
    }
}

bool SecurePlayerPageModel::_isNearEndOfMedia() const
{
    const milliseconds duration = m_engine->duration();
    return duration >= kKnownDuration && duration - m_engine->position() <= kNearEnd;
}

void SecurePlayerPageModel::onCompletedEvent(bool atEnd)
{
    if (atEnd && m_seeking) {
        m_completedWhileSeeking = true;
        return;
    }
    if (atEnd && _isNearEndOfMedia()) {
        runDetached(_markComplete(), lcPlayer(), "completion");
    }
}

QCoro::Task<void> SecurePlayerPageModel::_markComplete()
{
    if (m_completionSent || m_seeking || !_isNearEndOfMedia()) {
        co_return;
    }
    m_completionSent = true;
    QPointer<SecurePlayerPageModel> self(this);
    const quint64 generation = m_generation;
    const std::shared_ptr<PlayerServer> server = m_server;
    const std::function<void()> onCompleted = m_inputs.onCompleted;
    try {
        co_await server->completeLesson(m_activeLesson.id);
        if (onCompleted) {
            onCompleted();
        }
    } catch (...) {
        logEntry(QStringLiteral("completion failed: ") + failureText(std::current_exception()));
        co_return;
    }
    if (self.isNull() || self->m_generation != generation) {
        co_return;
    }
    if (m_inputs.nextLesson && m_inputs.onOpenNext) {
        m_showCompletedBanner = true;
        emitState();
    }
}

// ---- Notes and bookmark ----

QCoro::Task<void> SecurePlayerPageModel::_loadLessonNotes()
{
    QPointer<SecurePlayerPageModel> self(this);
    const qint64 lessonId = m_activeLesson.id;
    const quint64 serial = ++m_notesLoadSerial;
    const std::shared_ptr<PlayerServer> server = m_server;
    m_notesLoading = true;
    emit notesChanged();
    try {
        const QList<LessonNote> notes = co_await server->lessonNotes(lessonId);
        // Only the newest load of the lesson still active may fill the list.
        if (self.isNull() || self->m_notesLoadSerial != serial || self->m_activeLesson.id != lessonId) {
            co_return;
        }
        m_notes = notes;
    } catch (...) {
        logEntry(QStringLiteral("notes load failed: ") + failureText(std::current_exception()));
        if (self.isNull() || self->m_notesLoadSerial != serial) {
            co_return;
        }
    }
    m_notesLoading = false;
    emit notesChanged();
}

QCoro::Task<std::optional<SecurePlayerPageModel::NoteDialogAnswer>> SecurePlayerPageModel::askNote(QString title,
                                                                                                   QString text)
{
    if (m_noteAnswer) {
        m_noteAnswer->answer(std::nullopt);
    }
    m_noteAnswer.emplace();
    const PendingAnswer<std::optional<NoteDialogAnswer>> answer = *m_noteAnswer;
    emit noteDialogRequested(title, text);
    std::optional<NoteDialogAnswer> result = co_await answer.next();
    co_return result;
}

QCoro::Task<void> SecurePlayerPageModel::_composeNote()
{
    QPointer<SecurePlayerPageModel> self(this);
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    const std::shared_ptr<PlayerServer> server = m_server;
    const qint64 moment = wholeSeconds(engine->position());
    const qint64 lessonId = m_activeLesson.id;
    const bool wasPlaying = !m_playerReleased && engine->playing();
    if (wasPlaying) {
        try {
            co_await engine->pause();
        } catch (...) {
        }
    }
    if (self.isNull()) {
        co_return;
    }
    const std::optional<NoteDialogAnswer> answer
        = co_await askNote(QStringLiteral("یادداشت · ") + ProgressFormat::clock(moment), QString());
    if (self.isNull()) {
        co_return;
    }
    const QString text = answer ? answer->text.trimmed() : QString();
    if (answer && answer->save && !text.isEmpty()) {
        try {
            const LessonNote note = co_await server->createLessonNote(lessonId, text, moment);
            // A note of a lesson left meanwhile stays out of the new lesson's list.
            if (!self.isNull() && self->m_activeLesson.id == lessonId) {
                m_notes.append(note);
                std::stable_sort(m_notes.begin(), m_notes.end(), [](const LessonNote &a, const LessonNote &b) {
                    return a.positionSeconds < b.positionSeconds;
                });
                emit notesChanged();
            }
        } catch (...) {
            logEntry(QStringLiteral("note save failed: ") + failureText(std::current_exception()));
        }
    }
    if (wasPlaying && !self.isNull() && !self->m_playerReleased) {
        try {
            co_await engine->play();
        } catch (...) {
        }
    }
}

QCoro::Task<void> SecurePlayerPageModel::_editLessonNote(LessonNote note)
{
    QPointer<SecurePlayerPageModel> self(this);
    const std::shared_ptr<PlayerServer> server = m_server;
    const std::optional<NoteDialogAnswer> answer = co_await askNote(
        QStringLiteral("ویرایش یادداشت · ") + ProgressFormat::clock(note.positionSeconds), note.body);
    if (self.isNull() || !answer || !answer->save) {
        co_return;
    }
    const QString text = answer->text.trimmed();
    if (text.isEmpty()) {
        co_return;
    }
    try {
        const LessonNote updated = co_await server->updateLessonNote(note.id, text);
        if (self.isNull()) {
            co_return;
        }
        bool changed = false;
        for (LessonNote &kept : m_notes) {
            if (kept.id == note.id) {
                kept = updated;
                changed = true;
            }
        }
        if (changed) {
            emit notesChanged();
        }
    } catch (...) {
        logEntry(QStringLiteral("note edit failed: ") + failureText(std::current_exception()));
    }
}

QCoro::Task<void> SecurePlayerPageModel::_deleteLessonNote(LessonNote note)
{
    QPointer<SecurePlayerPageModel> self(this);
    const std::shared_ptr<PlayerServer> server = m_server;
    try {
        co_await server->deleteLessonNote(note.id);
        if (self.isNull()) {
            co_return;
        }
        const auto removed = m_notes.removeIf([&note](const LessonNote &kept) { return kept.id == note.id; });
        if (removed > 0) {
            emit notesChanged();
        }
    } catch (...) {
        logEntry(QStringLiteral("note delete failed: ") + failureText(std::current_exception()));
    }
}

QCoro::Task<void> SecurePlayerPageModel::_toggleLessonBookmark()
{
    QPointer<SecurePlayerPageModel> self(this);
    const std::shared_ptr<PlayerServer> server = m_server;
    const Lesson lesson = m_activeLesson;
    const qint64 position = wholeSeconds(m_engine->position());
    try {
        co_await server->saveBookmark(lesson.faslId, lesson.id, position);
        // The filled mark belongs to the lesson it was saved for.
        if (!self.isNull() && self->m_activeLesson.id == lesson.id) {
            m_bookmarked = true;
            emitState();
        }
    } catch (...) {
        logEntry(QStringLiteral("bookmark failed: ") + failureText(std::current_exception()));
    }
}

void SecurePlayerPageModel::nudge(int seconds)
{
    const auto target = std::max(std::chrono::milliseconds(0), m_engine->position() + std::chrono::seconds(seconds));
    runDetached(m_engine->seek(target), lcPlayer(), "keyboard seek");
}

} // namespace lms
