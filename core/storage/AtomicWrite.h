#pragma once

#include <QByteArray>
#include <QString>

namespace lms {

enum class FileAccess {
    // Owner read and write only, from the moment the file is created.
    OwnerOnly,
    // The usual permissions for new files (subject to the umask).
    Default,
};

// Replaces the file at path with data so that a crash leaves the old or the new content,
// never a torn file: the data goes to a temporary file in the same folder, which is synced
// and then renamed over path. The folder must exist. Throws StateError on failure; the
// temporary file is removed then.
void writeFileAtomically(const QString &path, const QByteArray &data, FileAccess access);

// Removes the temporary files that writes of an earlier run left in the folder when the
// process died between creating and renaming them (they may hold copies of secrets).
// Answers how many were removed.
int removeInterruptedWrites(const QString &folder);

} // namespace lms
