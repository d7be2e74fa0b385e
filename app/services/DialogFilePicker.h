#pragma once

#include "AppExport.h"
#include "services/DesktopFilePicker.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace lms {

// The window's file dialog as a picker: a pick asks the one dialog of the main window to open
// (native where the platform has one) and waits for its answer.
class LMS_APP_EXPORT DialogFilePicker : public QObject, public DesktopFilePicker {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the application services")

public:
    using QObject::QObject;

    QCoro::Task<std::optional<PickedFile>> pickImageFile(QString startFolder) override;

    // The dialog's answers.
    Q_INVOKABLE void accept(const QUrl &file);
    Q_INVOKABLE void cancel();

signals:
    void openRequested(const QUrl &startFolder);
    void answered();

private:
    bool m_waiting = false;
    std::optional<PickedFile> m_answer;
};

} // namespace lms
