/*
 * Acts as a media engine without decoding anything. The coroutine operations first pass a common
 * check that logs them and rejects them after disposal, then record their arguments and update the
 * reported state, mostly through the setters the test uses as well. A seek is the one operation
 * that can suspend: while holding is on, it waits until releaseSeeks() or dispose() wakes it.
 */
#include "ScriptedEngine.h"

#include "errors/Errors.h"

namespace lms::test {

using std::chrono::milliseconds;

// Logs before it throws, so calls made after dispose() still show up in `calls`. The callers are
// coroutines, so the error reaches whoever awaits the task.
void ScriptedEngine::check(const char *operation)
{
    calls.append(QString::fromLatin1(operation));
    if (disposed) {
        throw StateError(QStringLiteral("engine disposed"));
    }
}

QCoro::Task<void> ScriptedEngine::setProperty(QString name, QString value)
{
    check("setProperty");
    if (refusedProperties.contains(name)) {
        throw StateError(QStringLiteral("property refused: ") + name);
    }
    properties.append({name, value});
    co_return;
}

QCoro::Task<void> ScriptedEngine::open(QUrl url, bool play)
{
    check("open");
    opens.append({url, play});
    // A failed open is listed in `opens` but leaves position, playing state and first frame as
    // they were.
    if (openFailure) {
        throw StateError(*openFailure);
    }
    m_firstFrame = false;
    // Like libmpv, the media starts where the "start" property last said ("none": at 0).
    milliseconds start{0};
    // Searched from the newest entry, as a later setting overrides an earlier one: "90" starts at
    // 90000 ms, and "none" does not parse and gives 0.
    for (auto it = properties.crbegin(); it != properties.crend(); ++it) {
        if (it->first == QLatin1String("start")) {
            start = milliseconds{it->second.toLongLong() * 1000};
            break;
        }
    }
    setPositionState(start);
    setPlayingState(play && !stalled);
    if (durationOnOpen) {
        setDurationState(*durationOnOpen);
    }
    co_return;
}

QCoro::Task<void> ScriptedEngine::play()
{
    check("play");
    setPlayingState(!stalled);
    co_return;
}

QCoro::Task<void> ScriptedEngine::pause()
{
    check("pause");
    setPlayingState(false);
    co_return;
}

QCoro::Task<void> ScriptedEngine::stop()
{
    check("stop");
    setPlayingState(false);
    co_return;
}

QCoro::Task<void> ScriptedEngine::seek(milliseconds position)
{
    check("seek");
    seeks.append(position);
    if (holdSeeks) {
        auto wakeup = std::make_shared<Wakeup>();
        m_held.append(wakeup);
        // The awaiter holds a raw pointer; the local shared_ptr keeps its target alive after
        // m_held is emptied.
        co_await Wakeup::Awaiter{wakeup.get()};
        // dispose() wakes held seeks too, and those must fail instead of landing.
        if (disposed) {
            throw StateError(QStringLiteral("engine disposed"));
        }
    }
    setPositionState(landing ? landing(position) : position);
}

QCoro::Task<void> ScriptedEngine::setRate(double rate)
{
    check("setRate");
    rates.append(rate);
    m_rate = rate;
    emit rateChanged(rate);
    co_return;
}

void ScriptedEngine::dispose()
{
    calls.append(QStringLiteral("dispose"));
    // Set before the release, so that a woken seek finds it.
    disposed = true;
    releaseSeeks();
}

void ScriptedEngine::releaseSeeks()
{
    // Emptied first, so a seek held during the wake-ups joins a fresh list, not the one being
    // walked.
    const QList<std::shared_ptr<Wakeup>> held = std::exchange(m_held, {});
    for (const auto &wakeup : held) {
        wakeup->settle(false);
    }
}

void ScriptedEngine::setPlayingState(bool playing)
{
    if (m_playing != playing) {
        m_playing = playing;
        emit playingChanged(playing);
    }
}

void ScriptedEngine::setBufferingState(bool buffering)
{
    if (m_buffering != buffering) {
        m_buffering = buffering;
        emit bufferingChanged(buffering);
    }
}

// Emits even when the value is unchanged, unlike the playing and buffering setters.
void ScriptedEngine::setPositionState(milliseconds position)
{
    m_position = position;
    emit positionChanged(position);
}

void ScriptedEngine::setDurationState(milliseconds duration)
{
    m_duration = duration;
    emit durationChanged(duration);
}

void ScriptedEngine::setVideoSize(int width, int height)
{
    m_width = width;
    m_height = height;
    emit videoSizeChanged(width, height);
}

void ScriptedEngine::renderFirstFrame()
{
    m_firstFrame = true;
    emit firstFrameReady();
}

} // namespace lms::test
