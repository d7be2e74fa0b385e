#pragma once

#include "FirstFrameWatch.h"
#include "LessonLifecycle.h"
#include "LessonOpening.h"
#include "PlaybackEngine.h"
#include "PlaybackSessions.h"
#include "PlayerAwait.h"
#include "PlayerChapterList.h"
#include "PlayerLessonNotes.h"
#include "PlayerNoteList.h"
#include "PlayerPageInputs.h"
#include "PlayerPageOptions.h"
#include "PlayerSeeking.h"
#include "PlayerServer.h"
#include "records/AccountRecords.h"
#include "records/Course.h"
#include "records/LearningRecords.h"
#include "records/PlaybackSession.h"

#include <QCoroTask>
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

// The player page: one engine for the page's life, the start, switch and tear-down of the lesson
// shown (LessonLifecycle), its server sessions (PlaybackSessions), the opening of its media
// (LessonOpening), its seeks (PlayerSeeking), the watch over its first picture (FirstFrameWatch)
// and its notes and bookmark (PlayerLessonNotes); it waits for a dropped link, completes lessons
// and releases the engine when the page is left. The QML page shows its properties and
// calls its invokables; the dialogs are asked for by signals and answered through invokables.
class SecurePlayerPageModel : public QObject {
    Q_OBJECT
    // Properties that change together share a signal: the lesson's structure, its status and the
    // panel change seldom; the position ticks many times a second and wakes only what shows it.
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY statusChanged)
    // The error came from a link that stayed down: the page offers to open the lesson again.
    Q_PROPERTY(bool errorRetryable READ errorRetryable NOTIFY statusChanged)
    // The lesson waits for a dropped link; the page says so quietly over the last picture.
    Q_PROPERTY(bool waitingForLink READ waitingForLink NOTIFY waitingForLinkChanged)
    Q_PROPERTY(QString waitingText READ waitingText CONSTANT)
    Q_PROPERTY(bool seeking READ seeking NOTIFY seekingChanged)
    Q_PROPERTY(bool showCompletedBanner READ completedBannerVisible NOTIFY completedBannerChanged)
    Q_PROPERTY(QString nextLessonTitle READ nextLessonTitle NOTIFY lessonChanged)
    Q_PROPERTY(double rate READ rate NOTIFY rateChanged)
    Q_PROPERTY(QVariantList speeds READ speeds NOTIFY rateChanged)
    Q_PROPERTY(qint64 activeLessonId READ activeLessonId NOTIFY lessonChanged)
    Q_PROPERTY(QString activeLessonTitle READ activeLessonTitle NOTIFY lessonChanged)
    Q_PROPERTY(lms::PlayerChapterList *chapters READ chapters CONSTANT)
    Q_PROPERTY(int sheetTab READ sheetTab WRITE setSheetTab NOTIFY sheetTabChanged)
    Q_PROPERTY(bool bookmarked READ bookmarked NOTIFY bookmarkedChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY canPopChanged)
    Q_PROPERTY(lms::PlayerNoteList *notes READ noteList CONSTANT)
    Q_PROPERTY(bool notesLoading READ notesLoading NOTIFY notesLoadingChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(QString seekValueText READ seekValueText NOTIFY positionChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY durationChanged)
    Q_PROPERTY(qint64 bufferedMs READ bufferedMs NOTIFY bufferedChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(int volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY volumeChanged)
    // For the video view and the marks over it.
    Q_PROPERTY(QObject *engine READ engineObject CONSTANT)
    Q_PROPERTY(int videoWidth READ videoWidth NOTIFY videoSizeChanged)
    Q_PROPERTY(int videoHeight READ videoHeight NOTIFY videoSizeChanged)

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
    [[nodiscard]] bool errorRetryable() const { return m_errorText.has_value() && m_retryable; }
    [[nodiscard]] bool waitingForLink() const { return m_linkWaiting; }
    [[nodiscard]] static QString waitingText();
    [[nodiscard]] static QString linkLostText();
    [[nodiscard]] bool seeking() const { return m_seeking->seeking(); }
    // The banner shows only while set and a next lesson exists.
    [[nodiscard]] bool completedBannerVisible() const;
    [[nodiscard]] QString nextLessonTitle() const;
    [[nodiscard]] double rate() const { return m_rate; }
    [[nodiscard]] QVariantList speeds() const;
    [[nodiscard]] qint64 activeLessonId() const { return m_activeLesson.id; }
    [[nodiscard]] QString activeLessonTitle() const { return m_activeLesson.title; }
    [[nodiscard]] PlayerChapterList *chapters() const { return m_chapters; }
    [[nodiscard]] int sheetTab() const { return m_sheetTab; }
    void setSheetTab(int tab);
    [[nodiscard]] bool bookmarked() const { return m_lessonNotes->bookmarked(); }
    [[nodiscard]] bool canPop() const { return m_canPop; }
    [[nodiscard]] PlayerNoteList *noteList() const { return m_noteList; }
    [[nodiscard]] bool notesLoading() const { return m_lessonNotes->loading(); }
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
    // The retry action of an error after a lost link: opens the lesson again where it stood.
    Q_INVOKABLE void retryLesson();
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
    QCoro::Task<void> _switchLesson(Lesson lesson);
    QCoro::Task<void> _leavePlayer();
    QCoro::Task<void> _shutdownForAppClose();
    QCoro::Task<void> _releasePlayer();
    QCoro::Task<void> _openMediaAt(QUrl url, qint64 seconds);
    QCoro::Task<void> _seekAbsolute(std::chrono::milliseconds position, bool resume);
    QCoro::Task<void> _seekBy(qint64 seconds);
    QCoro::Task<void> _seekToNote(qint64 seconds);
    QCoro::Task<void> _setRate(double rate);
    QCoro::Task<void> _markComplete();
    bool _isNearEndOfMedia() const;
    QCoro::Task<void> _composeNote();
    // NOLINTEND(readability-identifier-naming)

    // The page's parts and read-only views of its state, for the page's parts and for tests.
    [[nodiscard]] LessonLifecycle &lifecycle() const { return *m_lifecycle; }
    [[nodiscard]] PlaybackSessions &sessions() const { return *m_sessions; }
    [[nodiscard]] FirstFrameWatch &firstFrameWatch() const { return *m_firstFrameWatch; }
    [[nodiscard]] PlayerLessonNotes &lessonNotes() const { return *m_lessonNotes; }
    [[nodiscard]] PlayerSeeking &seeker() const { return *m_seeking; }
    [[nodiscard]] const Lesson &activeLesson() const { return m_activeLesson; }
    // The lesson after the active one in the course, worked out when the active one changes.
    [[nodiscard]] const std::optional<Lesson> &nextLesson() const { return m_nextLesson; }
    [[nodiscard]] const QList<LessonNote> &notes() const { return m_lessonNotes->notes(); }
    [[nodiscard]] bool completionSent() const { return m_completionSent; }
    [[nodiscard]] bool showCompletedBanner() const { return m_showCompletedBanner; }
    [[nodiscard]] bool leaving() const { return m_leaving; }
    [[nodiscard]] bool playerReleased() const { return m_playerReleased; }
    [[nodiscard]] bool resumeQuestionOpen() const { return m_opening->resumeQuestionOpen(); }
    [[nodiscard]] bool noteDialogOpen() const { return m_lessonNotes->noteDialogOpen(); }
    [[nodiscard]] PlaybackEngine &engine() const { return *m_engine; }
    [[nodiscard]] StreamProxyServer *proxy() const { return m_lifecycle->proxy(); }

signals:
    // The active lesson and the one after it.
    void lessonChanged();
    // Loading, the error sentence and its retry action.
    void statusChanged();
    void waitingForLinkChanged();
    void seekingChanged();
    void completedBannerChanged();
    void rateChanged();
    void sheetTabChanged();
    void bookmarkedChanged();
    void canPopChanged();
    void notesLoadingChanged();
    // The position or the length it is shown against.
    void positionChanged();
    void durationChanged();
    void bufferedChanged();
    void playingChanged();
    void bufferingChanged();
    void videoSizeChanged();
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
    // What the lesson's lifecycle reports: another lesson loading, the start failed, the lesson
    // taken down.
    void showChosenLesson(const Lesson &lesson);
    void showStartFailure(const QString &text);
    void stopWaitingForLink();
    void onLinkTrouble(bool trouble);
    QCoro::Task<void> resumeAfterLink();
    QCoro::Task<void> giveUpOnLink();
    // Opens a new session and proxy and the media where it stands, without a question.
    QCoro::Task<void> reopenAt(qint64 seconds);
    void onSessionLost();
    QCoro::Task<void> applyVolume();
    void onCompletedEvent(bool atEnd);
    void setError(const QString &text);
    void clearError();
    void setActiveLesson(const Lesson &lesson);
    void setCompletedBanner(bool shown);
    void setLinkWaiting(bool waiting);

    std::shared_ptr<PlayerServer> m_server;
    PlayerPageInputs m_inputs;
    PlayerPageOptions m_options;
    std::shared_ptr<PlaybackEngine> m_engine;

    // Made after the engine, which they share; destroyed before it.
    PlaybackSessions *m_sessions = nullptr;
    FirstFrameWatch *m_firstFrameWatch = nullptr;
    PlayerLessonNotes *m_lessonNotes = nullptr;
    PlayerSeeking *m_seeking = nullptr;
    LessonOpening *m_opening = nullptr;
    LessonLifecycle *m_lifecycle = nullptr;
    PlayerChapterList *m_chapters = nullptr;
    PlayerNoteList *m_noteList = nullptr;

    Lesson m_activeLesson;
    std::optional<Lesson> m_nextLesson;
    bool m_notesLoading = false;
    bool m_started = false;
    bool m_loading = true;
    std::optional<QString> m_errorText;
    double m_rate = 1.0;
    bool m_completionSent = false;
    bool m_showCompletedBanner = false;
    int m_sheetTab = 0;
    bool m_playerReleased = false;
    bool m_leaving = false;
    bool m_canPop = false;
    int m_volume = 100;
    int m_volumeBeforeMute = 100;
    bool m_muted = false;

    // A dropped link: where the lesson stood when it began, whether the engine gave the stream up
    // meanwhile, and the limit after which the error is shown.
    bool m_linkWaiting = false;
    std::chrono::milliseconds m_standPosition{0};
    bool m_engineLost = false;
    QTimer m_linkLossTimer;
    QTimer m_stallProbe;
    std::chrono::milliseconds m_probedPosition{0};
    // Where a retried or renewed lesson opens, without the resume question.
    std::optional<qint64> m_resumeOverride;
    // Set with the link error: where the retry action reopens the lesson.
    bool m_retryable = false;
    std::optional<qint64> m_retryAt;
    bool m_renewing = false;
};

} // namespace lms
