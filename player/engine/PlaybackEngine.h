#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace lms {

// The video engine as the player page sees it. The real one wraps libmpv; page-model tests drive
// a scripted one. Every operation that can fail throws (an EngineError or a QCoro timeout), and
// every observed value is the engine's latest report, so the page never asks the engine twice.
class PlaybackEngine : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~PlaybackEngine() override = default;

    // Sets one engine property (text value) and waits until the engine accepted or refused it.
    // The engine's property names stay in this folder: the page uses the typed calls below and
    // applyLessonProperties.
    virtual QCoro::Task<void> setProperty(QString name, QString value) = 0;
    // Loudness in percent, 0 to 100.
    QCoro::Task<void> setVolume(int percent);
    // Where the media opened next starts by itself, in seconds; none: at its beginning.
    QCoro::Task<void> setStartPosition(std::optional<qint64> seconds);
    // Opens `url`; playback starts at once only when `play` is true.
    virtual QCoro::Task<void> open(QUrl url, bool play) = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> stop() = 0;
    // Pauses, then stops; an engine that refuses either (failed, or already shut) is left so.
    // Callers keep the engine alive until it returns.
    QCoro::Task<void> halt();
    // Moves the playhead and waits until the engine reports the seek done.
    virtual QCoro::Task<void> seek(std::chrono::milliseconds position) = 0;
    virtual QCoro::Task<void> setRate(double rate) = 0;
    // Releases the engine; nothing is reported afterwards and further calls throw.
    virtual void dispose() = 0;

    [[nodiscard]] virtual bool playing() const = 0;
    [[nodiscard]] virtual bool buffering() const = 0;
    [[nodiscard]] virtual std::chrono::milliseconds position() const = 0;
    [[nodiscard]] virtual std::chrono::milliseconds duration() const = 0;
    [[nodiscard]] virtual std::chrono::milliseconds bufferedPosition() const = 0;
    [[nodiscard]] virtual double rate() const = 0;
    // 0 while the size is unknown.
    [[nodiscard]] virtual int videoWidth() const = 0;
    [[nodiscard]] virtual int videoHeight() const = 0;
    // True once the video view drew the first picture of the media opened last.
    [[nodiscard]] virtual bool firstFrameRendered() const = 0;

signals:
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void positionChanged(std::chrono::milliseconds position);
    void durationChanged(std::chrono::milliseconds duration);
    void bufferedPositionChanged(std::chrono::milliseconds position);
    void rateChanged(double rate);
    void videoSizeChanged(int width, int height);
    // The media reached its end (true) or playback of it was stopped before the end (false).
    void completed(bool atEnd);
    void errorOccurred(const QString &text);
    void firstFrameReady();
};

} // namespace lms
