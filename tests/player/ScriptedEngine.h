#pragma once

#include "PlaybackEngine.h"
#include "PlayerAwait.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace lms::test {

// libmpv as the page model sees it, scripted by the test: every observed value is set by the
// test, every operation is recorded, and seeks can be held until the test lets them land.
class ScriptedEngine : public PlaybackEngine {
    Q_OBJECT

public:
    using PlaybackEngine::PlaybackEngine;

    QCoro::Task<void> setProperty(QString name, QString value) override;
    QCoro::Task<void> open(QUrl url, bool play) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> seek(std::chrono::milliseconds position) override;
    QCoro::Task<void> setRate(double rate) override;
    void dispose() override;

    [[nodiscard]] bool playing() const override { return m_playing; }
    [[nodiscard]] bool buffering() const override
    {
        ++bufferingReads;
        return m_buffering;
    }
    [[nodiscard]] std::chrono::milliseconds position() const override { return m_position; }
    [[nodiscard]] std::chrono::milliseconds duration() const override { return m_duration; }
    [[nodiscard]] std::chrono::milliseconds bufferedPosition() const override { return m_buffered; }
    [[nodiscard]] double rate() const override { return m_rate; }
    [[nodiscard]] int videoWidth() const override { return m_width; }
    [[nodiscard]] int videoHeight() const override { return m_height; }
    [[nodiscard]] bool firstFrameRendered() const override { return m_firstFrame; }

    // Test controls: each reports like the real engine would.
    void setPlayingState(bool playing);
    void setBufferingState(bool buffering);
    void setPositionState(std::chrono::milliseconds position);
    void setDurationState(std::chrono::milliseconds duration);
    void setVideoSize(int width, int height);
    void renderFirstFrame();
    void reportCompleted(bool atEnd) { emit completed(atEnd); }
    void reportError(const QString &text) { emit errorOccurred(text); }

    // Where a seek to `target` lands; exactly on the target unless the test says otherwise.
    std::function<std::chrono::milliseconds(std::chrono::milliseconds target)> landing;
    // Seeks wait for releaseSeeks() while holding is on.
    bool holdSeeks = false;
    void releaseSeeks();
    [[nodiscard]] int heldSeeks() const { return static_cast<int>(m_held.size()); }
    // Reported as the media's duration right after every open.
    std::optional<std::chrono::milliseconds> durationOnOpen;
    // Properties whose setting fails.
    QSet<QString> refusedProperties;
    // A stuck decoder: opening and playing never start playback.
    bool stalled = false;
    // open() fails with this text while set.
    std::optional<QString> openFailure;

    QList<QPair<QString, QString>> properties;
    QList<QPair<QUrl, bool>> opens;
    QList<std::chrono::milliseconds> seeks;
    QList<double> rates;
    QStringList calls;
    bool disposed = false;
    // How often the page looked at the buffering state (its watch-dog polls).
    mutable int bufferingReads = 0;

private:
    void check(const char *operation);

    bool m_playing = false;
    bool m_buffering = false;
    std::chrono::milliseconds m_position{0};
    std::chrono::milliseconds m_duration{0};
    std::chrono::milliseconds m_buffered{0};
    double m_rate = 1.0;
    int m_width = 0;
    int m_height = 0;
    bool m_firstFrame = false;
    QList<std::shared_ptr<Wakeup>> m_held;
};

} // namespace lms::test
