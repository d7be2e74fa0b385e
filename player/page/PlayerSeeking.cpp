/*
 * Runs the page's seeks on the engine, one at a time, with m_seeking as the gate. A seek pauses
 * the engine, moves it, checks where it landed, restores playback and waits out a cooldown before
 * it opens the gate, then runs the latest request that arrived meanwhile. An end of media held
 * during the seek is announced after the last seek of such a chain. The coroutines keep their own
 * pointer to the engine, so playback is restored even if this object goes during a wait.
 */
#include "PlayerSeeking.h"

#include "PlayerAwait.h"
#include "PlayerLogging.h"
#include "async/Detached.h"
#include "errors/Errors.h"

#include <QCoroTimer>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

namespace lms {

using std::chrono::milliseconds;

PlayerSeeking::PlayerSeeking(std::shared_ptr<PlaybackEngine> engine, PlayerPageOptions options, QObject *parent)
    : QObject(parent), m_engine(std::move(engine)), m_options(std::move(options))
{
}

QCoro::Task<void> PlayerSeeking::seekToResume(qint64 seconds)
{
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    QPointer<PlayerSeeking> self(this);
    // A length below 1 ms means it is not known yet. The wait ends with the first real length or
    // after durationWait, and the seek is tried in both cases.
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
    co_await seekTo(seconds * 1000 * milliseconds{1}, false);
}

QCoro::Task<void> PlayerSeeking::seekTo(milliseconds position, bool resume)
{
    position = std::max(position, milliseconds{0});
    // The caller of a queued seek returns at once, before its seek has run. A third request
    // overwrites the second, so intermediate targets are skipped.
    if (m_seeking) {
        m_pendingSeek = position;
        m_pendingSeekResume = resume;
        co_return;
    }
    QPointer<PlayerSeeking> self(this);
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    const PlayerPageOptions options = m_options;
    m_seeking = true;
    m_endReachedWhileSeeking = false;
    m_pendingSeek.reset();
    m_pendingSeekResume.reset();
    emit seekingChanged();

    const bool wasPlaying = engine->playing();
    if (wasPlaying) {
        try {
            co_await engine->pause();
        } catch (...) {
        }
    }
    // Decided from the state before the pause above; asking the engine now would find it paused.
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
        // The difference is cut to whole seconds, so landing 2 999 ms off counts as 2 and is
        // accepted, while 3 000 ms counts as 3 and is corrected.
        if (std::abs(std::chrono::duration_cast<std::chrono::seconds>(landed - position).count()) > 2) {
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
        qCInfo(lcPlayer).noquote() << QStringLiteral("seek failed: ") + describeException(std::current_exception());
        failed = true;
    }
    // A failed or timed-out seek must not leave a lesson paused that was playing or was asked to
    // play.
    if (failed && shouldPlay) {
        try {
            co_await engine->play();
        } catch (...) {
        }
    }
    // m_seeking stays set through the cooldown, so requests in this time are queued too.
    co_await QCoro::sleepFor(options.seekCooldown);
    if (self.isNull()) {
        co_return;
    }
    m_seeking = false;
    emit seekingChanged();
    // Taken out before the next seek starts. That seek clears the held end, since the position is
    // about to move away from it.
    if (m_pendingSeek) {
        const milliseconds next = *std::exchange(m_pendingSeek, std::nullopt);
        const bool nextResume = std::exchange(m_pendingSeekResume, std::nullopt).value_or(resume);
        co_await seekTo(next, nextResume);
        co_return;
    }
    if (std::exchange(m_endReachedWhileSeeking, false)) {
        emit endReachedWhileSeeking();
    }
}

QCoro::Task<void> PlayerSeeking::seekBy(qint64 seconds)
{
    // Passes resume as true, so a jump also starts a paused lesson.
    const milliseconds target = std::max(m_engine->position() + milliseconds{seconds * 1000}, milliseconds{0});
    co_await seekTo(target, true);
}

void PlayerSeeking::nudge(int seconds)
{
    // Neither sets m_seeking nor queues, and leaves playing or paused as it is.
    const auto target = std::max(milliseconds{0}, m_engine->position() + std::chrono::seconds(seconds));
    runDetached(m_engine->seek(target), lcPlayer(), "keyboard seek");
}

} // namespace lms
