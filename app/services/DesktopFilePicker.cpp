/*
 * Chooses a start folder for the image picker and turns the picker's answer into bytes. Bytes
 * handed over directly win; the path is read only when there are none. A cancel, a blank path and
 * a file that can't be opened all come back as none.
 */
#include "services/DesktopFilePicker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lms {

QString defaultStartFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) {
        return downloads;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Unlike Downloads, a missing documents folder is created; the environment variables are tried
    // only if that fails or no path is known.
    if (!documents.isEmpty() && QDir().mkpath(documents)) {
        return documents;
    }
    for (const char *variable : {"HOME", "USERPROFILE"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return {};
}

QCoro::Task<std::optional<QByteArray>> pickDesktopImageBytes(DesktopFilePicker &picker)
{
    const QString start = defaultStartFolder();
    const std::optional<PickedFile> picked = co_await picker.pickImageFile(start);
    if (!picked) {
        co_return std::nullopt;
    }
    if (!picked->bytes.isEmpty()) {
        co_return picked->bytes;
    }
    if (picked->path.trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    QFile file(picked->path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        co_return std::nullopt;
    }
    // An empty file gives an empty array, not none, so callers have to check for both.
    QByteArray bytes = file.readAll();
    co_return bytes;
}

} // namespace lms
