#include "crypto/Crypto.h"
#include "errors/Errors.h"
#include "storage/MediaCacheStore.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QRegularExpression>

#include <stdexcept>
#include <vector>

using namespace lms;

namespace {

// Holds downloads until the test opens it, so that callers pile up behind one download.
class Gate : public QObject {
    Q_OBJECT

signals:
    void opened();
};

QString sha1Hex(const char *text)
{
    return QString::fromLatin1(crypto::toHex(crypto::sha1(QByteArray(text))));
}

QString imagePath(const QString &url)
{
    return MediaCacheStore::directoryPath() + u'/' + MediaCacheStore::cacheKey(url);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString imageUrl(int i)
{
    return QStringLiteral("https://cdn.test/covers/%1.jpg?token=t%1").arg(i);
}

QByteArray imageBytes(int i)
{
    return QByteArray("image-") + QByteArray::number(i);
}

// What a caller of getOrFetch ended with: the bytes, or the text of its error.
struct Outcome {
    QByteArray bytes;
    QString error;
};

QCoro::Task<Outcome> settle(QCoro::Task<QByteArray> task)
{
    Outcome outcome;
    try {
        outcome.bytes = co_await task;
    } catch (...) {
        outcome.error = describeException(std::current_exception());
    }
    co_return outcome;
}

// QCoro::waitFor never returns when the task throws, so failures are caught inside the loop.
Outcome outcomeOf(QCoro::Task<QByteArray> task)
{
    return QCoro::waitFor(settle(std::move(task)));
}

} // namespace

TEST(MediaCacheKey, IgnoresOnlyTheVolatileParts)
{
    struct Case {
        const char *a;
        const char *b;
        bool same;
    };
    const Case cases[] = {
        {"https://cdn.test/img/a.jpg?w=200&token=abc&expires=100",
         "https://cdn.test/img/a.jpg?w=200&token=xyz&expires=200", true},
        {"https://cdn.test/img/a.jpg?w=200&token=abc", "https://cdn.test/img/a.jpg?w=300&token=abc", false},
        {"https://cdn.test/img/a.jpg?Token=1&EXPIRES=2&Signature=3&w=1", "https://cdn.test/img/a.jpg?w=1", true},
        {"https://cdn.test/img/a.jpg?e=1&s=2&signature=3&token=4&expires=5", "https://cdn.test/img/a.jpg", true},
        {"https://cdn.test/img/a.jpg?w=1&h=2", "https://cdn.test/img/a.jpg?h=2&w=1", false},
        {"https://cdn.test/img/a.jpg", "https://cdn.test/img/b.jpg", false},
        {"https://cdn.test/m?p=covers/1.jpg&v=3&token=a&w=10", "https://cdn.test/m?w=99&v=3&p=covers/1.jpg&x=y", true},
        {"https://cdn.test/m?p=covers/1.jpg&v=3", "https://cdn.test/m?p=covers/1.jpg&v=4", false},
        {"https://cdn.test/m?p=covers/1.jpg", "https://cdn.test/m?p=covers/2.jpg", false},
        {"https://cdn.test/m?p=covers/1.jpg", "https://other.test/m?p=covers/1.jpg", false},
        {"https://cdn.test/m?p=covers/1.jpg", "https://cdn.test/n?p=covers/1.jpg", false},
        {"  https://cdn.test/img/a.jpg?token=1\n", "https://cdn.test/img/a.jpg", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(MediaCacheStore::cacheKey(QString::fromLatin1(c.a))
                      == MediaCacheStore::cacheKey(QString::fromLatin1(c.b)),
                  c.same);
    }
}

TEST(MediaCacheKey, HashesTheStableText)
{
    struct Case {
        const char *url;
        const char *hashed;
    };
    const Case cases[] = {
        {"https://cdn.test/img/a.jpg?token=1&w=1&e=3&h=2", "https://cdn.test/img/a.jpg?w=1&h=2"},
        {"https://cdn.test:8443/m?token=1&p=covers%2F1.jpg&v=7", "https://cdn.test:8443/m|p=covers/1.jpg|v=7"},
        {"https://cdn.test/m?p=a.png", "https://cdn.test/m|p=a.png|v="},
        {"  abc\t", "abc"},
        {"/relative/path.png?token=1", "/relative/path.png?token=1"},
    };
    const QRegularExpression keyShape(QStringLiteral("^[0-9a-f]{40}$"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const QString key = MediaCacheStore::cacheKey(QString::fromLatin1(c.url));
        EXPECT_EQ(key, sha1Hex(c.hashed));
        EXPECT_TRUE(keyShape.match(key).hasMatch());
    }
    EXPECT_EQ(sha1Hex("abc"), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

TEST(MediaCacheStore, WritesOneFilePerImageThatALaterStoreReads)
{
    const QString url = QStringLiteral("https://cdn.test/covers/1.jpg?token=a");
    {
        MediaCacheStore store;
        store.write(url, "jpeg bytes");
        store.write(QStringLiteral("https://cdn.test/empty.jpg"), QByteArray());
        EXPECT_EQ(store.readMemory(url), QByteArray("jpeg bytes"));
        EXPECT_FALSE(store.read(QStringLiteral("https://cdn.test/empty.jpg")));
    }
    EXPECT_EQ(fileBytes(imagePath(url)), "jpeg bytes");
    // Only the image itself: no temporary file left beside it.
    EXPECT_EQ(QDir(MediaCacheStore::directoryPath()).entryList(QDir::Files),
              QStringList{MediaCacheStore::cacheKey(url)});

    MediaCacheStore later;
    EXPECT_FALSE(later.readMemory(url));
    EXPECT_EQ(later.read(QStringLiteral("https://cdn.test/covers/1.jpg?token=b")), QByteArray("jpeg bytes"));
    EXPECT_EQ(later.readMemory(url), QByteArray("jpeg bytes"));

    // Replacing an image replaces its file.
    later.write(url, "newer bytes");
    EXPECT_EQ(fileBytes(imagePath(url)), "newer bytes");

    // An empty file is no image.
    QFile empty(imagePath(QStringLiteral("https://cdn.test/zero.jpg")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(later.read(QStringLiteral("https://cdn.test/zero.jpg")));
}

TEST(MediaCacheStore, MemoryKeepsTheMostRecentlyUsed128)
{
    {
        MediaCacheStore writer;
        for (int i = 0; i <= MediaCacheStore::kMemoryLimit; ++i) {
            writer.write(imageUrl(i), imageBytes(i));
        }
    }

    MediaCacheStore store;
    for (int i = 0; i <= MediaCacheStore::kMemoryLimit; ++i) {
        ASSERT_EQ(store.read(imageUrl(i)), imageBytes(i)) << i;
    }
    // 129 images read: the first one has left memory but is still on disk.
    EXPECT_FALSE(store.readMemory(imageUrl(0)));
    EXPECT_EQ(store.readMemory(imageUrl(1)), imageBytes(1));
    EXPECT_EQ(store.read(imageUrl(0)), imageBytes(0));

    // Reading image 0 back pushed out the least recently used one, which is now image 2
    // (image 1 was used by the readMemory above), not image 1.
    EXPECT_FALSE(store.readMemory(imageUrl(2)));
    EXPECT_EQ(store.readMemory(imageUrl(1)), imageBytes(1));
    EXPECT_EQ(store.readMemory(imageUrl(0)), imageBytes(0));
}

TEST(MediaCacheStore, ConcurrentCallersShareOneDownload)
{
    MediaCacheStore store;
    Gate gate;
    int downloads = 0;
    MediaCacheStore::Fetch fetch = [&]() -> QCoro::Task<QByteArray> {
        ++downloads;
        co_await qCoro(&gate, &Gate::opened);
        co_return QByteArray("cover bytes");
    };

    std::vector<QCoro::Task<QByteArray>> callers;
    for (int i = 0; i < 10; ++i) {
        // Each caller holds a differently signed URL of the same image.
        callers.push_back(store.getOrFetch(QStringLiteral("https://cdn.test/c.jpg?token=%1").arg(i), fetch));
    }
    EXPECT_EQ(downloads, 1);
    emit gate.opened();
    for (auto &caller : callers) {
        const Outcome outcome = outcomeOf(std::move(caller));
        EXPECT_EQ(outcome.bytes, "cover bytes") << outcome.error.toStdString();
    }
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(fileBytes(imagePath(QStringLiteral("https://cdn.test/c.jpg"))), "cover bytes");

    // Later callers are served from the cache.
    EXPECT_EQ(outcomeOf(store.getOrFetch(QStringLiteral("https://cdn.test/c.jpg"), fetch)).bytes, "cover bytes");
    EXPECT_EQ(downloads, 1);
}

TEST(MediaCacheStore, FailedDownloadReachesEveryWaiterAndStoresNothing)
{
    MediaCacheStore store;
    const QString url = QStringLiteral("https://cdn.test/broken.jpg");
    Gate gate;
    int downloads = 0;
    MediaCacheStore::Fetch failing = [&]() -> QCoro::Task<QByteArray> {
        ++downloads;
        co_await qCoro(&gate, &Gate::opened);
        throw std::runtime_error("connection reset");
    };

    std::vector<QCoro::Task<QByteArray>> callers;
    for (int i = 0; i < 10; ++i) {
        callers.push_back(store.getOrFetch(url, failing));
    }
    emit gate.opened();
    for (auto &caller : callers) {
        const Outcome outcome = outcomeOf(std::move(caller));
        EXPECT_TRUE(outcome.bytes.isEmpty());
        EXPECT_EQ(outcome.error, QStringLiteral("connection reset"));
    }
    EXPECT_EQ(downloads, 1);
    EXPECT_FALSE(store.read(url));
    EXPECT_FALSE(QFile::exists(imagePath(url)));

    // The failure is not remembered: the next caller downloads again.
    MediaCacheStore::Fetch working = [&]() -> QCoro::Task<QByteArray> {
        ++downloads;
        co_return QByteArray("fixed");
    };
    EXPECT_EQ(outcomeOf(store.getOrFetch(url, working)).bytes, "fixed");
    EXPECT_EQ(downloads, 2);
}

TEST(MediaCacheStore, EmptyDownloadFailsAndLeavesNothing)
{
    MediaCacheStore store;
    const QString url = QStringLiteral("https://cdn.test/zero.jpg");
    MediaCacheStore::Fetch empty = []() -> QCoro::Task<QByteArray> { co_return QByteArray(); };
    const Outcome outcome = outcomeOf(store.getOrFetch(url, empty));
    EXPECT_TRUE(outcome.bytes.isEmpty());
    EXPECT_EQ(outcome.error, QStringLiteral("Bad state: empty media response"));
    EXPECT_FALSE(store.read(url));
    EXPECT_FALSE(QFile::exists(imagePath(url)));
}

TEST(MediaCacheStore, InvalidateAndClearAllForget)
{
    MediaCacheStore store;
    const QString a = QStringLiteral("https://cdn.test/a.jpg");
    const QString b = QStringLiteral("https://cdn.test/b.jpg");
    store.write(a, "a");
    store.write(b, "b");

    store.invalidate(QStringLiteral("https://cdn.test/a.jpg?token=other"));
    EXPECT_FALSE(store.read(a));
    EXPECT_FALSE(QFile::exists(imagePath(a)));
    EXPECT_EQ(store.read(b), QByteArray("b"));

    store.clearAll();
    EXPECT_FALSE(store.read(b));
    EXPECT_FALSE(QDir(MediaCacheStore::directoryPath()).exists());

    // The directory comes back with the next image.
    store.write(a, "again");
    EXPECT_EQ(fileBytes(imagePath(a)), "again");
}

TEST(MediaCacheStore, InvalidatedDownloadAnswersButDoesNotStore)
{
    MediaCacheStore store;
    const QString url = QStringLiteral("https://cdn.test/avatar.jpg");
    Gate gate;
    MediaCacheStore::Fetch fetch = [&]() -> QCoro::Task<QByteArray> {
        co_await qCoro(&gate, &Gate::opened);
        co_return QByteArray("old avatar");
    };
    auto caller = store.getOrFetch(url, fetch);
    store.invalidate(url);
    emit gate.opened();
    EXPECT_EQ(outcomeOf(std::move(caller)).bytes, "old avatar");
    EXPECT_FALSE(store.read(url));
    EXPECT_FALSE(QFile::exists(imagePath(url)));
}

TEST(MediaCacheStore, MissingSchemaMarkerEmptiesTheCacheOnce)
{
    const QString url = QStringLiteral("https://cdn.test/a.jpg");
    {
        MediaCacheStore store;
        store.write(url, "from an earlier layout");
        store.ensureSchema();
        EXPECT_FALSE(store.read(url));
        EXPECT_EQ(fileBytes(MediaCacheStore::schemaMarkerPath()), "2");
        store.write(url, "current");
    }
    EXPECT_TRUE(MediaCacheStore::schemaMarkerPath().endsWith(QStringLiteral("/media_cache_schema_v2")));
    {
        MediaCacheStore store;
        store.ensureSchema();
        EXPECT_EQ(store.read(url), QByteArray("current"));
    }

    ASSERT_TRUE(QFile::remove(MediaCacheStore::schemaMarkerPath()));
    MediaCacheStore store;
    store.ensureSchema();
    EXPECT_FALSE(store.read(url));
    EXPECT_FALSE(QFile::exists(imagePath(url)));
    EXPECT_EQ(fileBytes(MediaCacheStore::schemaMarkerPath()), "2");

    // The check runs once per store.
    store.write(url, "new");
    ASSERT_TRUE(QFile::remove(MediaCacheStore::schemaMarkerPath()));
    store.ensureSchema();
    EXPECT_EQ(store.read(url), QByteArray("new"));
}

TEST(MediaCacheStore, ProcessStoreCanBeReset)
{
    MediaCacheStore &first = MediaCacheStore::instance();
    EXPECT_EQ(&first, &MediaCacheStore::instance());
    first.write(QStringLiteral("https://cdn.test/a.jpg"), "a");
    MediaCacheStore::resetInstance();
    MediaCacheStore &second = MediaCacheStore::instance();
    EXPECT_FALSE(second.readMemory(QStringLiteral("https://cdn.test/a.jpg")));
    EXPECT_EQ(second.read(QStringLiteral("https://cdn.test/a.jpg")), QByteArray("a"));
}

#include "media_cache_test.moc"
