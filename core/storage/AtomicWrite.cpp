#include "storage/AtomicWrite.h"

#include "crypto/Crypto.h"
#include "errors/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace lms {

namespace {

// Every temporary file of a write is named after its target with this mark and a random tail.
constexpr const char *kTemporaryMark = ".tmp-";

} // namespace

int removeInterruptedWrites(const QString &folder)
{
    int removed = 0;
    const QFileInfoList found = QDir(folder).entryInfoList(
        {QStringLiteral("*") + QLatin1String(kTemporaryMark) + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : found) {
        removed += QFile::remove(file.absoluteFilePath()) ? 1 : 0;
    }
    return removed;
}

#ifdef Q_OS_UNIX

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString &what, const QString &path, int error)
{
    throw StateError(QStringLiteral("%1 %2: %3").arg(what, path, errnoText(error)));
}

// Opens a fresh temporary file beside target. The mode is given to open() itself, so an
// owner-only file is never visible with wider permissions, not even before its first byte.
int openTemporary(const QByteArray &target, mode_t mode, QByteArray &tempPath)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempPath = target + kTemporaryMark + crypto::toHex(crypto::randomBytes(6));
        const int fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *cursor = data.constData();
    auto left = static_cast<size_t>(data.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        cursor += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced is not an error.
void syncDirectory(const QByteArray &directory)
{
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void writeFileAtomically(const QString &path, const QByteArray &data, FileAccess access)
{
    const QByteArray target = QFile::encodeName(path);
    const mode_t mode = access == FileAccess::OwnerOnly ? S_IRUSR | S_IWUSR : 0666;
    QByteArray tempPath;
    const int fd = openTemporary(target, mode, tempPath);
    if (fd < 0) {
        fail(QStringLiteral("cannot create a temporary file for"), path, errno);
    }
    auto discard = [&](const QString &what) {
        const int error = errno;
        ::unlink(tempPath.constData());
        fail(what, path, error);
    };
    if (!writeAll(fd, data)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        discard(QStringLiteral("cannot write"));
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        discard(QStringLiteral("cannot sync"));
    }
    if (::close(fd) != 0) {
        discard(QStringLiteral("cannot close"));
    }
    if (::rename(tempPath.constData(), target.constData()) != 0) {
        discard(QStringLiteral("cannot replace"));
    }
    syncDirectory(QFile::encodeName(QFileInfo(path).absolutePath()));
}

#else

void writeFileAtomically(const QString &path, const QByteArray &data, FileAccess access)
{
    // Without POSIX modes the owner-only restriction is set on the temporary file before
    // any byte is written; the file is created inside the user's own profile folder.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw StateError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    }
    if (access == FileAccess::OwnerOnly) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (file.write(data) != data.size() || !file.commit()) {
        throw StateError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
}

#endif

} // namespace lms
