/*
 * Drives the player page for the view: reads are answered from the engine and the model's fields,
 * and calls become detached coroutines handed to the parts for sessions, opening, seeking, first
 * frames, notes and lesson changes. The constructor ties these parts together with callbacks and
 * signals. A retry and a lost session share one path, reopenAt, which tears down and starts again
 * at m_resumeOverride. While the link is down m_standPosition keeps the place, and the lesson then
 * plays on, is reopened or ends in an error with a retry. After a wait, coroutines check that the
 * page still exists and, where a switch matters, that the generation is unchanged.
 */
#include "SecurePlayerPageModel.h"

#include "PlaybackShutdown.h"
#include "PlayerFormat.h"
#include "PlayerLogging.h"
#include "async/Detached.h"
#include "errors/Errors.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace lms {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// How close to the end a position must be to count as finished, and below it the shortest duration
// that is taken as known.
constexpr milliseconds kNearEnd{3'000};
constexpr milliseconds kKnownDuration{1'000};

void logEntry(const QString &entry)
{
    qCInfo(lcPlayer).noquote() << entry;
}

// Cuts the fraction off: 95 999 ms gives 95, so a lesson is reopened slightly before the place it
// stood and nothing is skipped.
qint64 wholeSeconds(milliseconds time)
{
    return std::chrono::duration_cast<seconds>(time).count();
}

// The engine is shared with the coroutines waiting on it, so that it outlives their waits; the
// last owner releases it from the event loop.
std::shared_ptr<PlaybackEngine> adoptEngine(std::unique_ptr<PlaybackEngine> engine)
{
    return std::shared_ptr<PlaybackEngine>(engine.release(), [](PlaybackEngine *e) { e->deleteLater(); });
}

// Halts the engine and waits for that before disposing of it; what dispose throws is dropped. The
// pointer is taken by value, so the engine lives until this is done even when the page has given
// up its own share.
QCoro::Task<void> releaseDetached(std::shared_ptr<PlaybackEngine> engine, bool released)
{
    if (released) {
        co_return;
    }
    co_await engine->halt();
    try {
        engine->dispose();
    } catch (...) {
    }
}

} // namespace

SecurePlayerPageModel::SecurePlayerPageModel(std::shared_ptr<PlayerServer> server, PlayerPageInputs inputs,
                                             const EngineFactory &engine, PlayerPageOptions options, QObject *parent)
    : QObject(parent), m_server(std::move(server)), m_inputs(std::move(inputs)), m_options(std::move(options)),
      m_engine(adoptEngine(engine())), m_activeLesson(m_inputs.lesson),
      m_nextLesson(m_inputs.course.nextLessonAfter(m_activeLesson))
{
    // The order of creation matters: the sessions and the seeking are handed to the opening by
    // reference, and these with the first-frame watch and the notes to the lifecycle.
    m_sessions = new PlaybackSessions(m_server, m_engine, m_options, this);
    m_seeking = new PlayerSeeking(m_engine, m_options, this);
    connect(m_seeking, &PlayerSeeking::seekingChanged, this, &SecurePlayerPageModel::seekingChanged);
    // An end held back during a seek comes in through the same handler as the engine's own signal
    // and is checked again there.
    connect(m_seeking, &PlayerSeeking::endReachedWhileSeeking, this, [this] { onCompletedEvent(true); });
    LessonOpening::Page opened;
    opened.rate = [this] { return m_rate; };
    // m_lifecycle is created further down, so this callback must not be called before then.
    opened.generation = [this] { return m_lifecycle->generation(); };
    m_opening = new LessonOpening(m_engine, *m_sessions, *m_seeking, std::move(opened), this);
    connect(m_opening, &LessonOpening::resumeQuestionRequested, this, &SecurePlayerPageModel::resumeQuestionRequested);
    m_chapters = new PlayerChapterList(m_inputs.course, m_activeLesson.id, this);
    m_noteList = new PlayerNoteList(this);
    FirstFrameWatch::Page watched;
    watched.openAt = [this](QUrl url, qint64 seconds) { return _openMediaAt(std::move(url), seconds); };
    watched.heartbeat = [this] { return m_sessions->_ping(); };
    watched.showError = [this](const QString &text) { setError(text); };
    watched.clearError = [this] { clearError(); };
    m_firstFrameWatch = new FirstFrameWatch(m_engine, m_options, std::move(watched), this);
    m_lessonNotes = new PlayerLessonNotes(m_server, this);
    // Done before the signals are connected; the list model starts empty as well, so there is
    // nothing to pass on yet.
    m_lessonNotes->showLesson(m_activeLesson);
    m_notesLoading = m_lessonNotes->loading();
    connect(m_lessonNotes, &PlayerLessonNotes::notesChanged, this, [this] {
        m_noteList->show(m_lessonNotes->notes());
        if (std::exchange(m_notesLoading, m_lessonNotes->loading()) != m_notesLoading) {
            emit notesLoadingChanged();
        }
    });
    connect(m_lessonNotes, &PlayerLessonNotes::bookmarkedChanged, this, &SecurePlayerPageModel::bookmarkedChanged);
    connect(m_lessonNotes, &PlayerLessonNotes::noteDialogRequested, this, &SecurePlayerPageModel::noteDialogRequested);
    LessonLifecycle::Page lived;
    lived.activeLesson = [this] { return m_activeLesson; };
    lived.nextLesson = [this] { return m_nextLesson; };
    // A position set by a retry or a renewed session goes before the one the opener gave, since it
    // is where the student last was.
    lived.givenStart = [this] { return m_resumeOverride ? m_resumeOverride : m_inputs.seekSeconds; };
    lived.leaving = [this] { return m_leaving; };
    lived.playerReleased = [this] { return m_playerReleased; };
    lived.showsError = [this] { return m_errorText.has_value(); };
    lived.leave = [this] { return _leavePlayer(); };
    m_lifecycle = new LessonLifecycle(m_server, m_engine, *m_sessions, *m_opening, *m_firstFrameWatch, *m_lessonNotes,
                                      std::move(lived), this);
    connect(m_lifecycle, &LessonLifecycle::lessonChosen, this, &SecurePlayerPageModel::showChosenLesson);
    connect(m_lifecycle, &LessonLifecycle::lockedLessonChosen, this,
            [this] { emit snackbarRequested(QStringLiteral("قفل")); });
    connect(m_lifecycle, &LessonLifecycle::ready, this, [this] {
        m_loading = false;
        emit statusChanged();
    });
    connect(m_lifecycle, &LessonLifecycle::startFailed, this, &SecurePlayerPageModel::showStartFailure);
    connect(m_lifecycle, &LessonLifecycle::closing, this, &SecurePlayerPageModel::stopWaitingForLink);
    connect(m_lifecycle, &LessonLifecycle::linkTroubleChanged, this, &SecurePlayerPageModel::onLinkTrouble);
    connect(m_lifecycle, &LessonLifecycle::sessionGone, this, &SecurePlayerPageModel::onSessionLost);

    QPointer<SecurePlayerPageModel> self(this);
    // The hook may be called after the page has gone; the guarded pointer then yields a task that
    // is already finished instead of a call on a dead object.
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
        // Two equal readings in a row, such as 12 000 ms and again 12 000 ms, mean a still
        // picture. Moving from 12 000 to 12 500 ms is played time even without a link, unless the
        // engine reports buffering.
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
            // The larger value is kept because an engine that gave up may report an earlier
            // position: with 95 000 ms noted and 0 reported, 95 000 stays.
            m_standPosition = std::max(m_standPosition, m_engine->position());
            // Tells onLinkTrouble that the engine cannot simply play on and the media must be
            // opened again.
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
        emit bufferingChanged();
    });
    connect(player, &PlaybackEngine::positionChanged, this, &SecurePlayerPageModel::positionChanged);
    // The position text contains the duration and takes its form from it, so it has to be read
    // again as well.
    connect(player, &PlaybackEngine::durationChanged, this, [this] {
        emit durationChanged();
        emit positionChanged();
    });
    connect(player, &PlaybackEngine::bufferedPositionChanged, this, &SecurePlayerPageModel::bufferedChanged);
    connect(player, &PlaybackEngine::playingChanged, this, &SecurePlayerPageModel::playingChanged);
    connect(player, &PlaybackEngine::videoSizeChanged, this, &SecurePlayerPageModel::videoSizeChanged);
}

SecurePlayerPageModel::~SecurePlayerPageModel()
{
    PlaybackShutdown::clearActiveHook(this);
    if (m_engine) {
        // Coroutines may keep the engine alive longer than the page, so its signals are cut off
        // before the page's members are destroyed.
        disconnect(m_engine.get(), nullptr, this, nullptr);
    }
    // A question still open answers "closed without a choice"; its waiter finds the page gone.
    m_opening->dismissResumeQuestion();
    if (m_engine) {
        // The coroutine takes over the page's share of the engine. m_playerReleased tells it
        // whether halting and disposing were already begun.
        runDetached(releaseDetached(std::exchange(m_engine, nullptr), m_playerReleased), lcPlayer(), "player release");
    }
    m_lifecycle->stopProxy();
    // The parts go next, with the object's children: the sessions end what is still open.
}

// ---- QML-facing state ----

bool SecurePlayerPageModel::completedBannerVisible() const
{
    // The flag alone is not enough: without a next lesson there is nothing for the banner to
    // offer.
    return m_showCompletedBanner && m_nextLesson.has_value();
}

QString SecurePlayerPageModel::nextLessonTitle() const
{
    return m_nextLesson ? m_nextLesson->title : QString();
}

QVariantList SecurePlayerPageModel::speeds() const
{
    // Built anew for each call, so that the selected mark follows the current m_rate.
    QVariantList chips;
    for (const double speed : PlayerFormat::speeds()) {
        chips.append(QVariantMap{{QStringLiteral("speed"), speed},
                                 {QStringLiteral("label"), PlayerFormat::speedLabel(speed)},
                                 {QStringLiteral("selected"), PlayerFormat::speedSelected(m_rate, speed)}});
    }
    return chips;
}

void SecurePlayerPageModel::setSheetTab(int tab)
{
    // There are two tabs, 0 and 1; other values are ignored and leave the current one open.
    if ((tab == 0 || tab == 1) && tab != m_sheetTab) {
        m_sheetTab = tab;
        emit sheetTabChanged();
    }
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
    // A second call would load the notes and open the lesson twice.
    if (m_started) {
        return;
    }
    m_started = true;
    runDetached(m_lessonNotes->_loadLessonNotes(), lcPlayer(), "notes load");
    runDetached(m_lifecycle->_start(), lcPlayer(), "start");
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
    // Moves the position over, so m_retryAt is empty until another failure sets it.
    m_resumeOverride = std::exchange(m_retryAt, std::nullopt);
    m_retryable = false;
    m_errorText.reset();
    m_loading = true;
    emit statusChanged();
    logEntry(QStringLiteral("retrying the lesson at %1").arg(m_resumeOverride.value_or(-1)));
    // Without a stored position -1 is passed, which reopenAt takes as "leave m_resumeOverride
    // alone"; it is empty in that case, so givenStart falls back to the opener's position.
    runDetached(reopenAt(m_resumeOverride.value_or(-1)), lcPlayer(), "lesson retry");
}

void SecurePlayerPageModel::leave()
{
    runDetached(_leavePlayer(), lcPlayer(), "leave");
}

bool SecurePlayerPageModel::requestBack()
{
    // True lets the view pop the page now. False means leaving has begun or is still going on, and
    // popRequested follows when it is done.
    if (m_canPop) {
        return true;
    }
    leave();
    return false;
}

void SecurePlayerPageModel::switchLesson(qint64 lessonId)
{
    // An id that is not in the course is ignored.
    if (const std::optional<Lesson> lesson = m_inputs.course.lessonById(lessonId)) {
        runDetached(_switchLesson(*lesson), lcPlayer(), "lesson switch");
    }
}

void SecurePlayerPageModel::openNextLesson()
{
    if (m_nextLesson) {
        runDetached(_switchLesson(*m_nextLesson), lcPlayer(), "lesson switch");
    }
}

void SecurePlayerPageModel::dismissCompletedBanner()
{
    setCompletedBanner(false);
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
    // Muting at volume 70 stores 70 and sets 0; the next call brings 70 back. The volume field
    // itself becomes 0, so the view shows a muted speaker as silent.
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
    // Counts from the current volume, which is 0 while muted: a step of 5 then gives 5, not the
    // earlier volume plus 5.
    setVolume(m_volume + delta);
}

void SecurePlayerPageModel::setVolume(int volume)
{
    // Setting a volume ends the mute, so the next toggle mutes again rather than restoring an
    // older value.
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
    // The coroutine receives its own copy of the note and does not depend on the list staying as
    // it is while the dialog is open.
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
    // Read now, before the call to the server, so the mark is set where the student pressed.
    const qint64 position = wholeSeconds(m_engine->position());
    runDetached(m_lessonNotes->_toggleLessonBookmark(position), lcPlayer(), "bookmark");
}

void SecurePlayerPageModel::applicationHidden()
{
    // An engine that is already paused is left alone, and a released one must not be called.
    if (!m_playerReleased && m_engine->playing()) {
        runDetached(m_engine->pause(), lcPlayer(), "pause");
    }
}

void SecurePlayerPageModel::answerResumeQuestion(bool continueWatching)
{
    m_opening->answerResumeQuestion(continueWatching);
}

void SecurePlayerPageModel::dismissResumeQuestion()
{
    m_opening->dismissResumeQuestion();
}

void SecurePlayerPageModel::nudge(int seconds)
{
    m_seeking->nudge(seconds);
}

void SecurePlayerPageModel::answerNoteDialog(bool save, const QString &text)
{
    m_lessonNotes->answerNoteDialog(save, text);
}

void SecurePlayerPageModel::dismissNoteDialog()
{
    m_lessonNotes->dismissNoteDialog();
}

// ---- The lesson shown, leaving and release ----

void SecurePlayerPageModel::setActiveLesson(const Lesson &lesson)
{
    m_activeLesson = lesson;
    // Worked out again for each lesson, because the banner, the next title and openNextLesson all
    // read it.
    m_nextLesson = m_inputs.course.nextLessonAfter(lesson);
    m_chapters->setActiveLesson(lesson.id);
    m_lessonNotes->showLesson(lesson);
    emit lessonChanged();
}

void SecurePlayerPageModel::setCompletedBanner(bool shown)
{
    if (shown != m_showCompletedBanner) {
        m_showCompletedBanner = shown;
        emit completedBannerChanged();
    }
}

void SecurePlayerPageModel::setLinkWaiting(bool waiting)
{
    if (waiting != m_linkWaiting) {
        m_linkWaiting = waiting;
        emit waitingForLinkChanged();
    }
}

QCoro::Task<void> SecurePlayerPageModel::_switchLesson(Lesson lesson)
{
    return m_lifecycle->_switchLesson(std::move(lesson));
}

void SecurePlayerPageModel::showChosenLesson(const Lesson &lesson)
{
    // Clears what belonged to the lesson before: its error and retry place, its start position, a
    // held end and the banner. With m_completionSent reset, the new lesson can report its own
    // completion. The view is told last, when the fields agree with each other.
    m_loading = true;
    m_errorText.reset();
    m_retryable = false;
    m_retryAt.reset();
    m_resumeOverride.reset();
    m_completionSent = false;
    m_seeking->forgetEndReached();
    setCompletedBanner(false);
    setActiveLesson(lesson);
    emit statusChanged();
}

void SecurePlayerPageModel::showStartFailure(const QString &text)
{
    m_loading = false;
    m_errorText = text;
    // Whatever failed (most often the network), the student can try the lesson again.
    m_retryable = true;
    // Keeps the place for the next try: if a retry at 95 s fails, the following one starts at 95 s
    // again.
    m_retryAt = m_resumeOverride;
    emit statusChanged();
}

QCoro::Task<void> SecurePlayerPageModel::_releasePlayer()
{
    if (m_playerReleased) {
        co_return;
    }
    // Set before the wait, so that leaving and closing the application, which may overlap, halt
    // the engine once. m_engine stays set, as the getters read from it.
    m_playerReleased = true;
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    co_await releaseDetached(engine, false);
}

QCoro::Task<void> SecurePlayerPageModel::_leavePlayer()
{
    if (m_leaving) {
        co_return;
    }
    // Set before the first wait and not taken back here: further leave calls return at once, and
    // retries, link changes and session renewals are ignored from now on.
    m_leaving = true;
    QPointer<SecurePlayerPageModel> self(this);
    // The session is torn down while the engine still exists; the engine is released after that,
    // and the page goes last.
    co_await m_lifecycle->_teardown(true);
    if (self.isNull()) {
        co_return;
    }
    co_await _releasePlayer();
    if (self.isNull()) {
        co_return;
    }
    // Set before popRequested, so that a back request made in answer to the signal passes
    // requestBack.
    m_canPop = true;
    emit canPopChanged();
    emit popRequested();
}

QCoro::Task<void> SecurePlayerPageModel::_shutdownForAppClose()
{
    // The same order as leaving, but without asking for a pop, since the whole application closes.
    QPointer<SecurePlayerPageModel> self(this);
    co_await m_lifecycle->_teardown(true);
    if (self.isNull()) {
        co_return;
    }
    co_await _releasePlayer();
}

// ---- Opening and seeking ----

QCoro::Task<void> SecurePlayerPageModel::_openMediaAt(QUrl url, qint64 seconds)
{
    return m_opening->openAt(std::move(url), seconds);
}

QCoro::Task<void> SecurePlayerPageModel::_seekAbsolute(milliseconds position, bool resume)
{
    return m_seeking->seekTo(position, resume);
}

QCoro::Task<void> SecurePlayerPageModel::_seekBy(qint64 seconds)
{
    return m_seeking->seekBy(seconds);
}

QCoro::Task<void> SecurePlayerPageModel::_seekToNote(qint64 seconds)
{
    // The banner belongs to the end of the lesson, and the student is moving back into it.
    setCompletedBanner(false);
    co_await m_seeking->seekTo(std::max<qint64>(0, seconds) * milliseconds{1000}, true);
}

QCoro::Task<void> SecurePlayerPageModel::_setRate(double rate)
{
    // Stored and announced before the engine has taken it, so the chip reacts at once. The stored
    // rate is also what the opening reads through its rate callback; a refusal by the engine is
    // logged and does not change it.
    m_rate = rate;
    emit rateChanged();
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
    co_await engine->setVolume(m_volume);
}

// ---- Errors and completion ----

void SecurePlayerPageModel::setError(const QString &text)
{
    // Loading ends with an error too, otherwise the view would hold both states at once.
    m_loading = false;
    m_errorText = text;
    emit statusChanged();
}

void SecurePlayerPageModel::clearError()
{
    // The retry place goes with the error it belonged to; without an error there is nothing to
    // announce.
    if (m_errorText) {
        m_errorText.reset();
        m_retryable = false;
        m_retryAt.reset();
        emit statusChanged();
    }
}

// ---- A dropped link ----

void SecurePlayerPageModel::stopWaitingForLink()
{
    // Run when the lifecycle closes a lesson: neither the timer nor a lost engine noted for that
    // lesson may act on the one that follows.
    m_linkLossTimer.stop();
    m_stallProbe.stop();
    setLinkWaiting(false);
    m_engineLost = false;
}

void SecurePlayerPageModel::onLinkTrouble(bool trouble)
{
    // Repeated reports change nothing. Once an error is shown the wait is over, and a link that
    // returns later is left to the retry action.
    if (trouble == m_linkWaiting || m_leaving || m_errorText) {
        return;
    }
    setLinkWaiting(trouble);
    m_sessions->setStalled(false);
    if (trouble) {
        // Both start at the present place: one is where the lesson may have to be reopened, the
        // other is what the probe's first tick compares with.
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
        // If the engine survived on what it had buffered it just plays on; a reopening would
        // interrupt it for nothing.
        if (m_engineLost) {
            runDetached(resumeAfterLink(), lcPlayer(), "resume after the link");
        }
    }
}

QCoro::Task<void> SecurePlayerPageModel::resumeAfterLink()
{
    // Cleared first, so that a new loss noted during the reopening is not wiped out by this one.
    m_engineLost = false;
    // Nothing is reopened without a running proxy and a media address, nor while an error is
    // shown, the page is being left or a start is still under way.
    if (m_lifecycle->proxy() == nullptr || m_errorText || m_leaving || m_loading || m_lifecycle->mediaUrl().isEmpty()) {
        co_return;
    }
    QPointer<SecurePlayerPageModel> self(this);
    const quint64 generation = m_lifecycle->generation();
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    const qint64 at = wholeSeconds(m_standPosition);
    logEntry(QStringLiteral("reopening media after the link came back resume=%1").arg(at));
    try {
        co_await engine->stop();
    } catch (...) {
    }
    // A changed generation means that another lesson or a tear-down took over during the stop;
    // opening the old media now would disturb it.
    if (self.isNull() || m_lifecycle->generation() != generation) {
        co_return;
    }
    // Set before the opening, so the first-frame watch already knows the new target if it has to
    // step in.
    m_firstFrameWatch->setResumeTarget(at);
    co_await _openMediaAt(m_lifecycle->mediaUrl(), at);
}

QCoro::Task<void> SecurePlayerPageModel::giveUpOnLink()
{
    if (!m_linkWaiting || m_leaving) {
        co_return;
    }
    // Still loading means the lesson never got a position of its own; what counts then is the
    // start it was asked for.
    const bool started = !m_loading;
    // A surviving engine may have played on from its buffer, from 95 s to 103 s for instance, and
    // the retry should start at 103. For a lost engine the place was noted when it failed.
    if (started && !m_engineLost) {
        m_standPosition = std::max(m_standPosition, m_engine->position());
    }
    logEntry(QStringLiteral("no link for %1 ms: giving up at %2 ms")
                 .arg(m_options.linkLossLimit.count())
                 .arg(m_standPosition.count()));
    // Ended before the error is set, so engine events that arrive during the tear-down are no
    // longer taken for part of the wait.
    setLinkWaiting(false);
    m_stallProbe.stop();
    m_sessions->setStalled(false);
    const std::optional<qint64> at = started ? std::optional<qint64>(wholeSeconds(m_standPosition)) : m_resumeOverride;
    m_loading = false;
    m_errorText = linkLostText();
    m_retryable = true;
    m_retryAt = at;
    emit statusChanged();
    // The session is ended as far as the link allows; the proxy stops waiting.
    co_await m_lifecycle->_teardown(true);
}

void SecurePlayerPageModel::onSessionLost()
{
    // Both the sessions and the lifecycle can report the loss; the first report starts the renewal
    // and others are dropped while it runs. A page that is loading, leaving or showing an error is
    // not renewed either.
    if (m_leaving || m_renewing || m_errorText || m_loading) {
        return;
    }
    // During a link wait the engine may have fallen back, so the place noted for the wait counts
    // if it is further on.
    const qint64 at = wholeSeconds(std::max(m_engine->position(), m_linkWaiting ? m_standPosition : milliseconds{0}));
    logEntry(QStringLiteral("playback session gone: opening a new one at %1").arg(at));
    // Until reopenAt clears this, engine errors and early ends are put down to the renewal and are
    // not shown as failures.
    m_renewing = true;
    runDetached(reopenAt(at), lcPlayer(), "session renewal");
}

QCoro::Task<void> SecurePlayerPageModel::reopenAt(qint64 seconds)
{
    QPointer<SecurePlayerPageModel> self(this);
    // Zero is a real position, the beginning; a negative value means that none was given.
    if (seconds >= 0) {
        m_resumeOverride = seconds;
    }
    QCoro::Task<void> teardown = m_lifecycle->_teardown(true);
    // The tear-down has counted itself already: a later switch or leave changes this again.
    const quint64 generation = m_lifecycle->generation();
    co_await teardown;
    if (self.isNull()) {
        co_return;
    }
    // The lesson is started again only if nobody else has switched, torn down or left during the
    // wait; otherwise the newer action decides what plays.
    if (m_lifecycle->generation() == generation && !m_leaving) {
        co_await m_lifecycle->_start();
    }
    if (!self.isNull()) {
        m_renewing = false;
    }
}

bool SecurePlayerPageModel::_isNearEndOfMedia() const
{
    const milliseconds duration = m_engine->duration();
    // For a lesson of 600 000 ms this holds from 597 000 ms on. While the duration is unknown and
    // reads 0 it is false, so an unopened lesson does not count as finished.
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
    if (atEnd && m_seeking->seeking()) {
        // The position is not settled during a seek. PlayerSeeking reports the end again
        // afterwards, unless another seek moves away from it first.
        m_seeking->holdEndReached();
        return;
    }
    if (atEnd && _isNearEndOfMedia()) {
        runDetached(_markComplete(), lcPlayer(), "completion");
    }
}

QCoro::Task<void> SecurePlayerPageModel::_markComplete()
{
    // Checked again here, so that the report goes out once per chosen lesson and just for a
    // position that is really at the end.
    if (m_completionSent || m_seeking->seeking() || !_isNearEndOfMedia()) {
        co_return;
    }
    // Set before the request, since a second end event may arrive while the server is still
    // answering. showChosenLesson resets it.
    m_completionSent = true;
    QPointer<SecurePlayerPageModel> self(this);
    const quint64 generation = m_lifecycle->generation();
    const std::shared_ptr<PlayerServer> server = m_server;
    // A copy, because the callback should run after a successful report even if the page has been
    // closed meanwhile; it is called before the check for the page.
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
    // The student may have moved on during the request, and the banner must not appear over
    // another lesson.
    if (self.isNull() || self->m_lifecycle->generation() != generation) {
        co_return;
    }
    // Without an opener callback or a next lesson the completion is reported all the same, but no
    // banner is offered.
    if (m_nextLesson && m_inputs.onOpenNext) {
        setCompletedBanner(true);
    }
}

// ---- Notes ----

QCoro::Task<void> SecurePlayerPageModel::_composeNote()
{
    QPointer<SecurePlayerPageModel> self(this);
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    // Read before the pause, so the note carries the moment the student asked for it.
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
    // Returns after the dialog is closed and a note to be saved has been sent and answered, so the
    // lesson stays paused for that long.
    co_await m_lessonNotes->_composeNote(moment);
    // The page may have gone or released its engine while the dialog was open; playing then would
    // start a halted engine again.
    if (wasPlaying && !self.isNull() && !self->m_playerReleased) {
        try {
            co_await engine->play();
        } catch (...) {
        }
    }
}

} // namespace lms
