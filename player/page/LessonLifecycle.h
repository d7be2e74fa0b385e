#pragma once

#include "FirstFrameWatch.h"
#include "LessonOpening.h"
#include "PlaybackEngine.h"
#include "PlaybackSessions.h"
#include "PlayerLessonNotes.h"
#include "PlayerServer.h"
#include "records/Course.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace lms {

class StreamProxyServer;

// A lesson's life on the player page: its start (a session, the stream proxy with its warm-up
// beside the first heartbeat, the start position, the media opened, the watch over its first
// picture, the next lesson's session ahead), the switch to another lesson, and the tear-down that
// ends its session and stops its proxy. Every tear-down begins a new generation: a step of an older
// lesson's start that finds the generation changed stops there.
class LessonLifecycle : public QObject {
    Q_OBJECT

public:
    // What the lifecycle reads from its page and asks of it.
    struct Page {
        std::function<Lesson()> activeLesson;
        // The lesson after the active one, whose session is opened ahead.
        std::function<std::optional<Lesson>()> nextLesson;
        // A start chosen without the question: a retry, a renewal, the opener's bookmark or note.
        std::function<std::optional<qint64>()> givenStart;
        std::function<bool()> leaving;
        std::function<bool()> playerReleased;
        std::function<bool()> showsError;
        // The resume question was closed without a choice: the page is left.
        std::function<QCoro::Task<void>()> leave;
    };

    LessonLifecycle(std::shared_ptr<PlayerServer> server, std::shared_ptr<PlaybackEngine> engine,
                    PlaybackSessions &sessions, LessonOpening &opening, FirstFrameWatch &firstFrameWatch,
                    PlayerLessonNotes &lessonNotes, Page page, QObject *parent = nullptr);
    ~LessonLifecycle() override;

    // NOLINTBEGIN(readability-identifier-naming): the names the player code knows them by
    QCoro::Task<void> _start();
    QCoro::Task<void> _switchLesson(Lesson lesson);
    QCoro::Task<void> _teardown(bool clearPrefetch = true);
    // NOLINTEND(readability-identifier-naming)

    // The page goes: the proxy still serving stops now.
    void stopProxy();

    [[nodiscard]] quint64 generation() const { return m_generation; }
    [[nodiscard]] StreamProxyServer *proxy() const { return m_proxy.get(); }
    // Where the engine reads the lesson last started.
    [[nodiscard]] QUrl mediaUrl() const { return m_mediaUrl; }

signals:
    // A lesson chosen for a switch: the page shows it loading in place of the one before.
    void lessonChosen(const lms::Lesson &lesson);
    void lockedLessonChosen();
    // The media is open where the student chose.
    void ready();
    // The start failed; `text` is the sentence for the student.
    void startFailed(const QString &text);
    // The lesson is being taken down: whatever waits on its link stops waiting.
    void closing();
    // The current lesson's link dropped or came back.
    void linkTroubleChanged(bool trouble);
    // The server no longer knows the current lesson's session.
    void sessionGone();

private:
    std::shared_ptr<PlayerServer> m_server;
    std::shared_ptr<PlaybackEngine> m_engine;
    PlaybackSessions &m_sessions;
    LessonOpening &m_opening;
    FirstFrameWatch &m_firstFrameWatch;
    PlayerLessonNotes &m_lessonNotes;
    Page m_page;
    std::shared_ptr<StreamProxyServer> m_proxy;
    QUrl m_mediaUrl;
    quint64 m_generation = 0;
};

} // namespace lms
