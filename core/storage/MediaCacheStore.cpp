/*
 * Caches media bytes by URL in memory and in one file per entry, and downloads what neither holds.
 * The SHA-1 of a normalised URL names an entry in the memory map, in the folder and in the table
 * of running downloads. getOrFetch() tries read(), then joins or starts a download, whose result
 * runFetch() stores through write() before waking the waiters. Nothing here locks the shared maps,
 * so calls must stay on one thread.
 */
#include "storage/MediaCacheStore.h"

#include "crypto/Crypto.h"
#include "errors/Errors.h"
#include "paths/AppPaths.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

namespace lms {

namespace {

Q_LOGGING_CATEGORY(lcMediaCache, "lms.media_cache")

std::unique_ptr<MediaCacheStore> &processStore()
{
    static std::unique_ptr<MediaCacheStore> store;
    return store;
}

bool isVolatileParameter(const QString &encodedName)
{
    static const QStringList names = {QStringLiteral("e"), QStringLiteral("s"), QStringLiteral("expires"),
                                      QStringLiteral("signature"), QStringLiteral("token")};
    // Decoded before comparing, so a name written with percent escapes is still recognised.
    const QString name = QUrl::fromPercentEncoding(encodedName.toUtf8());
    return names.contains(name, Qt::CaseInsensitive);
}

// Replaces the file with a complete copy of `bytes`, flushed to disk before the rename.
bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

MediaCacheStore::MediaCacheStore(QObject *parent) : QObject(parent) { }

MediaCacheStore::~MediaCacheStore() = default;

MediaCacheStore &MediaCacheStore::instance()
{
    auto &store = processStore();
    if (!store) {
        store = std::make_unique<MediaCacheStore>();
    }
    return *store;
}

// References obtained from instance() dangle after this; the next instance() call builds a new
// store.
void MediaCacheStore::resetInstance()
{
    processStore().reset();
}

// Two URLs share an entry when their normalised texts match. With a p parameter,
// "/img?p=7&v=2&w=3" gives the origin plus "/img|p=7|v=2"; without one, "/img?id=5&token=x&w=3"
// gives "/img?id=5&w=3", with the order of parameters kept. Text without a scheme is hashed as
// trimmed.
QString MediaCacheStore::cacheKey(const QString &url)
{
    QString s = url.trimmed();
    const QUrl uri(s);
    if (uri.isValid() && !uri.scheme().isEmpty()) {
        const QUrlQuery query(uri);
        const QString p = query.queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded);
        if (!p.isEmpty()) {
            // Images addressed by `p` (and its version `v`) are the same image whatever else
            // the URL carries.
            const QString origin = uri.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                                | QUrl::RemoveFragment | QUrl::FullyEncoded);
            s = origin + uri.path(QUrl::FullyEncoded) + QStringLiteral("|p=") + p + QStringLiteral("|v=")
                + query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
        } else {
            QStringList kept;
            if (uri.hasQuery()) {
                // Split while still encoded, so an escaped "&" inside a value does not cut it in
                // two.
                const QStringList parts = uri.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts);
                for (const QString &part : parts) {
                    if (!isVolatileParameter(part.section(QLatin1Char('='), 0, 0))) {
                        kept.append(part);
                    }
                }
            }
            QUrl stable(uri);
            if (kept.isEmpty()) {
                // A null query drops the "?" as well, so "/img?token=x" and "/img" get the same
                // key.
                stable.setQuery(QString());
            } else {
                stable.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
            }
            s = stable.toString(QUrl::FullyEncoded);
        }
    }
    return QString::fromLatin1(crypto::toHex(crypto::sha1(s.toUtf8())));
}

QString MediaCacheStore::directoryPath()
{
    return AppPaths::applicationSupport() + QStringLiteral("/media_cache");
}

QString MediaCacheStore::schemaMarkerPath()
{
    // The version is part of the name, so raising kSchemaVersion makes the marker missing and
    // ensureSchema() clears the cache.
    return AppPaths::applicationSupport() + QStringLiteral("/media_cache_schema_v") + QString::number(kSchemaVersion);
}

std::optional<QByteArray> MediaCacheStore::readMemory(const QString &url)
{
    const QString key = cacheKey(url);
    const auto found = m_memory.constFind(key);
    if (found == m_memory.constEnd() || found->isEmpty()) {
        return std::nullopt;
    }
    touch(key);
    return *found;
}

std::optional<QByteArray> MediaCacheStore::read(const QString &url)
{
    if (auto inMemory = readMemory(url)) {
        return inMemory;
    }
    const QString key = cacheKey(url);
    QFile file(directoryPath() + QLatin1Char('/') + key);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // An empty or partly read file counts as a miss, so getOrFetch() downloads it again.
    if (bytes.isEmpty() || file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    putMemory(key, bytes);
    return bytes;
}

// Concurrent calls for one key share a download: the first caller's fetch runs and later ones go
// unused. url is a reference, so it must not be used after the co_await, when the caller's string
// may be gone.
QCoro::Task<QByteArray> MediaCacheStore::getOrFetch(const QString &url, Fetch fetch)
{
    if (auto cached = read(url)) {
        co_return *cached;
    }
    const QString key = cacheKey(url);
    std::shared_ptr<MediaFetch> flight = m_fetches.value(key);
    if (!flight) {
        // The last owner may be a waiter resumed from the flight's own signal: delete it later.
        flight = std::shared_ptr<MediaFetch>(new MediaFetch, [](MediaFetch *done) { done->deleteLater(); });
        m_fetches.insert(key, flight);
        // Runs on by itself; every caller, this one included, waits on the shared state.
        runFetch(QPointer<MediaCacheStore>(this), url, key, flight, std::move(fetch));
    }
    // A fetch that finishes without suspending has already emitted finished(); waiting for it then
    // would never end.
    if (!flight->done) {
        co_await qCoro(flight.get(), &MediaFetch::finished);
    }
    if (flight->error) {
        std::rethrow_exception(flight->error);
    }
    // A copy: QCoro's co_return moves from an lvalue, which would empty the shared bytes.
    co_return QByteArray(flight->bytes);
}

QCoro::Task<void> MediaCacheStore::runFetch(QPointer<MediaCacheStore> self, QString url, QString key,
                                            std::shared_ptr<MediaFetch> flight, Fetch fetch)
{
    QByteArray bytes;
    std::exception_ptr error;
    try {
        bytes = co_await fetch();
        if (bytes.isEmpty()) {
            throw StateError(QStringLiteral("empty media response"));
        }
    } catch (...) {
        // Nobody awaits this task, so the error is kept for the waiters to rethrow.
        error = std::current_exception();
    }
    // invalidate() or clearAll() may have dropped this download meanwhile: it then stores nothing.
    if (self && self->m_fetches.value(key) == flight) {
        // Removed after a failure too, so the next request tries again.
        self->m_fetches.remove(key);
        if (!error) {
            self->write(url, bytes);
        }
    }
    flight->bytes = bytes;
    flight->error = error;
    // Set before the signal, because waiters may resume inside the emit and read these fields at
    // once.
    flight->done = true;
    emit flight->finished();
}

void MediaCacheStore::write(const QString &url, const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        return;
    }
    const QString key = cacheKey(url);
    // Memory comes first, so the bytes can still be served from there when the disk write fails.
    putMemory(key, bytes);
    const QString directory = ensureDirectory();
    if (directory.isEmpty() || !writeAtomically(directory + QLatin1Char('/') + key, bytes)) {
        qCWarning(lcMediaCache) << "could not write the cached image" << key;
    }
}

void MediaCacheStore::invalidate(const QString &url)
{
    const QString key = cacheKey(url);
    m_memory.remove(key);
    m_order.removeOne(key);
    // Does not stop a running download: its waiters still get their bytes, but runFetch() no
    // longer stores them.
    m_fetches.remove(key);
    QFile::remove(directoryPath() + QLatin1Char('/') + key);
}

void MediaCacheStore::clearAll()
{
    m_memory.clear();
    m_order.clear();
    m_fetches.clear();
    QDir directory(directoryPath());
    if (directory.exists() && !directory.removeRecursively()) {
        qCWarning(lcMediaCache) << "could not delete the image cache";
    }
}

void MediaCacheStore::ensureSchema()
{
    if (m_schemaChecked) {
        return;
    }
    // Set before the work, so a marker that cannot be written does not clear the cache again in
    // this store.
    m_schemaChecked = true;
    const QString marker = schemaMarkerPath();
    if (QFileInfo::exists(marker)) {
        return;
    }
    // Clearing precedes the marker: if the process dies in between, the next run clears again
    // instead of accepting old files.
    clearAll();
    if (!QDir().mkpath(QFileInfo(marker).absolutePath())
        || !writeAtomically(marker, QByteArray::number(kSchemaVersion))) {
        qCWarning(lcMediaCache) << "could not write the image cache schema marker";
    }
}

void MediaCacheStore::putMemory(const QString &key, const QByteArray &bytes)
{
    m_memory.insert(key, bytes);
    touch(key);
    // Evicts by number of entries, not bytes. With a limit of 3 and the order a, b, c, adding d
    // removes a.
    while (m_order.size() > kMemoryLimit) {
        m_memory.remove(m_order.takeFirst());
    }
}

void MediaCacheStore::touch(const QString &key)
{
    // Keeps each key in the list once, with the least recently used in front.
    m_order.removeOne(key);
    m_order.append(key);
}

QString MediaCacheStore::ensureDirectory()
{
    // Checked on every write: a directory deleted behind the store's back comes back.
    const QString path = directoryPath();
    // An empty result tells write() that the folder could not be created.
    return QDir().mkpath(path) ? path : QString();
}

} // namespace lms
