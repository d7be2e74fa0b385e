#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace lms {

// One download in flight, shared by every caller that asks for the same key meanwhile.
class MediaFetch : public QObject {
    Q_OBJECT

public:
    bool done = false;
    QByteArray bytes;
    std::exception_ptr error;

signals:
    void finished();
};

// Downloaded image bytes (covers, thumbnails, avatars): the most recently used 128 in memory
// and one file per image under the application-support folder. Images are identified by
// `cacheKey`, which ignores the parts of a signed URL that change between requests.
// All calls come from the UI event loop. Disk reads and writes are small local files done in
// place, so only downloads are ever in flight; one per key, shared by later callers.
class MediaCacheStore : public QObject {
    Q_OBJECT

public:
    using Fetch = std::function<QCoro::Task<QByteArray>()>;

    static constexpr int kMemoryLimit = 128;
    static constexpr int kSchemaVersion = 2;

    explicit MediaCacheStore(QObject *parent = nullptr);
    ~MediaCacheStore() override;

    // The one store of the process, created on first use.
    static MediaCacheStore &instance();
    // Drops the process's store; the next `instance()` starts with empty memory. For tests.
    static void resetInstance();

    // 40 lowercase hexadecimal characters: SHA-1 of the URL with its volatile parts removed.
    static QString cacheKey(const QString &url);
    // application support + "/media_cache" and the schema marker beside it.
    static QString directoryPath();
    static QString schemaMarkerPath();

    // From memory only; a hit counts as a use.
    std::optional<QByteArray> readMemory(const QString &url);
    // From memory, else from the image's file (which then enters memory).
    std::optional<QByteArray> read(const QString &url);
    // The cached bytes, else the bytes `fetch` answers, stored on the way. Throws what `fetch`
    // throws, or StateError "empty media response" when it answers no bytes.
    QCoro::Task<QByteArray> getOrFetch(const QString &url, Fetch fetch);
    // Stores non-empty bytes in memory and replaces the image's file; a failed file write is ignored.
    void write(const QString &url, const QByteArray &bytes);
    // Forgets one image everywhere. A download of it still in flight answers its waiters but
    // no longer stores its bytes.
    void invalidate(const QString &url);
    // Forgets everything and deletes the directory.
    void clearAll();
    // Once per store: without the schema marker the cache was written by an earlier layout,
    // so it is cleared and the marker written.
    void ensureSchema();

private:
    static QCoro::Task<void> runFetch(QPointer<MediaCacheStore> self, QString url, QString key,
                                      std::shared_ptr<MediaFetch> flight, Fetch fetch);
    void putMemory(const QString &key, const QByteArray &bytes);
    void touch(const QString &key);
    QString ensureDirectory();

    QHash<QString, QByteArray> m_memory;
    QStringList m_order; // least recently used first
    QHash<QString, std::shared_ptr<MediaFetch>> m_fetches;
    bool m_schemaChecked = false;
};

} // namespace lms
