#pragma once

#include "AppExport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace lms {

// What the operating system's file picker answered: the chosen file's path and, when the
// platform hands them over, its bytes.
struct PickedFile {
    QString path;
    QByteArray bytes;
};

// The operating system's file picker for one image file. Tests use their own picker, since the
// dialog belongs to the desktop.
class LMS_APP_EXPORT DesktopFilePicker {
public:
    virtual ~DesktopFilePicker() = default;
    // None when the student cancels.
    virtual QCoro::Task<std::optional<PickedFile>> pickImageFile(QString startFolder) = 0;
};

// The folder the picker opens in: Downloads when it exists, else the documents folder, else
// $HOME or %USERPROFILE%; empty when none is known.
LMS_APP_EXPORT QString defaultStartFolder();
// The picked file's bytes: those handed over, else the file read from its path; none otherwise.
LMS_APP_EXPORT QCoro::Task<std::optional<QByteArray>> pickDesktopImageBytes(DesktopFilePicker &picker);

} // namespace lms
