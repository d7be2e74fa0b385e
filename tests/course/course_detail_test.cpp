/*
 * Runs the course page's view model against the embedded server and its seeded courses, reading
 * the same courses through the repository for the expected values. A page first takes the cached
 * copy of its course, then the server's, and tells the shared resources that the lists are out of
 * date. The tests lean on the seed: course 1 is owned, course 2 has lessons locked by an
 * instalment and course 3 has a locked lesson. Work that a page does in the background is awaited
 * through its task methods or by polling its state before anything is checked.
 */
#include "ClientAgainstServer.h"
#include "CourseTestSupport.h"
#include "LocationLog.h"
#include "async/BlockingWait.h"
#include "catalog/CatalogViewModel.h"
#include "course/CourseDetailViewModel.h"
#include "navigation/AppRouter.h"
#include "repository/LmsRepository.h"
#include "resources/CourseListResource.h"
#include "resources/PageResources.h"
#include "storage/JsonCacheStore.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace lms;

namespace {

class CourseDetailTest : public test::ClientAgainstServer {
protected:
    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        signIn();
        resources = std::make_unique<PageResources>(container->repository());
        // The router is made after the sign-in because it starts on a page that needs a signed-in
        // student.
        router = std::make_unique<AppRouter>(container->session(), QStringLiteral("/catalog"));
    }
    void TearDown() override
    {
        // The router and the resources refer to parts of the container, so they go before the base
        // fixture takes its own things down.
        router.reset();
        resources.reset();
        ClientAgainstServer::TearDown();
    }

    // Blocks until the repository has answered. The read also leaves a copy in the cache, which
    // the test without a server relies on.
    Course serverCourse(qint64 id) { return blockingWait(container->repository().courseDetailCached(id)).item; }

    // The course and the payment methods arrive separately, so having the course does not mean
    // that the page has finished. The optional tells "not answered yet" apart from any answer.
    static bool settled(const CourseDetailViewModel &page)
    {
        return page.hasCourse() && page.paymentMethods().has_value();
    }

    // Walks the lessons in outline order and gives the first match, or nothing if none fits.
    // Callers assert on the result, so a changed seed fails at that line and not at a later
    // dereference.
    static std::optional<Lesson> firstLesson(const Course &course, const std::function<bool(const Lesson &)> &test)
    {
        for (const Lesson &lesson : course.flatLessons()) {
            if (test(lesson)) {
                return lesson;
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<PageResources> resources;
    std::unique_ptr<AppRouter> router;
};

} // namespace

TEST_F(CourseDetailTest, ShowsTheCachedCopyFirstThenTheServersAndRefreshesTheLists)
{
    const Course fresh = serverCourse(1);
    Course stale = fresh;
    // The blanks around the title are there on purpose: `title` has to hand the text over
    // unchanged, while the heading checked further down is the trimmed one.
    stale.title = QStringLiteral("  نسخهٔ ذخیره‌شده  ");
    Json entry = Json::object();
    entry["data"] = stale.toJson();
    // This has to come after the fetch above, so that the stale title is what the page finds in
    // the cache under `course_1`.
    blockingWait(JsonCacheStore::instance().writeMap(QStringLiteral("course_1"), entry));

    // A catalogue page watches the list, so the page's invalidation refetches it at once.
    CatalogViewModel catalog(resources->catalog(), *router);
    ASSERT_TRUE(test::waitUntil([&] { return !catalog.loading(); }));
    // The catalogue has finished its first load at this point, so a change counted here belongs to
    // the refetch that the course page sets off.
    QSignalSpy catalogChanges(&resources->catalog(), &CourseListResource::changed);
    QSignalSpy myCourses(resources.get(), &PageResources::myCoursesInvalidated);

    CourseDetailViewModel page(*container, *resources, *router, 1);
    QStringList titles;
    // The cache may already have answered while the page was being made.
    if (page.hasCourse()) {
        titles << page.title();
    }
    // The signal also fires for changes that leave the title alone, so a title is noted just when
    // it differs from the last one. The list then holds the order of the copies shown: stale, then
    // fresh.
    QObject::connect(&page, &CourseDetailViewModel::changed, &page, [&] {
        if (page.hasCourse() && (titles.isEmpty() || titles.last() != page.title())) {
            titles << page.title();
        }
    });
    ASSERT_TRUE(test::waitUntil([&] { return settled(page) && myCourses.count() > 0; }));
    // This stops the test before the two index reads below if one of the copies was never shown.
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0], stale.title);
    EXPECT_EQ(titles[1], fresh.title);
    EXPECT_TRUE(page.errorText().isEmpty());
    EXPECT_TRUE(page.owned());
    EXPECT_GE(catalogChanges.count(), 1) << "the catalogue was asked again";

    // The shell heading follows on the event loop and is cleared when the page goes.
    ASSERT_TRUE(test::waitUntil([&] { return page.heading() == fresh.title.trimmed(); }));
    page.leave();
    EXPECT_TRUE(page.heading().isEmpty());

    const QVariantList fasls = page.fasls();
    ASSERT_EQ(fasls.size(), fresh.fasls.size());
    const QVariantMap first = fasls[0].toMap();
    // The heading joins the chapter's sort order and its title, so order 1 and title X give "فصل
    // 1: X".
    EXPECT_EQ(first.value(QStringLiteral("heading")).toString(),
              QStringLiteral("فصل %1: %2").arg(fresh.fasls[0].sortOrder).arg(fresh.fasls[0].title));
    EXPECT_FALSE(first.value(QStringLiteral("counter")).toString().isEmpty());
}

TEST_F(CourseDetailTest, InstalmentLockedLessonsOfferThePaymentsPage)
{
    CourseDetailViewModel page(*container, *resources, *router, 2);
    ASSERT_TRUE(test::waitUntil([&] { return settled(page); }));
    // Without this flag the test would pass with no check made at all if the course had no lesson
    // locked by an instalment.
    bool found = false;
    for (const QVariant &fasl : page.fasls()) {
        // The outline is plain nested data: a list of chapter maps, each with a `lessons` list of
        // row maps.
        for (const QVariant &row : fasl.toMap().value(QStringLiteral("lessons")).toList()) {
            const QVariantMap lesson = row.toMap();
            if (lesson.value(QStringLiteral("instalmentLocked")).toBool()) {
                found = true;
                EXPECT_FALSE(lesson.value(QStringLiteral("playable")).toBool());
                EXPECT_TRUE(lesson.value(QStringLiteral("subtitle")).toString().contains(QStringLiteral("قسط")));
            }
        }
    }
    EXPECT_TRUE(found);
    test::LocationLog navigate(*router);
    page.goToPayments();
    ASSERT_EQ(navigate.count(), 1);
    EXPECT_EQ(navigate.at(0), QStringLiteral("/payments"));
}

TEST_F(CourseDetailTest, OpensTheLinkedLessonOnceAtItsStartPosition)
{
    const Course course = serverCourse(1);
    // Free lessons are passed over, so the link is tried on a lesson from the paid part of the
    // course.
    const auto lesson = firstLesson(course, [](const Lesson &l) { return l.isPlayable() && !l.isFree; });
    ASSERT_TRUE(lesson);

    // The last two arguments come from the link: the lesson to open and the second to start at,
    // here 90.
    CourseDetailViewModel page(*container, *resources, *router, 1, lesson->id, 90);
    // The spy can be attached after the page is made, because the opening waits for the course to
    // load and does not happen in the constructor.
    QSignalSpy player(&page, &CourseDetailViewModel::openPlayerRequested);
    ASSERT_TRUE(test::waitUntil([&] { return player.count() == 1; }));
    const auto inputs = player.at(0).at(0).value<PlayerPageInputs>();
    EXPECT_EQ(inputs.lesson.id, lesson->id);
    EXPECT_EQ(inputs.course.id, 1);
    EXPECT_EQ(inputs.seekSeconds, 90);
    // The player works out the next lesson from the course; the page allows its banner.
    EXPECT_TRUE(static_cast<bool>(inputs.onOpenNext));
    EXPECT_FALSE(inputs.user.name.isEmpty());

    // Back from the player: the course reloads, the player does not open again.
    ASSERT_TRUE(test::waitUntil([&] { return settled(page); }));
    blockingWait(page.reloadTask());
    // An opening that was queued during the reload would be delivered here, so the count below
    // would catch it.
    QCoreApplication::processEvents();
    EXPECT_EQ(player.count(), 1);

    // A lesson opened from the outline has no start position.
    page.openLesson(lesson->id);
    // The count is read straight after the call: opening from the outline emits the signal before
    // `openLesson` returns.
    ASSERT_EQ(player.count(), 2);
    EXPECT_FALSE(player.at(1).at(0).value<PlayerPageInputs>().seekSeconds.has_value());
}

TEST_F(CourseDetailTest, LockedOrForeignLessonLinksOnlyShowTheCourse)
{
    const Course notOwned = serverCourse(3);
    const auto locked = firstLesson(notOwned, [](const Lesson &l) { return !l.isUnlocked; });
    ASSERT_TRUE(locked);
    const Course other = serverCourse(2);
    struct Case {
        qint64 courseId;
        qint64 lessonId;
    };
    // Three links that must not play: a locked lesson of course 3, a lesson of course 2 asked for
    // under course 1, and the id 999999, which course 1 must not contain for this row to mean
    // anything.
    const Case cases[] = {{3, locked->id}, {1, other.flatLessons().first().id}, {1, 999999}};
    for (const Case &c : cases) {
        CourseDetailViewModel page(*container, *resources, *router, c.courseId, c.lessonId, 30);
        QSignalSpy player(&page, &CourseDetailViewModel::openPlayerRequested);
        ASSERT_TRUE(test::waitUntil([&] { return settled(page); }));
        // A count of zero proves something just after the queued events have run, so they are
        // handled first.
        QCoreApplication::processEvents();
        EXPECT_EQ(player.count(), 0) << c.courseId << "/" << c.lessonId;
        // The link counts as used when its lesson opens, and here it did not.
        EXPECT_FALSE(page.autoOpenDone());
    }
}

TEST_F(CourseDetailTest, BookmarkTogglesReachTheServer)
{
    CourseDetailViewModel page(*container, *resources, *router, 1);
    ASSERT_TRUE(test::waitUntil([&] { return settled(page); }));
    // A copy, so it keeps the state from before the toggles, and the later checks read the page
    // anew.
    const Course course = *page.course();
    // The lesson picked has no bookmark yet, so the first toggle is known to add one and the
    // second to take it away.
    const auto lesson
        = firstLesson(course, [&](const Lesson &l) { return !course.bookmarkedLessonIds.contains(l.id); });
    ASSERT_TRUE(lesson);

    blockingWait(page.toggleLessonBookmarkTask(lesson->id));
    EXPECT_TRUE(page.course()->bookmarkedLessonIds.contains(lesson->id));
    // The page's own copy could change without the request having worked, so the course is read
    // again through the repository too.
    EXPECT_TRUE(serverCourse(1).bookmarkedLessonIds.contains(lesson->id));
    blockingWait(page.toggleLessonBookmarkTask(lesson->id));
    EXPECT_FALSE(page.course()->bookmarkedLessonIds.contains(lesson->id));

    const qint64 faslId = course.fasls.first().id;
    // The chapter may start out either way, so the checks compare with its first state: true goes
    // to false and back to true.
    const bool wasBookmarked = course.bookmarkedFaslIds.contains(faslId);
    blockingWait(page.toggleFaslBookmarkTask(faslId));
    EXPECT_EQ(page.course()->bookmarkedFaslIds.contains(faslId), !wasBookmarked);
    blockingWait(page.toggleFaslBookmarkTask(faslId));
    EXPECT_EQ(page.course()->bookmarkedFaslIds.contains(faslId), wasBookmarked);
    EXPECT_TRUE(page.actionError().isEmpty());
}

TEST_F(CourseDetailTest, UnreachableServerShowsTheCacheOrTheMessage)
{
    // Reading the course while the server still runs puts it in the cache, where the second page
    // below finds it.
    const Course fresh = serverCourse(1);
    server.reset();

    {
        // Course 4 has not been read in this test, so there is no copy to fall back on and the
        // message has to appear.
        CourseDetailViewModel page(*container, *resources, *router, 4);
        ASSERT_TRUE(test::waitUntil([&] { return !page.loading(); }));
        EXPECT_FALSE(page.hasCourse());
        EXPECT_FALSE(page.errorText().isEmpty());
    }
    CourseDetailViewModel page(*container, *resources, *router, 1);
    ASSERT_TRUE(test::waitUntil([&] { return page.hasCourse(); }));
    // The reload has to end before the error text is checked, or the failing request might still
    // be under way and the empty text would prove nothing.
    blockingWait(page.reloadTask());
    EXPECT_EQ(page.title(), fresh.title);
    EXPECT_TRUE(page.errorText().isEmpty()) << "a cached course shows no message";

    // A failed bookmark change says why in the summary card and keeps the course.
    blockingWait(page.toggleLessonBookmarkTask(fresh.flatLessons().first().id));
    EXPECT_FALSE(page.actionError().isEmpty());
    EXPECT_TRUE(page.hasCourse());
}

TEST_F(CourseDetailTest, PriceBlockCountsOnlyAValidCoupon)
{
    CourseDetailViewModel page(*container, *resources, *router, 3);
    ASSERT_TRUE(test::waitUntil([&] { return settled(page); }));
    const qint64 price = page.course()->priceToman;
    EXPECT_TRUE(page.price().value(QStringLiteral("original")).toString().isEmpty());
    // The amount is shown with a comma after each group of thousands, so this prefix check works
    // for prices below a million: 900000 / 1000 is 900, which starts "900,000". A price of 1200000
    // would give 1200, which does not start "1,200,000".
    EXPECT_TRUE(page.price().value(QStringLiteral("payable")).toString().startsWith(QString::number(price / 1000)));

    CouponQuote quote;
    quote.valid = true;
    quote.originalAmountToman = 900000;
    // A valid coupon may take nothing off. The original price is then shown, but the discount line
    // stays blank instead of naming a zero.
    quote.discountToman = 0;
    quote.payableToman = 900000;
    page.setCouponQuote(quote);
    EXPECT_EQ(page.price().value(QStringLiteral("original")).toString(), QStringLiteral("900,000 تومان"));
    EXPECT_TRUE(page.price().value(QStringLiteral("discount")).toString().isEmpty());

    quote.discountToman = 900000;
    // With nothing left to pay the label turns into words for "free with a coupon" and does not
    // print a zero amount.
    quote.payableToman = 0;
    page.setCouponQuote(quote);
    EXPECT_EQ(page.price().value(QStringLiteral("payable")).toString(), QStringLiteral("رایگان با کد تخفیف"));
    EXPECT_EQ(page.price().value(QStringLiteral("discount")).toString(), QStringLiteral("تخفیف 900,000 تومان"));

    // The amounts stay as they were and just the flag changes, so the blank original price shows
    // that the flag decides.
    quote.valid = false;
    page.setCouponQuote(quote);
    EXPECT_TRUE(page.price().value(QStringLiteral("original")).toString().isEmpty());
}
