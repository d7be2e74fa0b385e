#pragma once

#include "AppExport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QAudioOutput;
class QMediaPlayer;

namespace lms {

// One voice clip of a conversation: downloaded on the first toggle, kept in a temporary file and
// played by its own media player, so several clips can play at once. A failed load can be tried
// again; a loaded clip is never downloaded again.
class LMS_APP_EXPORT VoiceClipPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the conversation for each voice message")

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionChanged)

public:
    using Loader = std::function<QCoro::Task<QByteArray>()>;

    VoiceClipPlayer(Loader loader, QObject *parent = nullptr);
    ~VoiceClipPlayer() override;

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] bool playing() const;
    [[nodiscard]] QString errorText() const { return m_error; }
    [[nodiscard]] qint64 positionMs() const;
    // The temporary file the clip was written to; empty until loaded.
    [[nodiscard]] QString filePath() const { return m_filePath; }

    // Loads the clip when it is not loaded yet, then plays it, or pauses it while it plays.
    Q_INVOKABLE void toggle();
    QCoro::Task<void> toggleTask();

    // The bar's label: "پیام صوتی", with the duration when there is one (durationMs < 0: none).
    Q_INVOKABLE QString label(int durationMs) const { return labelFor(durationMs); }
    // The play button's accessible name, with the duration and the caption when there are any.
    Q_INVOKABLE QString accessibleName(int durationMs, const QString &caption) const
    {
        return accessibleNameFor(durationMs, caption);
    }
    static QString labelFor(int durationMs);
    static QString accessibleNameFor(int durationMs, const QString &caption);

    static constexpr const char *kDefaultExtension = "m4a";

signals:
    void changed();
    void positionChanged();

private:
    QCoro::Task<bool> load();
    void fail(const QString &detail);

    Loader m_loader;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    bool m_loading = false;
    bool m_loaded = false;
    QString m_error;
    QString m_filePath;
};

} // namespace lms
