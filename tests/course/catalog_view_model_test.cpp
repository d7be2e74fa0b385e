/*
 * Drives the catalogue's view model with scripted answers to GET /api/catalog and checks what a
 * page would read from it: row ids in order, labels, loading state, empty and error wording. The
 * fixture keeps one PageResources and one router for the whole test, and the view models borrow
 * the shared course list resource from it. The list, or a held failure, therefore outlives a
 * single view model, and several tests make a second one to see what was kept. Replies have to be
 * scripted before the view model is made, because making it starts the request.
 */
#include "CourseTestSupport.h"
#include "LocationLog.h"
#include "PlatformFixture.h"
#include "async/BlockingWait.h"
#include "catalog/CatalogViewModel.h"
#include "navigation/AppRouter.h"
#include "resources/PageResources.h"
#include "session/SessionNotifier.h"
#include "storage/JsonCacheStore.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace lms;
using lms::test::ScriptedReply;

namespace {

// The description is left empty unless a test passes one, so a search that matches a description
// can hit just the lesson that was given that text.
Json lessonJson(qint64 id, const char *title, const char *description = "")
{
    return Json{{"id", id}, {"title", title}, {"description", description}, {"has_video", true}};
}

// Keys in `extra` are copied over the defaults, so a caller can add `progress_percent` or `fasls`
// and could also replace a default such as `lesson_count`.
Json courseJson(qint64 id, const char *title, bool purchased, Json extra = Json::object())
{
    Json course{{"id", id},        {"title", title},    {"price_toman", 1200000},  {"has_purchase", purchased},
                {"fasl_count", 1}, {"lesson_count", 2}, {"duration_seconds", 3601}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        course[it.key()] = it.value();
    }
    return course;
}

// Three courses, one for each state the filters tell apart: 1 is bought and 40 percent done, 2 is
// not bought, 3 is bought and 100 percent done. Their titles and lesson texts differ as well, so
// each search in the filter test points to a single course.
Json catalogAnswer()
{
    return Json{
        {"data",
         Json::array({
             courseJson(
                 1, "مبانی پایتون", true,
                 Json{{"progress_percent", 40},
                      {"fasls",
                       Json::array(
                           {Json{{"id", 10},
                                 {"title", "شروع"},
                                 {"lessons", Json::array({lessonJson(100, "جلسه 12"), lessonJson(101, "تمرین")})}}})}}),
             courseJson(2, "طراحی با فیگما", false,
                        Json{{"fasls",
                              Json::array({Json{
                                  {"id", 20},
                                  {"title", "کامپوننت"},
                                  {"lessons", Json::array({lessonJson(200, "مقدمه", "نکته پنهان در توضیح")})}}})}}),
             courseJson(3, "ریاضی کنکور", true, Json{{"progress_percent", 100}, {"completed_lesson_count", 2}}),
         })}};
}

class CatalogViewModelTest : public test::PlatformFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below use its container.
        PlatformFixture::SetUp();
        signIn();
        resources = std::make_unique<PageResources>(container->repository());
        // The router lets only a signed-in student past the login page.
        container->session().applyUser(UserAccount{1, QStringLiteral("دانشجو"), QStringLiteral("09120000000"), {}});
        router = std::make_unique<AppRouter>(container->session(), QStringLiteral("/catalog"));
    }
    void TearDown() override
    {
        // Both objects were built from parts of the container, so they are dropped before the base
        // fixture tears down, in the reverse order of their making.
        router.reset();
        resources.reset();
        PlatformFixture::TearDown();
    }

    // Reads the ids through the list model's own role instead of the resource behind it, so the
    // result has the filtering and the order that a page would show.
    static QList<qint64> shownIds(CatalogViewModel &catalog)
    {
        QList<qint64> ids;
        CatalogCourseModel *model = catalog.courses();
        for (int row = 0; row < model->rowCount(); ++row) {
            ids.append(model->data(model->index(row), CatalogCourseModel::CourseIdRole).toLongLong());
        }
        return ids;
    }

    std::unique_ptr<PageResources> resources;
    std::unique_ptr<AppRouter> router;
};

} // namespace

TEST_F(CatalogViewModelTest, FiltersAndSearchesTheList)
{
    onJson("GET /api/catalog", catalogAnswer());
    CatalogViewModel catalog(resources->catalog(), *router);
    // Nothing has waited since the request started, so its answer cannot have been handled yet.
    EXPECT_TRUE(catalog.loading());
    ASSERT_TRUE(test::waitUntil([&] { return !catalog.loading(); }));
    EXPECT_EQ(shownIds(catalog), (QList<qint64>{1, 2, 3}));

    CatalogCourseModel *model = catalog.courses();
    // The course lasts 3601 seconds, one second more than an hour, and the label says 2 hours: a
    // part of an hour counts as a whole one.
    EXPECT_EQ(model->data(model->index(0), CatalogCourseModel::MetaLineRole).toString(),
              QStringLiteral("1 فصل · 2 جلسه · 2 ساعت آموزشی"));
    EXPECT_EQ(model->data(model->index(0), CatalogCourseModel::PriceLabelRole).toString(),
              QStringLiteral("1,200,000 تومان"));
    // Row 0 is bought and under way, so its button offers to continue; row 1 is not bought, so its
    // button offers the purchase.
    EXPECT_EQ(model->data(model->index(0), CatalogCourseModel::ButtonLabelRole).toString(),
              QStringLiteral("ادامه یادگیری"));
    EXPECT_EQ(model->data(model->index(1), CatalogCourseModel::ButtonLabelRole).toString(),
              QStringLiteral("خرید این دوره"));

    struct Case {
        CatalogViewModel::Filter filter;
        const char *query;
        QList<qint64> ids;
    };
    // The searches cover the ways a typed text may differ from the stored one. Persian digits ۱۲
    // find the lesson titled with 12, an Arabic yeh finds the title spelled with the Persian
    // letter, and extra blanks around and between words are ignored. The text نکته پنهان stands in
    // a lesson description of course 2, which is not bought, so the same words under Purchased
    // give no row.
    const Case cases[] = {
        {CatalogViewModel::All, "", {1, 2, 3}},
        {CatalogViewModel::Purchased, "", {1, 3}},
        {CatalogViewModel::NotPurchased, "", {2}},
        {CatalogViewModel::InProgress, "", {1}},
        {CatalogViewModel::Completed, "", {3}},
        {CatalogViewModel::All, "جلسه ۱۲", {1}},
        {CatalogViewModel::All, "\u0641\u064A\u06AF\u0645\u0627", {2}}, // Arabic yeh
        {CatalogViewModel::All, "  نکته   پنهان ", {2}},
        {CatalogViewModel::Purchased, "نکته پنهان", {}},
        {CatalogViewModel::All, "کنکور", {3}},
    };
    // One view model serves all the rows, and filter and search text both stay set, so each row
    // sets the two of them and inherits nothing from the row before.
    for (const Case &c : cases) {
        catalog.selectFilter(c.filter);
        catalog.setSearchText(QString::fromUtf8(c.query));
        EXPECT_EQ(shownIds(catalog), c.ids) << c.query << " filter " << c.filter;
    }

    catalog.setSearchText(QStringLiteral("چیزی که نیست"));
    catalog.selectFilter(CatalogViewModel::All);
    EXPECT_TRUE(catalog.empty());
    EXPECT_EQ(catalog.emptyMessage(), QStringLiteral("نتیجه‌ای برای این جستجو پیدا نشد."));
    EXPECT_EQ(catalog.emptyIcon(), QStringLiteral("search-off"));
}

TEST_F(CatalogViewModelTest, EmptyCatalogueAndFilterMessages)
{
    onJson("GET /api/catalog", Json{{"data", Json::array({courseJson(2, "فیگما", false)})}});
    CatalogViewModel catalog(resources->catalog(), *router);
    ASSERT_TRUE(test::waitUntil([&] { return !catalog.loading(); }));
    // Only the filter removed every course: still the search wording.
    catalog.selectFilter(CatalogViewModel::Purchased);
    EXPECT_TRUE(catalog.empty());
    EXPECT_EQ(catalog.emptyMessage(), QStringLiteral("نتیجه‌ای برای این جستجو پیدا نشد."));

    // The spy starts after the first selection of Purchased, so its single entry belongs to the
    // repeated one, which changes nothing in the list.
    QSignalSpy selected(&catalog, &CatalogViewModel::filterSelected);
    catalog.selectFilter(CatalogViewModel::Purchased);
    ASSERT_EQ(selected.count(), 1) << "tapping the selected chip calls the action again";
    // The reset announces itself through the same signal as a tap on a chip, so the last entry
    // carries All.
    catalog.resetFilter();
    EXPECT_EQ(catalog.filter(), CatalogViewModel::All);
    EXPECT_EQ(selected.last().at(0).value<CatalogViewModel::Filter>(), CatalogViewModel::All);

    // The new script answers the next request. The view model is still watching the list, so the
    // invalidation leads to a refetch.
    onJson("GET /api/catalog", Json{{"data", Json::array()}});
    resources->invalidateCatalog();
    // The filter is back on All and the one course is visible again, so `empty` can turn true just
    // when the new, empty answer has replaced the old list.
    ASSERT_TRUE(test::waitUntil([&] { return catalog.empty(); }));
    EXPECT_EQ(catalog.emptyMessage(), QStringLiteral("هنوز دوره‌ای وجود ندارد."));
    EXPECT_EQ(catalog.emptyIcon(), QStringLiteral("book"));

    test::LocationLog navigate(*router);
    // The list is empty by now, so the location comes from the given id alone and not from a
    // matching row.
    catalog.openCourse(42);
    ASSERT_EQ(navigate.count(), 1);
    EXPECT_EQ(navigate.at(0), QStringLiteral("/courses/42"));
}

TEST_F(CatalogViewModelTest, OfflineShowsTheCachedListOrTheError)
{
    // The reset flag makes the request fail in spite of the 200 status, as the error text below
    // shows.
    on("GET /api/catalog", ScriptedReply{.status = 200, .body = {}, .contentType = "application/json", .reset = true});
    {
        CatalogViewModel catalog(resources->catalog(), *router);
        ASSERT_TRUE(test::waitUntil([&] { return !catalog.loading(); }));
        EXPECT_FALSE(catalog.errorText().isEmpty()) << "no cache entry: the failure reaches the page";
        EXPECT_TRUE(catalog.empty());
    }
    // Leaving and entering again does not retry while the failure is held.
    const qsizetype tries = sent("GET /api/catalog").size();
    {
        // The error text is read without any waiting: the failure is held in the shared resource,
        // so a new view model has it from the start.
        CatalogViewModel again(resources->catalog(), *router);
        EXPECT_FALSE(again.errorText().isEmpty());
        EXPECT_EQ(sent("GET /api/catalog").size(), tries);
    }

    // With a cache entry the list comes from it.
    Json cached = Json::object();
    cached["data"] = catalogAnswer()["data"];
    // The write has to be finished before the next list resource looks for the entry. The entry
    // keeps the shape of the server's answer, with the courses under `data`.
    blockingWait(JsonCacheStore::instance().writeMap(QStringLiteral("catalog"), cached));
    // The first PageResources still holds the failure, so a new one is needed for another try. The
    // server script still resets the connection, which leaves the cache as the one source of the
    // three courses.
    PageResources fresh(container->repository());
    CatalogViewModel catalog(fresh.catalog(), *router);
    ASSERT_TRUE(test::waitUntil([&] { return !catalog.loading(); }));
    EXPECT_TRUE(catalog.errorText().isEmpty());
    EXPECT_EQ(shownIds(catalog), (QList<qint64>{1, 2, 3}));
}

TEST_F(CatalogViewModelTest, InvalidationKeepsTheListWhileRefetching)
{
    onJson("GET /api/catalog", catalogAnswer());
    // Both view models below share this resource, which is why the second can show the list that
    // the first one loaded.
    CourseListResource &resource = resources->catalog();
    {
        CatalogViewModel catalog(resource, *router);
        ASSERT_TRUE(test::waitUntil([&] { return !catalog.loading(); }));
    }
    // Nobody watches: the invalidation waits for the next page.
    const qsizetype before = sent("GET /api/catalog").size();
    resources->invalidateCatalog();
    EXPECT_EQ(sent("GET /api/catalog").size(), before);

    // The answer is held back so that the test can look at the page between the request and its
    // reply.
    on("GET /api/catalog",
       ScriptedReply{
           200, QByteArray::fromStdString(catalogAnswer().dump()), "application/json", false, {}, /*hold*/ true});
    CatalogViewModel catalog(resource, *router);
    // One held reply proves that the waiting invalidation did lead to a request when the second
    // view model arrived.
    ASSERT_TRUE(test::waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_FALSE(catalog.loading()) << "the previous list stays on screen";
    EXPECT_EQ(shownIds(catalog), (QList<qint64>{1, 2, 3}));
    server.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return !resource.isFetching(); }));
    EXPECT_EQ(shownIds(catalog), (QList<qint64>{1, 2, 3}));
}
