#include "StorageTestSupport.h"
#include "errors/Errors.h"
#include "paths/AppPaths.h"
#include "storage/JsonCacheStore.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>

using namespace lms;
using namespace lms::test;

namespace {

std::optional<Json> readEntry(const QString &key)
{
    return QCoro::waitFor(JsonCacheStore::instance().readMap(key));
}

void writeEntry(const QString &key, const Json &object)
{
    QCoro::waitFor(JsonCacheStore::instance().writeMap(key, object));
}

Json entry(const Json &data)
{
    return Json{{"cached_at", "2024-07-30T10:00:00"}, {"data", data}};
}

} // namespace

TEST(JsonCacheTest, EntriesRoundTripAsPlainJsonFilesInMemberOrder)
{
    EXPECT_EQ(JsonCacheStore::directory(), AppPaths::applicationSupport() + QStringLiteral("/cache"));
    EXPECT_EQ(readEntry(QStringLiteral("catalog")), std::nullopt);

    const Json stored = entry(Json::array({Json{{"id", 7}, {"title", "دوره"}, {"has_purchase", true}}}));
    writeEntry(QStringLiteral("catalog"), stored);
    const QString file = JsonCacheStore::directory() + QStringLiteral("/catalog.json");
    EXPECT_EQ(parse(readBytes(file)), stored);
    EXPECT_EQ(readEntry(QStringLiteral("catalog"))->dump(), stored.dump());

    // A newer answer replaces the entry whole.
    const Json newer = entry(Json::array());
    writeEntry(QStringLiteral("catalog"), newer);
    EXPECT_EQ(readEntry(QStringLiteral("catalog")), newer);
    EXPECT_EQ(QDir(JsonCacheStore::directory()).entryList(QDir::Files), QStringList{QStringLiteral("catalog.json")});
}

TEST(JsonCacheTest, KeysMapToFilesInsideTheCacheDirectory)
{
    struct Case {
        QString key;
        QString fileName;
    };
    const Case cases[] = {
        {QStringLiteral("my_courses"), QStringLiteral("my_courses.json")},
        {QStringLiteral("my-courses"), QStringLiteral("my-courses.json")},
        {QStringLiteral("course_42"), QStringLiteral("course_42.json")},
        {QStringLiteral("../outside"), QStringLiteral("___outside.json")},
        {QStringLiteral("/api/catalog/3"), QStringLiteral("_api_catalog_3.json")},
        {QStringLiteral("a b.c"), QStringLiteral("a_b_c.json")},
        {QStringLiteral("دوره"), QStringLiteral("____.json")},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(JsonCacheStore::fileFor(c.key), JsonCacheStore::directory() + QLatin1Char('/') + c.fileName);
        writeEntry(c.key, Json{{"n", index}});
        EXPECT_EQ(readEntry(c.key), (Json{{"n", index}}));
        ++index;
    }
    // Every entry landed in the cache directory, each in its own file.
    EXPECT_EQ(QDir(JsonCacheStore::directory()).entryList(QDir::Files).size(), qsizetype(std::size(cases)));
    EXPECT_FALSE(QFileInfo::exists(AppPaths::applicationSupport() + QStringLiteral("/outside.json")));
    EXPECT_EQ(readEntry(QStringLiteral("my_courses")), (Json{{"n", 0}}));
    EXPECT_EQ(readEntry(QStringLiteral("my-courses")), (Json{{"n", 1}}));
}

TEST(JsonCacheTest, AnythingButAWholeObjectReadsAsNone)
{
    const QByteArray whole = QByteArray::fromStdString(entry(Json::array({1, 2, 3})).dump());
    struct Case {
        const char *name;
        QByteArray content;
    };
    const Case cases[] = {
        {"truncated", whole.chopped(3)}, {"empty", QByteArray()},           {"array", "[1,2,3]"},
        {"text", "\"catalog\""},         {"trailing garbage", whole + "x"}, {"invalid UTF-8", "{\"data\":\"\xff\"}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(JsonCacheStore::fileFor(QStringLiteral("catalog")), c.content);
        EXPECT_EQ(readEntry(QStringLiteral("catalog")), std::nullopt);
    }
    writeBytes(JsonCacheStore::fileFor(QStringLiteral("catalog")), whole);
    EXPECT_EQ(readEntry(QStringLiteral("catalog")), parse(whole));
}

TEST(JsonCacheTest, QueuedWritesLandInCallOrder)
{
    auto &cache = JsonCacheStore::instance();
    std::vector<QCoro::Task<void>> pending;
    for (int i = 0; i < 10; ++i) {
        pending.push_back(cache.writeMap(QStringLiteral("my_courses"), entry(Json::array({i}))));
    }
    for (auto &task : pending) {
        QCoro::waitFor(task);
    }
    EXPECT_EQ(readEntry(QStringLiteral("my_courses")), entry(Json::array({9})));
    // Each write replaced the file whole; no temporary file is left.
    EXPECT_EQ(QDir(JsonCacheStore::directory()).entryList(QDir::Files), QStringList{QStringLiteral("my_courses.json")});
}

TEST(JsonCacheTest, AFailedWriteReachesItsCallerAndDoesNotBlockTheNext)
{
    auto &cache = JsonCacheStore::instance();
    writeEntry(QStringLiteral("catalog"), entry(Json::array({1})));
    // A folder where the entry's file should be: replacing it fails.
    ASSERT_TRUE(QDir().mkpath(JsonCacheStore::fileFor(QStringLiteral("course_1"))));

    auto failing = cache.writeMap(QStringLiteral("course_1"), entry(Json::object()));
    auto next = cache.writeMap(QStringLiteral("catalog"), entry(Json::array({2})));
    const auto failure = failureOf(failing);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(describeException(failure).contains(QStringLiteral("course_1.json")));
    QCoro::waitFor(next);
    EXPECT_EQ(readEntry(QStringLiteral("catalog")), entry(Json::array({2})));
    EXPECT_EQ(readEntry(QStringLiteral("course_1")), std::nullopt);
    EXPECT_EQ(QDir(JsonCacheStore::directory()).entryList(QDir::Files), QStringList{QStringLiteral("catalog.json")});
}
