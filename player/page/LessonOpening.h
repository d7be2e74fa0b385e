#pragma once

#include "PlaybackEngine.h"
#include "PlaybackSessions.h"
#include "PlayerAwait.h"
#include "PlayerSeeking.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace lms {

// How a lesson's media is opened on the player page: where it starts (the resume question when
// there is a point to go on from) and the opening itself (the engine's own start position after a
// dropped link, the rate, the seek to the start, play), with heartbeats holding the start meanwhile.
class LessonOpening : public QObject {
    Q_OBJECT

public:
    // What the opening reads from its page.
    struct Page {
        // The speed the student chose, applied to every opened media.
        std::function<double()> rate;
        // Counts the page's lessons: the session is marked positioned only for the lesson still shown.
        std::function<quint64()> generation;
    };

    LessonOpening(std::shared_ptr<PlaybackEngine> engine, PlaybackSessions &sessions, PlayerSeeking &seeking, Page page,
                  QObject *parent = nullptr);
    // A question still open answers "closed without a choice".
    ~LessonOpening() override;

    // Where the lesson starts: `given` as it is (a retry, a renewal, the opener's choice); else
    // `seconds`, once the student chose to go on from there (0 to start over). None: the
    // question was closed without a choice.
    QCoro::Task<std::optional<qint64>> resolveStart(qint64 seconds, std::optional<qint64> given);
    void answerResumeQuestion(bool continueWatching);
    void dismissResumeQuestion();
    [[nodiscard]] bool resumeQuestionOpen() const { return m_resumeAnswer && !m_resumeAnswer->answered(); }

    // Opens `url` playing at `seconds`; where the engine cannot be told where to start, it opens
    // paused, seeks there once the length is known, then plays.
    QCoro::Task<void> openAt(QUrl url, qint64 seconds);

signals:
    // The view shows the resume question and answers with answerResumeQuestion or
    // dismissResumeQuestion.
    void resumeQuestionRequested(const QString &title, const QString &body, const QString &continueLabel,
                                 const QString &restartLabel);

private:
    std::shared_ptr<PlaybackEngine> m_engine;
    PlaybackSessions &m_sessions;
    PlayerSeeking &m_seeking;
    Page m_page;
    std::optional<PendingAnswer<std::optional<bool>>> m_resumeAnswer;
    // Whether the engine's start position is still set from an earlier opening.
    bool m_startPositionSet = false;
};

} // namespace lms
