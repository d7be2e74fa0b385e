/*
 * Keeps a log of the properties set on a playback engine, so that a test can compare names, order,
 * values and outcomes afterwards. All of it runs through setProperty, which either awaits an inner
 * engine or decides from the refusal set, and appends the entry before an EngineError leaves, so
 * refused names are logged too. The other operations finish at once without reaching the inner
 * engine, and the getters answer fixed idle values.
 */
#pragma once

#include "EngineError.h"
#include "PlaybackEngine.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

namespace lms::test {

// Records every property the code under test sets, with its outcome. Alone it stands for the
// video engine and refuses the names in `refused`; around a real engine it forwards everything
// and records what the real engine refused.
class RecordingEngine final : public PlaybackEngine {
public:
    // The inner engine is borrowed, not owned, and has to outlive the last setProperty call. Null
    // selects the standalone mode.
    explicit RecordingEngine(PlaybackEngine *inner = nullptr) : m_inner(inner) { }

    struct Call {
        QString name;
        QString value;
        bool accepted;
    };
    QList<Call> calls;
    // Consulted only without an inner engine; with one, that engine's answer decides.
    QSet<QString> refused;

    [[nodiscard]] QStringList names() const
    {
        QStringList list;
        for (const Call &call : calls) {
            list.append(call.name);
        }
        return list;
    }

    // The strings are taken by value so that they live in the coroutine frame while the inner task
    // is awaited.
    QCoro::Task<void> setProperty(QString name, QString value) override
    {
        if (m_inner != nullptr) {
            bool accepted = true;
            QString error;
            try {
                QCoro::Task<void> forwarded = m_inner->setProperty(name, value);
                co_await forwarded;
            } catch (const EngineError &e) {
                // Only noted here and thrown again below, so that one append covers both outcomes.
                // An exception of another type passes through without an entry.
                accepted = false;
                error = e.message();
            }
            calls.append({name, value, accepted});
            if (!accepted) {
                throw EngineError(error);
            }
            co_return;
        }
        const bool accepted = !refused.contains(name);
        calls.append({name, value, accepted});
        if (!accepted) {
            throw EngineError(name + QStringLiteral(": property not found"));
        }
    }

    QCoro::Task<void> open(QUrl, bool) override { co_return; }
    QCoro::Task<void> play() override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> seek(std::chrono::milliseconds) override { co_return; }
    QCoro::Task<void> setRate(double) override { co_return; }
    void dispose() override { }

    [[nodiscard]] bool playing() const override { return false; }
    [[nodiscard]] bool buffering() const override { return false; }
    [[nodiscard]] std::chrono::milliseconds position() const override { return {}; }
    [[nodiscard]] std::chrono::milliseconds duration() const override { return {}; }
    [[nodiscard]] std::chrono::milliseconds bufferedPosition() const override { return {}; }
    [[nodiscard]] double rate() const override { return 1.0; }
    [[nodiscard]] int videoWidth() const override { return 0; }
    [[nodiscard]] int videoHeight() const override { return 0; }
    [[nodiscard]] bool firstFrameRendered() const override { return false; }

private:
    PlaybackEngine *m_inner;
};

} // namespace lms::test
