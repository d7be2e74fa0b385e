/*
 * Keeps each JSON object as one plain file per key in the cache folder. Writes run one after
 * another through a queue and end in an atomic replace; reads open the file directly, so they do
 * not wait for queued writes and see a whole old or new object.
 */
#include "storage/JsonCacheStore.h"

#include "errors/Errors.h"
#include "paths/AppPaths.h"
#include "storage/AtomicWrite.h"

#include <QDir>
#include <QFile>

namespace lms {

JsonCacheStore &JsonCacheStore::instance()
{
    // Lives for the whole run; never destroyed, so no queued write outlives it.
    static auto *store = new JsonCacheStore();
    return *store;
}

QString JsonCacheStore::directory()
{
    return AppPaths::applicationSupport() + QStringLiteral("/cache");
}

QString JsonCacheStore::fileFor(const QString &key)
{
    // Slashes and dots are replaced too, so a key cannot lead to another folder: "a/b.c" becomes
    // a_b_c.json, the same entry as "a_b_c".
    QString safe = key;
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-';
        if (!kept) {
            c = QLatin1Char('_');
        }
    }
    return directory() + QLatin1Char('/') + safe + QStringLiteral(".json");
}

QCoro::Task<std::optional<Json>> JsonCacheStore::readMap(QString key)
{
    QFile file(fileFor(key));
    if (!file.open(QIODevice::ReadOnly)) {
        co_return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // With exceptions off, broken text gives a discarded value, which fails the is_object() test
    // just as an array does.
    Json decoded = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!decoded.is_object()) {
        co_return std::nullopt;
    }
    co_return decoded;
}

QCoro::Task<void> JsonCacheStore::writeMap(QString key, Json object)
{
    return m_queue.enqueue<void>(
        [this, key = std::move(key), object = std::move(object)]() { return _write(key, object); });
}

QCoro::Task<void> JsonCacheStore::_write(QString key, Json object)
{
    if (!QDir().mkpath(directory())) {
        throw StateError(QStringLiteral("cannot create folder %1").arg(directory()));
    }
    writeFileAtomically(fileFor(key), QByteArray::fromStdString(object.dump()), FileAccess::Default);
    // Makes this a coroutine, so errors thrown above travel in the returned task.
    co_return;
}

} // namespace lms
