#pragma once

#include "PlaybackEngine.h"
#include "PlayerPageOptions.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace lms {

// The player page's seeks: one at a time, a playing lesson paused meanwhile, a landing far from
// the target corrected once, and a seek asked for meanwhile run after it (the latest one only).
class PlayerSeeking : public QObject {
    Q_OBJECT

public:
    PlayerSeeking(std::shared_ptr<PlaybackEngine> engine, PlayerPageOptions options, QObject *parent = nullptr);

    [[nodiscard]] bool seeking() const { return m_seeking; }

    // Moves to `position` and plays afterwards when `resume` is set or the lesson was playing.
    QCoro::Task<void> seekTo(std::chrono::milliseconds position, bool resume);
    QCoro::Task<void> seekBy(qint64 seconds);
    // The start position of an opened lesson: waits a while for its length, then seeks paused.
    QCoro::Task<void> seekToResume(qint64 seconds);
    // The keyboard's seeks: straight to the engine, without the pause or correcting seek.
    void nudge(int seconds);

    // The engine reached the end while a seek ran: reported once the seek is done.
    void holdEndReached() { m_endReachedWhileSeeking = true; }
    // Another lesson opens: an end held for the last one is forgotten.
    void forgetEndReached() { m_endReachedWhileSeeking = false; }

signals:
    void seekingChanged();
    // A seek is done that landed at the very end, which the engine reports only once.
    void endReachedWhileSeeking();

private:
    std::shared_ptr<PlaybackEngine> m_engine;
    PlayerPageOptions m_options;
    bool m_seeking = false;
    std::optional<std::chrono::milliseconds> m_pendingSeek;
    std::optional<bool> m_pendingSeekResume;
    bool m_endReachedWhileSeeking = false;
};

} // namespace lms
