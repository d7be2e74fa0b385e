#pragma once

#include "async/SerialQueue.h"
#include "text/JsonValues.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace lms {

// The last good answer of a few server lists, kept as plain JSON files so pages can show
// something when the server cannot be reached. No expiry: an entry stays until overwritten.
// Entries hold no secrets and are not encrypted.
class JsonCacheStore {
public:
    JsonCacheStore(const JsonCacheStore &) = delete;
    JsonCacheStore &operator=(const JsonCacheStore &) = delete;

    static JsonCacheStore &instance();

    // The stored object, or none when there is no entry or it is not a whole JSON object.
    QCoro::Task<std::optional<Json>> readMap(QString key);
    // Replaces the entry; queued behind earlier writes. Completes when the file is written
    // and carries any error; a failed write never blocks later ones.
    QCoro::Task<void> writeMap(QString key, Json object);

    // The "cache" folder under the application-support directory.
    static QString directory();
    // The entry's file: characters other than ASCII letters, digits, "_" and "-" become "_".
    static QString fileFor(const QString &key);

private:
    JsonCacheStore() = default;

    QCoro::Task<void> _write(QString key, Json object);

    SerialQueue m_queue;
};

} // namespace lms
