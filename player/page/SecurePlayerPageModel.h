#pragma once

#include "PlaybackEngine.h"
#include "PlayerAwait.h"
#include "PlayerPageInputs.h"
#include "PlayerServer.h"
#include "records/AccountRecords.h"
#include "records/Course.h"
#include "records/LearningRecords.h"
#include "records/PlaybackSession.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lms {

class StreamProxyServer;

// The page's pauses, periods and limits, and the clocks it measures time with; tests shorten or
// drive them.
struct PlayerPageOptions {
    using Duration = std::chrono::milliseconds;

    Duration heartbeatInterval{8'000};
    // A heartbeat older than this is repeated before the media opens.
    Duration heartbeatFreshness{4'000};
    qint64 maxPlayedSeconds = 20;
    Duration prefetchDelay{20'000};
    Duration prefetchHeartbeatInterval{45'000};
    Duration sessionRetryPause{350};
    Duration durationWait{3'000};
    Duration seekLimit{5'000};
    Duration seekSettle{40};
    Duration seekCooldown{200};
    Duration framePoll{200};
    Duration firstFrameLimit{60'000};
    Duration reopenFrameLimit{45'000};
    Duration bufferingExtension{15'000};
    int maxBufferingExtensions = 6;
    Duration hardwareReopenPause{250};
    Duration retryOpenPause{400};

    // Monotonic time for heartbeats and the first-frame deadlines.
    std::function<Duration()> steadyNow = defaultSteadyNow;
    // UTC wall time for the expiry of prefetched sessions.
    std::function<QDateTime()> utcNow = [] { return QDateTime::currentDateTimeUtc(); };

    static Duration defaultSteadyNow();
};

// The player page: one engine, one stream proxy and at most two server sessions (the current
// one and one prefetched for the next lesson), released when the page is left. The QML page
// shows its properties and calls its invokables; the dialogs are asked for by signals and
// answered through invokables.
class SecurePlayerPageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(bool seeking READ seeking NOTIFY stateChanged)
    Q_PROPERTY(bool showCompletedBanner READ completedBannerVisible NOTIFY stateChanged)
    Q_PROPERTY(QString nextLessonTitle READ nextLessonTitle NOTIFY stateChanged)
    Q_PROPERTY(double rate READ rate NOTIFY stateChanged)
    Q_PROPERTY(QVariantList speeds READ speeds NOTIFY stateChanged)
    Q_PROPERTY(qint64 activeLessonId READ activeLessonId NOTIFY stateChanged)
    Q_PROPERTY(QString activeLessonTitle READ activeLessonTitle NOTIFY stateChanged)
    Q_PROPERTY(QVariantList chapters READ chapters NOTIFY stateChanged)
    Q_PROPERTY(int sheetTab READ sheetTab WRITE setSheetTab NOTIFY stateChanged)
    Q_PROPERTY(bool bookmarked READ bookmarked NOTIFY stateChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY stateChanged)
    Q_PROPERTY(QVariantList notes READ notesModel NOTIFY notesChanged)
    Q_PROPERTY(bool notesLoading READ notesLoading NOTIFY notesChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY playbackChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY playbackChanged)
    Q_PROPERTY(qint64 bufferedMs READ bufferedMs NOTIFY playbackChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playbackChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY playbackChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY playbackChanged)
    Q_PROPERTY(QString seekValueText READ seekValueText NOTIFY playbackChanged)
    Q_PROPERTY(int volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY volumeChanged)
    // For the video view and the marks over it.
    Q_PROPERTY(QObject *engine READ engineObject CONSTANT)
    Q_PROPERTY(int videoWidth READ videoWidth NOTIFY playbackChanged)
    Q_PROPERTY(int videoHeight READ videoHeight NOTIFY playbackChanged)

public:
    using EngineFactory = std::function<std::unique_ptr<PlaybackEngine>()>;

    SecurePlayerPageModel(std::shared_ptr<PlayerServer> server, PlayerPageInputs inputs, const EngineFactory &engine,
                          PlayerPageOptions options = {}, QObject *parent = nullptr);
    // Disposal: releases the hold, ends both sessions and releases the engine without waiting.
    ~SecurePlayerPageModel() override;

    // QML-facing state.
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QString errorText() const { return m_errorText.value_or(QString()); }
    [[nodiscard]] bool hasError() const { return m_errorText.has_value(); }
    [[nodiscard]] bool seeking() const { return m_seeking; }
    // The banner shows only while set and a next lesson exists.
    [[nodiscard]] bool completedBannerVisible() const;
    [[nodiscard]] QString nextLessonTitle() const;
    [[nodiscard]] double rate() const { return m_rate; }
    [[nodiscard]] QVariantList speeds() const;
    [[nodiscard]] qint64 activeLessonId() const { return m_activeLesson.id; }
    [[nodiscard]] QString activeLessonTitle() const { return m_activeLesson.title; }
    [[nodiscard]] QVariantList chapters() const;
    [[nodiscard]] int sheetTab() const { return m_sheetTab; }
    void setSheetTab(int tab);
    [[nodiscard]] bool bookmarked() const { return m_bookmarked; }
    [[nodiscard]] bool canPop() const { return m_canPop; }
    [[nodiscard]] QVariantList notesModel() const;
    [[nodiscard]] bool notesLoading() const { return m_notesLoading; }
    [[nodiscard]] qint64 positionMs() const;
    [[nodiscard]] qint64 durationMs() const;
    [[nodiscard]] qint64 bufferedMs() const;
    [[nodiscard]] bool playing() const;
    [[nodiscard]] bool buffering() const;
    [[nodiscard]] QString positionText() const;
    [[nodiscard]] QString seekValueText() const;
    [[nodiscard]] int volume() const { return m_volume; }
    [[nodiscard]] bool muted() const { return m_muted; }
    [[nodiscard]] QObject *engineObject() const { return m_engine.get(); }
    [[nodiscard]] int videoWidth() const { return m_engine->videoWidth(); }
    [[nodiscard]] int videoHeight() const { return m_engine->videoHeight(); }

    // Actions of the page. Each starts the matching algorithm below without waiting for it.
    // Runs the page's init: the notes load and `_start`, once.
    Q_INVOKABLE void start();
    Q_INVOKABLE void leave();
    // A back request: true when the page may be removed now; otherwise the leave sequence runs.
    Q_INVOKABLE bool requestBack();
    Q_INVOKABLE void switchLesson(qint64 lessonId);
    Q_INVOKABLE void openNextLesson();
    Q_INVOKABLE void dismissCompletedBanner();
    Q_INVOKABLE void seekTo(qint64 positionMs);
    Q_INVOKABLE void seekBy(int seconds);
    // The keyboard's seeks: straight to the engine, without the veil, pause or correcting seek.
    Q_INVOKABLE void nudge(int seconds);
    Q_INVOKABLE void seekToNote(qint64 positionSeconds);
    Q_INVOKABLE void setPlaybackRate(double rate);
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void changeVolume(int delta);
    Q_INVOKABLE void setVolume(int volume);
    Q_INVOKABLE void composeNote();
    Q_INVOKABLE void editNote(qint64 noteId);
    Q_INVOKABLE void deleteNote(qint64 noteId);
    Q_INVOKABLE void toggleBookmark();
    // The application was hidden or detached: a playing player pauses and stays paused.
    Q_INVOKABLE void applicationHidden();
    // The view's answers to the dialogs asked for by the signals below.
    Q_INVOKABLE void answerResumeQuestion(bool continueWatching);
    Q_INVOKABLE void dismissResumeQuestion();
    Q_INVOKABLE void answerNoteDialog(bool save, const QString &text);
    Q_INVOKABLE void dismissNoteDialog();

    // The algorithms, for the page's parts and for tests.
    // NOLINTBEGIN(readability-identifier-naming): the names the player code knows them by
    QCoro::Task<void> _start();
    QCoro::Task<void> _switchLesson(Lesson lesson);
    QCoro::Task<void> _teardown(bool clearPrefetch = true);
    QCoro::Task<void> _leavePlayer();
    QCoro::Task<void> _shutdownForAppClose();
    QCoro::Task<void> _releasePlayer();
    QCoro::Task<void> _ping();
    QCoro::Task<void> _pingPrefetch();
    QCoro::Task<void> _prefetchLessonSession(Lesson lesson);
    std::optional<Lesson> _resolveNextLesson() const;
    QCoro::Task<std::optional<qint64>> _resolveResumeSeconds(qint64 seconds);
    QCoro::Task<void> _openMediaAt(QUrl url, qint64 seconds);
    QCoro::Task<void> _seekToResume(qint64 seconds);
    QCoro::Task<void> _seekAbsolute(std::chrono::milliseconds position, bool resume);
    QCoro::Task<void> _seekBy(qint64 seconds);
    QCoro::Task<void> _seekToNote(qint64 seconds);
    QCoro::Task<void> _setRate(double rate);
    QCoro::Task<void> _ensureFirstFrame(QUrl url, qint64 seconds);
    QCoro::Task<bool> _waitForUsableFrame(std::chrono::milliseconds limit);
    QCoro::Task<void> _handleEngineError(QString text);
    QCoro::Task<void> _retryOpenMedia();
    QCoro::Task<void> _markComplete();
    bool _isNearEndOfMedia() const;
    QCoro::Task<void> _loadLessonNotes();
    QCoro::Task<void> _composeNote();
    QCoro::Task<void> _editLessonNote(LessonNote note);
    QCoro::Task<void> _deleteLessonNote(LessonNote note);
    QCoro::Task<void> _toggleLessonBookmark();
    // NOLINTEND(readability-identifier-naming)

    // Read-only views of the page state, for the page's parts and for tests.
    [[nodiscard]] const Lesson &activeLesson() const { return m_activeLesson; }
    [[nodiscard]] const QList<LessonNote> &notes() const { return m_notes; }
    [[nodiscard]] std::optional<QString> sessionToken() const { return m_sessionToken; }
    [[nodiscard]] std::optional<qint64> prefetchedLessonId() const { return m_prefetchedLessonId; }
    [[nodiscard]] std::optional<PlaybackSession> prefetchedSession() const { return m_prefetchedSession; }
    [[nodiscard]] std::optional<QUrl> openedUrl() const { return m_openedUrl; }
    [[nodiscard]] bool retriedOpen() const { return m_retriedOpen; }
    [[nodiscard]] qint64 resumeTarget() const { return m_resumeTarget; }
    // The position heartbeats report while the media is not yet where the student chose.
    [[nodiscard]] std::optional<qint64> heldPosition() const { return m_heldPosition; }
    [[nodiscard]] bool completionSent() const { return m_completionSent; }
    [[nodiscard]] bool showCompletedBanner() const { return m_showCompletedBanner; }
    [[nodiscard]] bool holdsActivity() const { return m_holdsActivity; }
    [[nodiscard]] bool leaving() const { return m_leaving; }
    [[nodiscard]] bool playerReleased() const { return m_playerReleased; }
    [[nodiscard]] bool heartbeatRunning() const { return m_heartbeatTimer.isActive(); }
    [[nodiscard]] bool prefetchScheduled() const { return m_prefetchTimer.isActive(); }
    [[nodiscard]] bool resumeQuestionOpen() const { return m_resumeAnswer && !m_resumeAnswer->answered(); }
    [[nodiscard]] bool noteDialogOpen() const { return m_noteAnswer && !m_noteAnswer->answered(); }
    [[nodiscard]] PlaybackEngine &engine() const { return *m_engine; }
    [[nodiscard]] StreamProxyServer *proxy() const { return m_proxy.get(); }

signals:
    void stateChanged();
    void notesChanged();
    void playbackChanged();
    void volumeChanged();
    // The view shows the resume question and answers with answerResumeQuestion or
    // dismissResumeQuestion.
    void resumeQuestionRequested(const QString &title, const QString &body, const QString &continueLabel,
                                 const QString &restartLabel);
    // The view shows the note dialog and answers with answerNoteDialog or dismissNoteDialog.
    void noteDialogRequested(const QString &title, const QString &text);
    // A short message (4 s).
    void snackbarRequested(const QString &text);
    // The leave sequence finished: the view removes the page now.
    void popRequested();

private:
    struct NoteDialogAnswer {
        bool save = false;
        QString text;
    };

    QCoro::Task<PlaybackSession> _acquireSessionForActiveLesson();
    QCoro::Task<PlaybackSession> _openSessionWithRetry(qint64 lessonId);
    std::optional<PlaybackSession> _takePrefetchIfMatches(qint64 lessonId);
    void _clearPrefetchLocal(bool endRemote);
    void _scheduleNextLessonPrefetch();
    void _holdPlaybackSession();
    void _releasePlaybackSession();
    QCoro::Task<void> applyLessonProperties();
    QCoro::Task<std::optional<NoteDialogAnswer>> askNote(QString title, QString text);
    QCoro::Task<void> applyVolume();
    void onCompletedEvent(bool atEnd);
    void endRemotely(const QString &token, const char *what);
    void markPositioned();
    [[nodiscard]] bool hasVisibleVideo() const;
    [[nodiscard]] bool playbackIsAlive() const;
    void setError(const QString &text);
    void emitState() { emit stateChanged(); }

    std::shared_ptr<PlayerServer> m_server;
    PlayerPageInputs m_inputs;
    PlayerPageOptions m_options;
    std::shared_ptr<PlaybackEngine> m_engine;
    std::shared_ptr<StreamProxyServer> m_proxy;

    Lesson m_activeLesson;
    bool m_started = false;
    bool m_loading = true;
    std::optional<QString> m_errorText;
    std::optional<QString> m_sessionToken;
    std::optional<std::chrono::milliseconds> m_lastHeartbeatAt;
    bool m_holdsActivity = false;
    std::optional<QUrl> m_openedUrl;
    bool m_retriedOpen = false;
    qint64 m_resumeTarget = 0;
    // Until the media stands where the student chose (resumed, or started over), heartbeats
    // report this instead of the engine's 0, so a server that stores the reported position
    // keeps the resume point while the question waits or when the page is closed from it.
    std::optional<qint64> m_heldPosition;
    // Played seconds count from here, not from a heartbeat sent while the question waited.
    std::optional<std::chrono::milliseconds> m_positionedAt;
    double m_rate = 1.0;
    bool m_seeking = false;
    std::optional<std::chrono::milliseconds> m_pendingSeek;
    std::optional<bool> m_pendingSeekResume;
    bool m_completionSent = false;
    // The engine reached the end while a seek ran; looked at again when the seek is done.
    bool m_completedWhileSeeking = false;
    bool m_showCompletedBanner = false;
    std::optional<PlaybackSession> m_prefetchedSession;
    std::optional<qint64> m_prefetchedLessonId;
    std::optional<Lesson> m_prefetchTarget;
    int m_sheetTab = 0;
    QList<LessonNote> m_notes;
    bool m_notesLoading = false;
    quint64 m_notesLoadSerial = 0;
    bool m_bookmarked = false;
    bool m_playerReleased = false;
    bool m_leaving = false;
    bool m_canPop = false;
    // Counts tear-downs: a step of an older lesson's start that finds it changed stops.
    quint64 m_generation = 0;
    int m_volume = 100;
    int m_volumeBeforeMute = 100;
    bool m_muted = false;

    std::optional<PendingAnswer<std::optional<bool>>> m_resumeAnswer;
    std::optional<PendingAnswer<std::optional<NoteDialogAnswer>>> m_noteAnswer;

    QTimer m_heartbeatTimer;
    QTimer m_prefetchTimer;
    QTimer m_prefetchHeartbeatTimer;
};

} // namespace lms
