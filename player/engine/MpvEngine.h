#pragma once

#include "PlaybackEngine.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lms {

class MpvCore;

struct MpvEngineOptions {
    // "libmpv" when a video view draws the frames; "null" decodes without showing (headless).
    QString videoOutput = QStringLiteral("libmpv");
    // Empty for the platform's audio output; "null" for headless runs.
    QString audioOutput;
    // How long `open` waits for the video view's render context when frames go to a view.
    std::chrono::milliseconds renderWait{3000};
};

// PlaybackEngine over libmpv's client API. Every operation is an asynchronous mpv request whose
// task ends on mpv's reply; mpv's wake-ups are queued onto this object's thread, which drains the
// event queue and updates the observed state. `open` ends when mpv has taken the media: a media
// that cannot be loaded is reported through errorOccurred with mpv's own text.
class MpvEngine final : public PlaybackEngine {
    Q_OBJECT

public:
    // Throws EngineError when libmpv cannot be created with the player's options.
    explicit MpvEngine(MpvEngineOptions options = {}, QObject *parent = nullptr);
    ~MpvEngine() override;

    QCoro::Task<void> setProperty(QString name, QString value) override;
    QCoro::Task<void> open(QUrl url, bool play) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> seek(std::chrono::milliseconds position) override;
    QCoro::Task<void> setRate(double rate) override;
    void dispose() override;

    [[nodiscard]] bool playing() const override { return m_playing; }
    [[nodiscard]] bool buffering() const override { return m_buffering; }
    [[nodiscard]] std::chrono::milliseconds position() const override { return m_position; }
    [[nodiscard]] std::chrono::milliseconds duration() const override { return m_duration; }
    [[nodiscard]] std::chrono::milliseconds bufferedPosition() const override { return m_bufferedPosition; }
    [[nodiscard]] double rate() const override { return m_rate; }
    [[nodiscard]] int videoWidth() const override { return m_videoWidth; }
    [[nodiscard]] int videoHeight() const override { return m_videoHeight; }
    [[nodiscard]] bool firstFrameRendered() const override { return m_firstFrameRendered; }

    // The current value of an engine property as text (diagnostics); none when unavailable.
    [[nodiscard]] std::optional<QString> propertyText(const QString &name) const;

    // For the video view: the shared handle (null once disposed), whether frames go to a view,
    // the number of the media opened last, and the view's reports.
    [[nodiscard]] std::shared_ptr<MpvCore> core() const { return m_core; }
    [[nodiscard]] bool rendersToView() const { return m_rendersToView; }
    [[nodiscard]] quint64 openGeneration() const { return m_openGeneration; }
    void setViewAttached(bool attached);
    [[nodiscard]] bool viewAttached() const { return m_viewAttached; }
    // The view drew a new picture of media number `generation`.
    void reportFrameRendered(quint64 generation);

signals:
    void viewAttachedChanged(bool attached);
    // The handle was let go; a view frees its render context now.
    void released();

private:
    struct Outcome {
        int error = 0;
        bool released = false;
        QString detail;
    };
    struct Waiter {
        Outcome outcome;
        bool done = false;
        std::coroutine_handle<> handle;
    };
    struct Wait {
        std::shared_ptr<Waiter> waiter;
        [[nodiscard]] bool await_ready() const noexcept { return waiter->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
        [[nodiscard]] Outcome await_resume() const { return waiter->outcome; }
    };

    struct EventCopy;

    void drainEvents();
    void handleProperty(const EventCopy &copy);
    void handleEndFile(const EventCopy &copy);
    void finish(const std::shared_ptr<Waiter> &waiter, Outcome outcome);
    void finishReply(std::uint64_t id, int error);
    void failRestartWaiters(const QString &why);
    void resumeLandedSeeks();
    void releaseAllWaiters();
    void reportCompletion(bool atEnd);
    void reportPendingFailure();

    void setPlaying(bool playing);
    void setBuffering(bool buffering);
    void updatePlaying();
    void updateBuffering();

    // Starts an asynchronous request and answers its waiter; throws EngineError when mpv refuses
    // the request outright.
    std::shared_ptr<Waiter> setPropertyAsync(const QString &name, const QString &value);
    std::shared_ptr<Waiter> setFlagAsync(const char *name, bool value);
    std::shared_ptr<Waiter> setDoubleAsync(const char *name, double value);
    std::shared_ptr<Waiter> commandAsync(const std::vector<QByteArray> &args);
    std::shared_ptr<Waiter> registerReply(std::uint64_t id);
    [[nodiscard]] std::uint64_t nextReplyId() { return ++m_lastReplyId; }
    void requireCore(const char *operation) const;
    // Throws EngineError with `what` when mpv refused the request or the engine was released.
    static void throwIfFailed(const Outcome &outcome, const QString &what);

    MpvEngineOptions m_options;
    std::shared_ptr<MpvCore> m_core;
    bool m_rendersToView = false;
    bool m_viewAttached = false;
    std::uint64_t m_lastReplyId = 1000;
    QHash<std::uint64_t, std::shared_ptr<Waiter>> m_replies;
    std::vector<std::shared_ptr<Waiter>> m_restartWaiters;
    // Seeks whose restart arrived in the batch being drained.
    std::vector<std::shared_ptr<Waiter>> m_landedSeeks;

    // Observed state.
    bool m_pause = false;
    bool m_idle = true;
    bool m_fileLoaded = false;
    bool m_loading = false;
    bool m_pausedForCache = false;
    bool m_eofReached = false;
    bool m_completionReported = false;
    bool m_playing = false;
    bool m_buffering = false;
    std::chrono::milliseconds m_position{0};
    std::chrono::milliseconds m_duration{0};
    std::chrono::milliseconds m_bufferedPosition{0};
    double m_rate = 1.0;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    bool m_firstFrameRendered = false;
    quint64 m_openGeneration = 0;
    // The engine's error lines of the media being opened, for the text of a failed load.
    QStringList m_errorLines;
    // mpv's code of a failed load whose error lines are still being collected.
    std::optional<int> m_pendingFailure;
};

} // namespace lms
