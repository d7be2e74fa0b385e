#include "SecurePlayerPageModel.h"

#include "PlaybackShutdown.h"
#include "PlayerFormat.h"
#include "PlayerLog.h"
#include "StreamProxyServer.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "errors/Errors.h"
#include "records/ProgressFormat.h"

#include <QCoroTimer>
#include <QDebug>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace lms {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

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

qint64 wholeSeconds(milliseconds time)
{
    return std::chrono::duration_cast<seconds>(time).count();
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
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

SecurePlayerPageModel::SecurePlayerPageModel(std::shared_ptr<PlayerServer> server, PlayerPageInputs inputs,
                                             const EngineFactory &engine, PlayerPageOptions options, QObject *parent)
    : QObject(parent), m_server(std::move(server)), m_inputs(std::move(inputs)), m_options(std::move(options)),
      m_engine(adoptEngine(engine())), m_activeLesson(m_inputs.lesson)
{
    m_sessions = new PlaybackSessions(m_server, m_engine, m_options, this);
    FirstFrameWatch::Page watched;
    watched.openAt = [this](QUrl url, qint64 seconds) { return _openMediaAt(std::move(url), seconds); };
    watched.heartbeat = [this] { return m_sessions->_ping(); };
    watched.showError = [this](const QString &text) { setError(text); };
    watched.clearError = [this] { clearError(); };
    m_firstFrameWatch = new FirstFrameWatch(m_engine, m_options, std::move(watched), this);
    m_lessonNotes = new PlayerLessonNotes(m_server, this);
    m_lessonNotes->showLesson(m_activeLesson);
    connect(m_lessonNotes, &PlayerLessonNotes::notesChanged, this, &SecurePlayerPageModel::notesChanged);
    connect(m_lessonNotes, &PlayerLessonNotes::bookmarkedChanged, this, &SecurePlayerPageModel::stateChanged);
    connect(m_lessonNotes, &PlayerLessonNotes::noteDialogRequested, this, &SecurePlayerPageModel::noteDialogRequested);

    QPointer<SecurePlayerPageModel> self(this);
    PlaybackShutdown::setActiveHook(this, [self]() -> QCoro::Task<void> {
        if (self.isNull()) {
            return []() -> QCoro::Task<void> { co_return; }();
        }
        return self->_shutdownForAppClose();
    });

    m_linkLossTimer.setSingleShot(true);
    connect(&m_linkLossTimer, &QTimer::timeout, this, [this] { runDetached(giveUpOnLink(), lcPlayer(), "lost link"); });
    // While the link is down the engine plays what it holds; only the time its picture stands
    // still is not played time.
    m_stallProbe.setInterval(milliseconds{500});
    connect(&m_stallProbe, &QTimer::timeout, this, [this] {
        const milliseconds now = m_engine->position();
        m_sessions->setStalled(m_linkWaiting && (now == m_probedPosition || m_engine->buffering()));
        m_probedPosition = now;
    });
    connect(m_sessions, &PlaybackSessions::sessionLost, this, &SecurePlayerPageModel::onSessionLost);

    PlaybackEngine *player = m_engine.get();
    connect(player, &PlaybackEngine::completed, this, &SecurePlayerPageModel::onCompletedEvent);
    connect(player, &PlaybackEngine::errorOccurred, this, [this](const QString &text) {
        // While the link is down (or the session is being renewed) the engine may give the stream
        // up; the lesson is opened again where it stood once the link is back.
        if (m_linkWaiting || m_renewing) {
            logEntry(QStringLiteral("player error while waiting for the link: ") + text);
            m_standPosition = std::max(m_standPosition, m_engine->position());
            m_engineLost = true;
            return;
        }
        runDetached(m_firstFrameWatch->_handleEngineError(text), lcPlayer(), "engine error handling");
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
    if (m_engine) {
        disconnect(m_engine.get(), nullptr, this, nullptr);
    }
    const std::shared_ptr<StreamProxyServer> proxy = std::exchange(m_proxy, nullptr);
    // A dialog still open answers "closed without a choice"; its waiter finds the page gone.
    if (m_resumeAnswer) {
        m_resumeAnswer->answer(std::nullopt);
    }
    if (m_engine) {
        runDetached(releaseDetached(std::exchange(m_engine, nullptr), m_playerReleased), lcPlayer(), "player release");
    }
    if (proxy) {
        proxy->stop();
    }
    // The parts go next, with the object's children: the sessions end what is still open.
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
    for (const LessonNote &note : m_lessonNotes->notes()) {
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
    runDetached(m_lessonNotes->_loadLessonNotes(), lcPlayer(), "notes load");
    runDetached(_start(), lcPlayer(), "start");
}

QString SecurePlayerPageModel::waitingText()
{
    return QStringLiteral(
        "در انتظار اتصال به اینترنت… پخش از همین‌جا ادامه می‌یابد.");
}

QString SecurePlayerPageModel::linkLostText()
{
    return QStringLiteral(
        "اتصال به اینترنت برقرار نشد. پس از بررسی اتصال، درس را از همان‌جایی که بود دوباره پخش کنید.");
}

void SecurePlayerPageModel::retryLesson()
{
    if (!errorRetryable() || m_leaving) {
        return;
    }
    m_resumeOverride = std::exchange(m_retryAt, std::nullopt);
    m_retryable = false;
    m_errorText.reset();
    m_loading = true;
    emitState();
    logEntry(QStringLiteral("retrying the lesson at %1").arg(m_resumeOverride.value_or(-1)));
    runDetached(reopenAt(m_resumeOverride.value_or(-1)), lcPlayer(), "lesson retry");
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
    if (const std::optional<LessonNote> note = m_lessonNotes->noteById(noteId)) {
        runDetached(m_lessonNotes->_editLessonNote(*note), lcPlayer(), "note edit");
    }
}

void SecurePlayerPageModel::deleteNote(qint64 noteId)
{
    if (const std::optional<LessonNote> note = m_lessonNotes->noteById(noteId)) {
        runDetached(m_lessonNotes->_deleteLessonNote(*note), lcPlayer(), "note delete");
    }
}

void SecurePlayerPageModel::toggleBookmark()
{
    const qint64 position = wholeSeconds(m_engine->position());
    runDetached(m_lessonNotes->_toggleLessonBookmark(position), lcPlayer(), "bookmark");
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
    m_lessonNotes->answerNoteDialog(save, text);
}

void SecurePlayerPageModel::dismissNoteDialog()
{
    m_lessonNotes->dismissNoteDialog();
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
        logEntry(QStringLiteral("engine settings stopped: ") + describeException(std::current_exception()));
        co_return;
    }
    try {
        for (const EngineSetting &setting : kOptionalSettings) {
            co_await engine->setProperty(QString::fromLatin1(setting.name), QString::fromLatin1(setting.value));
        }
    } catch (...) {
        logEntry(QStringLiteral("optional engine settings stopped: ") + describeException(std::current_exception()));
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
        const PlaybackSession session = co_await m_sessions->acquire(m_activeLesson.id);
        // A session the page no longer wants (left, or another lesson chosen meanwhile) is
        // ended at once, so none outlives the page.
        if (!current()) {
            endPlaybackLater(server, session.sessionToken, "end of playback");
            co_return;
        }
        const Lesson lesson = m_activeLesson;
        m_sessions->adopt(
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
        connect(proxy.get(), &StreamProxyServer::linkTroubleChanged, this, [self, generation](bool trouble) {
            if (!self.isNull() && self->m_generation == generation) {
                self->onLinkTrouble(trouble);
            }
        });
        connect(proxy.get(), &StreamProxyServer::sessionGone, this, [self, generation] {
            if (!self.isNull() && self->m_generation == generation) {
                self->onSessionLost();
            }
        });
        m_firstFrameWatch->mediaServed(url);
        m_sessions->holdActivity();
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
        QCoro::Task<void> ping = m_sessions->_ping();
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
        m_sessions->startHeartbeats();

        qint64 startSeconds = lesson.resumeSeconds();
        if (m_resumeOverride) {
            startSeconds = *m_resumeOverride;
        } else if (m_inputs.seekSeconds) {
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
        if (!m_sessions->heartbeatIsFresh()) {
            co_await m_sessions->_ping();
            if (!current()) {
                co_return;
            }
        }
        m_firstFrameWatch->setResumeTarget(*resolved);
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
        // A watch-dog of an earlier lesson never touches the player of the next one.
        const std::function<bool()> stillWatching = [self, generation] {
            return !self.isNull() && self->m_generation == generation && self->m_sessions->sessionToken()
                && !self->m_errorText.has_value();
        };
        runDetached(m_firstFrameWatch->_ensureFirstFrame(url, *resolved, stillWatching), lcPlayer(),
                    "first-frame watch-dog");
        m_sessions->scheduleNextLessonPrefetch(_resolveNextLesson(), [self, generation] {
            return !self.isNull() && self->m_generation == generation && !self->m_leaving;
        });
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!current()) {
            co_return;
        }
        logEntry(QStringLiteral("start failed: ") + describeException(failure));
        m_loading = false;
        m_errorText = ApiMessages::messageFrom(failure);
        // Whatever failed (most often the network), the student can try the lesson again.
        m_retryable = true;
        m_retryAt = m_resumeOverride;
        emitState();
    }
}

std::optional<Lesson> SecurePlayerPageModel::_resolveNextLesson() const
{
    if (std::optional<Lesson> next = m_inputs.course.nextLessonAfter(m_activeLesson)) {
        return next;
    }
    return m_inputs.nextLesson;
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
    m_retryable = false;
    m_retryAt.reset();
    m_resumeOverride.reset();
    m_completionSent = false;
    m_completedWhileSeeking = false;
    m_showCompletedBanner = false;
    m_activeLesson = lesson;
    m_lessonNotes->showLesson(lesson);
    emitState();

    const bool keepPrefetch = m_sessions->prefetchedLessonId() == lesson.id;
    QCoro::Task<void> teardown = _teardown(!keepPrefetch);
    // The tear-down has counted itself already: a later switch or leave changes this again.
    const quint64 generation = m_generation;
    co_await teardown;
    if (self.isNull() || self->m_generation != generation || self->m_leaving) {
        co_return;
    }
    runDetached(m_lessonNotes->_loadLessonNotes(), lcPlayer(), "notes load");
    co_await _start();
}

QCoro::Task<void> SecurePlayerPageModel::_teardown(bool clearPrefetch)
{
    ++m_generation;
    m_linkLossTimer.stop();
    m_stallProbe.stop();
    if (std::exchange(m_linkWaiting, false)) {
        emitState();
    }
    m_engineLost = false;
    const std::optional<QString> token = m_sessions->detachCurrent();
    if (clearPrefetch) {
        m_sessions->_clearPrefetchLocal(true);
    } else {
        m_sessions->pausePrefetch();
    }
    const std::shared_ptr<StreamProxyServer> proxy = std::exchange(m_proxy, nullptr);
    m_firstFrameWatch->mediaClosed();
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
    if (m_resumeOverride) {
        const std::optional<qint64> given = m_resumeOverride;
        co_return given;
    }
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
    if (!m_sessions->heldPosition()) {
        m_sessions->holdPosition(seconds);
    }
    // A lesson opened again after a dropped link starts where it stood even when its length is
    // known too late for the seek below (a slow link): the engine starts the media there itself.
    const bool startThere = m_startAtPosition && seconds > 0;
    if (startThere || m_startPositionSet) {
        QString start = QStringLiteral("none");
        if (startThere) {
            start = QString::number(seconds);
        }
        try {
            co_await engine->setProperty(QStringLiteral("start"), start);
            m_startPositionSet = startThere;
        } catch (...) {
            logEntry(QStringLiteral("start position not set: ") + describeException(std::current_exception()));
        }
        if (self.isNull()) {
            co_return;
        }
    }
    co_await engine->open(url, seconds < 1);
    if (self.isNull()) {
        co_return;
    }
    try {
        co_await engine->setRate(m_rate);
    } catch (...) {
        logEntry(QStringLiteral("rate not applied: ") + describeException(std::current_exception()));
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
        m_sessions->markPositioned();
    }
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
        logEntry(QStringLiteral("seek failed: ") + describeException(std::current_exception()));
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
        logEntry(QStringLiteral("rate not applied: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<void> SecurePlayerPageModel::applyVolume()
{
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    co_await engine->setProperty(QStringLiteral("volume"), QString::number(m_volume));
}

// ---- Errors and completion ----

void SecurePlayerPageModel::setError(const QString &text)
{
    m_loading = false;
    m_errorText = text;
    emitState();
}

void SecurePlayerPageModel::clearError()
{
    if (m_errorText) {
        m_errorText.reset();
        m_retryable = false;
        m_retryAt.reset();
        emitState();
    }
}

// ---- A dropped link ----

void SecurePlayerPageModel::onLinkTrouble(bool trouble)
{
    if (trouble == m_linkWaiting || m_leaving || m_errorText) {
        return;
    }
    m_linkWaiting = trouble;
    m_sessions->setStalled(false);
    if (trouble) {
        m_standPosition = m_engine->position();
        m_probedPosition = m_standPosition;
        m_stallProbe.start();
        m_linkLossTimer.start(m_options.linkLossLimit);
        logEntry(QStringLiteral("waiting for the link at %1 ms").arg(m_standPosition.count()));
    } else {
        m_linkLossTimer.stop();
        m_stallProbe.stop();
        logEntry(QStringLiteral("link back, engine %1")
                     .arg(m_engineLost ? QStringLiteral("reopens") : QStringLiteral("plays on")));
        if (m_engineLost) {
            runDetached(resumeAfterLink(), lcPlayer(), "resume after the link");
        }
    }
    emitState();
}

QCoro::Task<void> SecurePlayerPageModel::resumeAfterLink()
{
    m_engineLost = false;
    if (!m_proxy || m_errorText || m_leaving || m_loading || m_mediaUrl.isEmpty()) {
        co_return;
    }
    QPointer<SecurePlayerPageModel> self(this);
    const quint64 generation = m_generation;
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    const qint64 at = wholeSeconds(m_standPosition);
    logEntry(QStringLiteral("reopening media after the link came back resume=%1").arg(at));
    try {
        co_await engine->stop();
    } catch (...) {
    }
    if (self.isNull() || m_generation != generation) {
        co_return;
    }
    m_firstFrameWatch->setResumeTarget(at);
    m_startAtPosition = true;
    co_await _openMediaAt(m_mediaUrl, at);
    if (!self.isNull()) {
        m_startAtPosition = false;
    }
}

QCoro::Task<void> SecurePlayerPageModel::giveUpOnLink()
{
    if (!m_linkWaiting || m_leaving) {
        co_return;
    }
    const bool started = !m_loading;
    if (started && !m_engineLost) {
        m_standPosition = std::max(m_standPosition, m_engine->position());
    }
    logEntry(QStringLiteral("no link for %1 ms: giving up at %2 ms")
                 .arg(m_options.linkLossLimit.count())
                 .arg(m_standPosition.count()));
    m_linkWaiting = false;
    m_stallProbe.stop();
    m_sessions->setStalled(false);
    const std::optional<qint64> at = started ? std::optional<qint64>(wholeSeconds(m_standPosition)) : m_resumeOverride;
    m_loading = false;
    m_errorText = linkLostText();
    m_retryable = true;
    m_retryAt = at;
    emitState();
    // The session is ended as far as the link allows; the proxy stops waiting.
    co_await _teardown(true);
}

void SecurePlayerPageModel::onSessionLost()
{
    if (m_leaving || m_renewing || m_errorText || m_loading) {
        return;
    }
    const qint64 at = wholeSeconds(std::max(m_engine->position(), m_linkWaiting ? m_standPosition : milliseconds{0}));
    logEntry(QStringLiteral("playback session gone: opening a new one at %1").arg(at));
    m_renewing = true;
    runDetached(reopenAt(at), lcPlayer(), "session renewal");
}

QCoro::Task<void> SecurePlayerPageModel::reopenAt(qint64 seconds)
{
    QPointer<SecurePlayerPageModel> self(this);
    if (seconds >= 0) {
        m_resumeOverride = seconds;
    }
    QCoro::Task<void> teardown = _teardown(true);
    // The tear-down has counted itself already: a later switch or leave changes this again.
    const quint64 generation = m_generation;
    co_await teardown;
    if (self.isNull()) {
        co_return;
    }
    if (m_generation == generation && !m_leaving) {
        m_startAtPosition = true;
        co_await _start();
    }
    if (!self.isNull()) {
        m_startAtPosition = false;
        m_renewing = false;
    }
}

bool SecurePlayerPageModel::_isNearEndOfMedia() const
{
    const milliseconds duration = m_engine->duration();
    return duration >= kKnownDuration && duration - m_engine->position() <= kNearEnd;
}

void SecurePlayerPageModel::onCompletedEvent(bool atEnd)
{
    // The stream ended early because the link is down: the lesson is not over.
    if (atEnd && (m_linkWaiting || m_renewing) && !_isNearEndOfMedia()) {
        m_standPosition = std::max(m_standPosition, m_engine->position());
        m_engineLost = true;
        return;
    }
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
        logEntry(QStringLiteral("completion failed: ") + describeException(std::current_exception()));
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

// ---- Notes ----

QCoro::Task<void> SecurePlayerPageModel::_composeNote()
{
    QPointer<SecurePlayerPageModel> self(this);
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    const qint64 moment = wholeSeconds(engine->position());
    // The lesson waits while the student writes, and goes on afterwards if it was playing.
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
    co_await m_lessonNotes->_composeNote(moment);
    if (wasPlaying && !self.isNull() && !self->m_playerReleased) {
        try {
            co_await engine->play();
        } catch (...) {
        }
    }
}

void SecurePlayerPageModel::nudge(int seconds)
{
    const auto target = std::max(std::chrono::milliseconds(0), m_engine->position() + std::chrono::seconds(seconds));
    runDetached(m_engine->seek(target), lcPlayer(), "keyboard seek");
}

} // namespace lms
