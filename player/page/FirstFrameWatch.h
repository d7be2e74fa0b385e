#pragma once

#include "PlaybackEngine.h"
#include "PlayerPageOptions.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lms {

// Watches a lesson's media after it opened: waits for its first picture and reopens it once
// when none comes, and reopens it once, silently, when the engine could not open it at all.
// Anything else ends as the page's error sentence.
class FirstFrameWatch : public QObject {
    Q_OBJECT

public:
    // What the watch does through its page.
    struct Page {
        // Opens the media at a position the way the page does (rate, resume seek, play).
        std::function<QCoro::Task<void>(QUrl url, qint64 seconds)> openAt;
        // A heartbeat before a reopen, so the session stays alive meanwhile.
        std::function<QCoro::Task<void>()> heartbeat;
        std::function<void(const QString &text)> showError;
        std::function<void()> clearError;
    };

    FirstFrameWatch(std::shared_ptr<PlaybackEngine> engine, PlayerPageOptions options, Page page,
                    QObject *parent = nullptr);

    // The lesson's media is now served at `url`; a failed open may be retried once again.
    void mediaServed(const QUrl &url);
    // Where a reopen starts: the position the student chose.
    void setResumeTarget(qint64 seconds) { m_resumeTarget = seconds; }
    // The media is no longer served (the lesson was left).
    void mediaClosed() { m_serving = false; }

    // NOLINTBEGIN(readability-identifier-naming): the names the player code knows them by
    // Watches the media opened at `url`, `seconds` in, while `stillWatching` holds.
    QCoro::Task<void> _ensureFirstFrame(QUrl url, qint64 seconds, std::function<bool()> stillWatching);
    QCoro::Task<bool> _waitForUsableFrame(std::chrono::milliseconds limit);
    QCoro::Task<void> _handleEngineError(QString text);
    QCoro::Task<void> _retryOpenMedia();
    // NOLINTEND(readability-identifier-naming)

    [[nodiscard]] std::optional<QUrl> openedUrl() const { return m_openedUrl; }
    [[nodiscard]] bool retriedOpen() const { return m_retriedOpen; }
    [[nodiscard]] qint64 resumeTarget() const { return m_resumeTarget; }

private:
    [[nodiscard]] bool hasVisibleVideo() const;
    [[nodiscard]] bool playbackIsAlive() const;

    std::shared_ptr<PlaybackEngine> m_engine;
    PlayerPageOptions m_options;
    Page m_page;
    std::optional<QUrl> m_openedUrl;
    bool m_serving = false;
    bool m_retriedOpen = false;
    qint64 m_resumeTarget = 0;
};

} // namespace lms
