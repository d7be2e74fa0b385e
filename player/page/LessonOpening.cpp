/*
 * Settles where a lesson starts and opens its media there. resolveStart waits for an answer that
 * answerResumeQuestion or dismissResumeQuestion supplies through m_resumeAnswer. openAt prefers
 * the engine's own start position, falls back to a seek, and can run alone for a reopen.
 */
#include "LessonOpening.h"

#include "PlayerFormat.h"
#include "PlayerLogging.h"
#include "errors/Errors.h"

#include <QPointer>

#include <utility>

namespace lms {

namespace {

void logEntry(const QString &entry)
{
    qCInfo(lcPlayer).noquote() << entry;
}

} // namespace

LessonOpening::LessonOpening(std::shared_ptr<PlaybackEngine> engine, PlaybackSessions &sessions, PlayerSeeking &seeking,
                             Page page, QObject *parent)
    : QObject(parent), m_engine(std::move(engine)), m_sessions(sessions), m_seeking(seeking), m_page(std::move(page))
{
}

LessonOpening::~LessonOpening()
{
    dismissResumeQuestion();
}

void LessonOpening::answerResumeQuestion(bool continueWatching)
{
    if (m_resumeAnswer) {
        m_resumeAnswer->answer(continueWatching);
    }
}

void LessonOpening::dismissResumeQuestion()
{
    if (m_resumeAnswer) {
        m_resumeAnswer->answer(std::nullopt);
    }
}

QCoro::Task<std::optional<qint64>> LessonOpening::resolveStart(qint64 seconds, std::optional<qint64> given)
{
    if (given) {
        co_return given;
    }
    if (seconds <= 0) {
        co_return seconds;
    }
    // Ends the wait of an earlier question with no choice before its answer is replaced.
    dismissResumeQuestion();
    m_resumeAnswer.emplace();
    // A copy, so the wait does not depend on the member, which a later question replaces and the
    // destructor removes.
    const PendingAnswer<std::optional<bool>> answer = *m_resumeAnswer;
    emit resumeQuestionRequested(PlayerFormat::resumeTitle(), PlayerFormat::resumeBody(seconds),
                                 PlayerFormat::resumeContinueLabel(), PlayerFormat::resumeRestartLabel());
    const std::optional<bool> choice = co_await answer.next();
    if (!choice) {
        co_return std::nullopt;
    }
    // With 754 seconds, going on gives 754 and starting over gives 0; only a dismissed question
    // gives none.
    qint64 resolved = 0;
    if (*choice) {
        resolved = seconds;
    }
    co_return resolved;
}

QCoro::Task<void> LessonOpening::openAt(QUrl url, qint64 seconds)
{
    QPointer<LessonOpening> self(this);
    const quint64 generation = m_page.generation();
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    // A reopen starts the engine over at 0: its heartbeats keep the target meanwhile.
    if (!m_sessions.heldPosition()) {
        m_sessions.holdPosition(seconds);
    }
    // The engine starts the media at the position by itself: it reads from there, not from the
    // start and again after a seek, which on a slow link costs those bytes and a round trip.
    const bool wantsStart = seconds > 0;
    bool startsThere = false;
    // Also entered at 0 after an earlier start position, which must be cleared or this media would
    // begin there too.
    if (wantsStart || m_startPositionSet) {
        try {
            co_await engine->setStartPosition(wantsStart ? std::optional<qint64>(seconds) : std::nullopt);
            m_startPositionSet = wantsStart;
            startsThere = wantsStart;
        } catch (...) {
            logEntry(QStringLiteral("start position not set: ") + describeException(std::current_exception()));
        }
        if (self.isNull()) {
            co_return;
        }
    }
    // Plays at once for a start at 0 or when the engine starts there itself; with 90 seconds and
    // no start position set, it opens paused for the seek below.
    co_await engine->open(url, seconds < 1 || startsThere);
    if (self.isNull()) {
        co_return;
    }
    try {
        co_await engine->setRate(m_page.rate());
    } catch (...) {
        logEntry(QStringLiteral("rate not applied: ") + describeException(std::current_exception()));
    }
    if (self.isNull()) {
        co_return;
    }
    if (seconds > 0 && !startsThere) {
        co_await m_seeking.seekToResume(seconds);
        if (self.isNull()) {
            co_return;
        }
        co_await engine->play();
        if (self.isNull()) {
            co_return;
        }
    }
    // A lesson change during the waits leaves the new lesson's session unmarked.
    if (m_page.generation() == generation) {
        m_sessions.markPositioned();
    }
}

} // namespace lms
