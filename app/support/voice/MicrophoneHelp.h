#pragma once

#include "AppExport.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace lms {

// What the microphone dialog tells the student on this operating system, and the system's own
// microphone privacy page where it has one. `platform` is this machine's unless set.
class LMS_APP_EXPORT MicrophoneHelp : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Platform platform READ platform WRITE setPlatform NOTIFY platformChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY platformChanged)
    Q_PROPERTY(bool canOpenSettings READ canOpenSettings NOTIFY platformChanged)
    Q_PROPERTY(QUrl settingsAddress READ settingsAddress NOTIFY platformChanged)

public:
    enum class Platform { MacOS, Windows, Other };
    Q_ENUM(Platform)

    explicit MicrophoneHelp(QObject *parent = nullptr);

    [[nodiscard]] static Platform currentPlatform();
    [[nodiscard]] Platform platform() const { return m_platform; }
    void setPlatform(Platform platform);

    [[nodiscard]] static QString title();
    [[nodiscard]] QString message() const;
    [[nodiscard]] bool canOpenSettings() const { return !settingsAddress().isEmpty(); }
    [[nodiscard]] QUrl settingsAddress() const;

    // Opens the system's microphone privacy page; false where there is none or nothing opened it.
    Q_INVOKABLE bool openSettings() const;

signals:
    void platformChanged();

private:
    Platform m_platform;
};

} // namespace lms
