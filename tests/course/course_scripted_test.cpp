// Course page parts where the test needs exact control of the server's answers.
#include "CourseTestSupport.h"
#include "PlatformFixture.h"
#include "TestMain.h"
#include "async/BlockingWait.h"
#include "callbooking/CourseCallBookingViewModel.h"
#include "course/CourseDetailViewModel.h"
#include "navigation/AppRouter.h"
#include "pdf/CoursePdfSectionViewModel.h"
#include "resources/PageResources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>

using namespace lms;
using lms::test::RecordedRequest;
using lms::test::ScriptedReply;

namespace {

// Body of a course answer for id 7 with no chapters. Only ownership varies, so a test can turn an
// unowned course into an owned one by scripting the same route again. A test that needs lessons
// overwrites data.fasls in the returned value.
Json courseAnswer(bool owned)
{
    return Json{{"data",
                 {{"id", 7},
                  {"title", "دوره آزمایشی"},
                  {"price_toman", 500000},
                  {"has_purchase", owned},
                  {"fasls", Json::array()}}}};
}

// Gives each test a signed-in client plus the page resources and router that a course page is
// built on. View models are locals of the test bodies, so they are gone before TearDown destroys
// what they were built from.
class CourseScriptedTest : public test::PlatformFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because signIn() and the two objects below depend on the
        // container it provides.
        PlatformFixture::SetUp();
        signIn();
        resources = std::make_unique<PageResources>(container->repository());
        router = std::make_unique<AppRouter>(container->session(), QStringLiteral("/catalog"));
        // Default payment methods for a course page. A test that scripts this route again replaces
        // the answer for the requests that follow.
        onJson("GET /api/payment-methods", Json{{"data", {{"zarinpal_enabled", true}, {"sheba_enabled", false}}}});
    }
    void TearDown() override
    {
        // Both objects were built from parts of the container, so they are released before the
        // base fixture takes its own parts down.
        router.reset();
        resources.reset();
        PlatformFixture::TearDown();
    }

    std::unique_ptr<PageResources> resources;
    std::unique_ptr<AppRouter> router;
};

} // namespace

TEST_F(CourseScriptedTest, ResumeCheckFollowsThePendingPurchase)
{
    onJson("GET /api/catalog/7", courseAnswer(false));
    CourseDetailViewModel page(*container, *resources, *router, 7);
    // The page starts loading when it is constructed. Waiting here keeps that first load apart
    // from the reloads that the checks below cause.
    ASSERT_TRUE(test::waitUntil([&] { return page.paymentMethods().has_value(); }));
    QSignalSpy prompt(&page, &CourseDetailViewModel::callBookingPromptRequested);
    // Both spies are made before the first check and stay through the whole test, so their final
    // count of one also shows that the partial and failed answers raised neither signal.
    QSignalSpy purchases(resources.get(), &PageResources::myPurchasesInvalidated);

    // Still open at the gateway: nothing changes but the course reloads.
    page.setPendingPurchaseId(31);
    onJson("GET /api/payments/31", Json{{"status", "partial"}});
    // Counted just before the check, so the loads made during construction are left out and
    // exactly one more request is expected from resumeCheck().
    const qsizetype loads = sent("GET /api/catalog/7").size();
    blockingWait(page.resumeCheck());
    // A partial payment is not final: the id is kept, which is why the next check can ask about
    // purchase 31 again without it being set anew.
    EXPECT_EQ(page.pendingPurchaseId(), 31);
    EXPECT_TRUE(page.statusMessage().isEmpty());
    EXPECT_EQ(sent("GET /api/catalog/7").size(), loads + 1);

    // A failed payment is final: message and tone are set and the pending id is cleared, so a
    // later check has no purchase left to ask about.
    onJson("GET /api/payments/31", Json{{"status", "failed"}});
    blockingWait(page.resumeCheck());
    EXPECT_EQ(page.statusMessage(), QStringLiteral("پرداخت ناموفق"));
    EXPECT_EQ(page.statusTone(), QStringLiteral("failed"));
    EXPECT_FALSE(page.pendingPurchaseId().has_value());

    // Paid: the status turns green, the course shows as owned and the call question is asked.
    page.setPendingPurchaseId(32);
    onJson("GET /api/payments/32", Json{{"status", "paid"}});
    // Must be scripted before resumeCheck(), which also reloads the course. With the old unowned
    // answer still in place, owned() would stay false after a paid purchase.
    onJson("GET /api/catalog/7", courseAnswer(true));
    blockingWait(page.resumeCheck());
    EXPECT_EQ(page.statusMessage(), QStringLiteral("پرداخت‌شده"));
    EXPECT_EQ(page.statusTone(), QStringLiteral("paid"));
    EXPECT_TRUE(page.owned());
    EXPECT_EQ(purchases.count(), 1);
    ASSERT_EQ(prompt.count(), 1);
    EXPECT_EQ(prompt.at(0).at(0).toLongLong(), 7);
}

TEST_F(CourseScriptedTest, AFailedPaymentMethodsRequestKeepsThePreviousMethods)
{
    onJson("GET /api/catalog/7", courseAnswer(false));
    // The reverse of the fixture's default flags, so the values expected at the end can only come
    // from this answer.
    onJson("GET /api/payment-methods", Json{{"data", {{"zarinpal_enabled", false}, {"sheba_enabled", true}}}});
    CourseDetailViewModel page(*container, *resources, *router, 7);
    ASSERT_TRUE(test::waitUntil([&] { return page.paymentMethods().has_value(); }));
    on("GET /api/payment-methods", ScriptedReply{.status = 500, .body = R"({"message":"x"})"});
    // blockingWait() throws what the task throws, so this line also requires the reload to deal
    // with the 500 itself instead of passing it on.
    blockingWait(page.reloadTask());
    EXPECT_TRUE(page.paymentMethods()->shebaEnabled);
    EXPECT_FALSE(page.paymentMethods()->zarinpalEnabled);
}

TEST_F(CourseScriptedTest, CallCardOffersTheButtonUntilAScheduledBooking)
{
    // The list is not empty, yet its one booking is cancelled, so the card has to judge by the
    // status and not by whether any booking exists.
    onJson("GET /api/courses/7/call-bookings",
           Json{{"data", Json::array({{{"starts_at", "2025-03-21T05:00:00Z"}, {"status", "cancelled"}}})}});
    CourseCallBookingViewModel card(*container, 7);
    ASSERT_TRUE(test::waitUntil([&] { return !card.loading(); }));
    EXPECT_FALSE(card.booked()) << "a cancelled booking leaves the button";
    EXPECT_TRUE(card.errorText().isEmpty());

    // Nothing free (or nothing readable) means a message and no sheet.
    QSignalSpy snack(&card, &CourseCallBookingViewModel::snackRequested);
    QSignalSpy picker(&card, &CourseCallBookingViewModel::pickerRequested);
    // Two entries arrive but neither is a date. They are dropped, and the card ends up on the same
    // path as for a day with no free slot.
    onJson("GET /api/courses/7/call-slots", Json{{"data", {{"slots", Json::array({"soon", "later"})}}}});
    EXPECT_TRUE(blockingWait(card.loadSlotsTask()).isEmpty());
    ASSERT_EQ(snack.count(), 1);
    EXPECT_EQ(snack.at(0).at(0).toString(), QStringLiteral("برای این روز ساعت آزادی ثبت نشده است."));
    EXPECT_EQ(snack.at(0).at(1).toInt(), 4000);
    EXPECT_EQ(picker.count(), 0);

    // A server error also yields an empty list and one more message. The card must not stay in its
    // loading state afterwards, and the failure must not count as a booking.
    on("GET /api/courses/7/call-slots", ScriptedReply{.status = 500, .body = R"({"message":"خطای سرور"})"});
    EXPECT_TRUE(blockingWait(card.loadSlotsTask()).isEmpty());
    ASSERT_EQ(snack.count(), 2);
    EXPECT_FALSE(card.loading());
    EXPECT_FALSE(card.booked());

    // The two slots have different UTC dates but share one day at UTC+03:30: 20:30Z on 20 March is
    // 00:00 on 21 March, and 05:00Z on 21 March is 08:30. Hence one day with a count of 2;
    // grouping by UTC date would give two days.
    onJson("GET /api/courses/7/call-slots",
           Json{{"data", {{"slots", Json::array({"2025-03-20T20:30:00Z", "2025-03-21T05:00:00Z"})}}}});
    const QVariantList days = blockingWait(card.loadSlotsTask());
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0].toMap().value(QStringLiteral("count")).toInt(), 2);

    onJson("POST /api/courses/7/call-bookings",
           Json{{"data", {{"starts_at", "2025-03-20T20:30:00Z"}, {"status", "scheduled"}}}});
    // The earlier answer still lists the cancelled booking. Replacing it makes the POST answer and
    // any later read of the list agree that the call is scheduled.
    onJson("GET /api/courses/7/call-bookings",
           Json{{"data", Json::array({{{"starts_at", "2025-03-20T20:30:00Z"}, {"status", "scheduled"}}})}});
    EXPECT_TRUE(blockingWait(card.bookTask(QStringLiteral("2025-03-20T20:30:00Z"))));
    // The slot goes back to the server exactly as it was received, in UTC, and as the only field.
    // dump() writes compact JSON, so the whole body can be compared as text.
    EXPECT_EQ(sentJson("POST /api/courses/7/call-bookings").dump(), R"({"starts_at":"2025-03-20T20:30:00Z"})");
    EXPECT_TRUE(card.booked());
    EXPECT_EQ(snack.last().at(0).toString(), QStringLiteral("زمان تماس ثبت شد."));
}

TEST_F(CourseScriptedTest, ALoadFailureReplacesTheButton)
{
    on("GET /api/courses/7/call-bookings", ScriptedReply{.status = 500, .body = R"({"message":"خطا"})"});
    CourseCallBookingViewModel card(*container, 7);
    // Loading has to end on failure too, otherwise this wait would run out. The error text is then
    // what tells a failed load from a course without bookings.
    ASSERT_TRUE(test::waitUntil([&] { return !card.loading(); }));
    EXPECT_FALSE(card.errorText().isEmpty());
}

TEST_F(CourseScriptedTest, DownloadedNamesStayInsideTheDownloadsFolder)
{
    // The first title tries to climb out of the folder with ../ steps, and the second document is
    // protected, which is the view-only case further down.
    onJson("GET /api/courses/7/pdfs",
           Json{{"data",
                 Json::array({{{"id", 1}, {"title", "../../.config/autostart/evil"}, {"is_protected", false}},
                              {{"id", 2}, {"title", "فقط دیدنی"}, {"is_protected", true}}})}});
    // A relative address is completed with the API base URL; the link carries no signing.
    onJson("POST /api/courses/7/pdfs/1/download-token", Json{{"data", {{"url", "/files/pdf/t1"}}}});
    on("GET /files/pdf/t1", ScriptedReply{200, "%PDF-1.4 bytes", "application/pdf"});

    CoursePdfSectionViewModel section(*container, 7, true);
    ASSERT_TRUE(test::waitUntil([&] { return !section.loading(); }));
    ASSERT_EQ(section.documentList().size(), 2);
    QSignalSpy snack(&section, &CoursePdfSectionViewModel::snackRequested);

    const std::optional<QString> saved = blockingWait(section.downloadTask(1));
    ASSERT_TRUE(saved);
    const QString folder = CoursePdfSectionViewModel::downloadFolder();
    // What remains is a single file name: the leading "../../." has shrunk to one underscore, the
    // two later slashes have become underscores, and .pdf is appended.
    EXPECT_EQ(*saved, QDir(folder).filePath(QStringLiteral("_config_autostart_evil.pdf")));
    QFile file(*saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.4 bytes"));
    EXPECT_FALSE(QFile::exists(QDir(test::homeDir()).filePath(QStringLiteral(".config/autostart/evil.pdf"))));
    ASSERT_EQ(snack.count(), 1);
    EXPECT_EQ(snack.at(0).at(0).toString(), QStringLiteral("دانلود شد: ") + *saved);
    // value(0) would give an empty request if none had been recorded. The file content compared
    // above already shows that the download took place, so the missing headers are those of a real
    // request.
    const RecordedRequest fetch = sent("GET /files/pdf/t1").value(0);
    EXPECT_FALSE(fetch.headers.contains("authorization"));
    EXPECT_FALSE(fetch.headers.contains("x-tarnik-sign"));

    // View-only documents are never asked for a download address.
    EXPECT_FALSE(blockingWait(section.downloadTask(2)));
    EXPECT_TRUE(sent("POST /api/courses/7/pdfs/2/download-token").isEmpty());

    // A failed download writes nothing and says why.
    onJson("POST /api/courses/7/pdfs/1/download-token", Json{{"data", {{"url", "/files/pdf/gone"}}}});
    // Without removing the first download, the check that nothing was written would find that
    // older file.
    QFile::remove(*saved);
    EXPECT_FALSE(blockingWait(section.downloadTask(1)));
    EXPECT_FALSE(QFile::exists(*saved));
    EXPECT_EQ(snack.last().at(0).toString(), QStringLiteral("مورد درخواستی یافت نشد یا دیگر در دسترس نیست."));

    EXPECT_EQ(CoursePdfSectionViewModel::resolveDownloadUrl(QStringLiteral("https://cdn.example/x.pdf"),
                                                            QUrl(QStringLiteral("https://api.example/")))
                  .toString(),
              QStringLiteral("https://cdn.example/x.pdf"));
    // A relative address without a leading slash is completed as well, while the absolute one
    // above keeps its own host and ignores the base.
    EXPECT_EQ(CoursePdfSectionViewModel::resolveDownloadUrl(QStringLiteral("files/x"),
                                                            QUrl(QStringLiteral("https://api.example/")))
                  .toString(),
              QStringLiteral("https://api.example/files/x"));
}

TEST_F(CourseScriptedTest, OpenLessonDescriptionsStayOpenAcrossReloadsWhileTheLessonIsListed)
{
    // Fills the owned course with one chapter holding the given lessons. Everything but the ids is
    // the same, so successive answers differ only in which lessons are listed.
    const auto answerWith = [](std::initializer_list<qint64> lessonIds) {
        Json lessons = Json::array();
        for (const qint64 id : lessonIds) {
            lessons.push_back(Json{{"id", id}, {"title", "جلسه"}, {"description", "توضیح"}, {"has_video", true}});
        }
        Json answer = courseAnswer(true);
        answer["data"]["fasls"] = Json::array({Json{{"id", 5}, {"title", "فصل"}, {"lessons", lessons}}});
        return answer;
    };
    // Reads the open state from the rows that the page hands out, not from the stored set. The ids
    // come in outline order, so they can be compared with a plain list.
    const auto openRows = [](const CourseDetailViewModel &page) {
        QList<qint64> open;
        for (const QVariant &fasl : page.fasls()) {
            for (const QVariant &row : fasl.toMap().value(QStringLiteral("lessons")).toList()) {
                if (row.toMap().value(QStringLiteral("descriptionOpen")).toBool()) {
                    open.append(row.toMap().value(QStringLiteral("id")).toLongLong());
                }
            }
        }
        return open;
    };

    onJson("GET /api/catalog/7", answerWith({70, 71, 72}));
    CourseDetailViewModel page(*container, *resources, *router, 7);
    ASSERT_TRUE(test::waitUntil([&] { return page.paymentMethods().has_value(); }));
    EXPECT_TRUE(openRows(page).isEmpty()) << "every accordion starts closed";
    page.setDescriptionOpen(70, true);
    page.setDescriptionOpen(71, true);
    page.setDescriptionOpen(72, true);
    // Lesson 72 is opened and closed again, and 999 is not in the outline. Neither may show up as
    // open after the reload.
    page.setDescriptionOpen(72, false);
    page.setDescriptionOpen(999, true);

    // Back from the player: the outline is rebuilt from the new course with the same ones open.
    QSignalSpy rebuilt(&page, &CourseDetailViewModel::courseChanged);
    blockingWait(page.reloadTask());
    ASSERT_GE(rebuilt.count(), 1);
    EXPECT_EQ(openRows(page), (QList<qint64>{70, 71}));

    // A lesson the server stops listing drops its state; back again, it starts closed.
    onJson("GET /api/catalog/7", answerWith({70, 72}));
    blockingWait(page.reloadTask());
    EXPECT_EQ(openRows(page), QList<qint64>{70});
    onJson("GET /api/catalog/7", answerWith({70, 71, 72}));
    blockingWait(page.reloadTask());
    // Lesson 71 was open before it disappeared. It returns closed because its state was dropped
    // during the reload that did not list it, not merely hidden.
    EXPECT_EQ(openRows(page), QList<qint64>{70});
    // The rows cannot reveal a leftover id whose lesson is not listed, such as 999, so the stored
    // set is checked directly as well.
    EXPECT_EQ(page.openDescriptions(), QSet<qint64>{70});
}
