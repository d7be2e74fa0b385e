// The checkout of a course page in a real window: what it shows in each state, the plan tiles
// from the keyboard, and PNGs of every state for a person to look at (LMS_SCREENSHOT_DIR).
#include "CourseTestSupport.h"
#include "GatewayBrowser.h"
#include "PageWindowTest.h"
#include "application/AppServices.h"
#include "async/BlockingWait.h"
#include "checkout/CheckoutModel.h"
#include "course/CourseDetailViewModel.h"
#include "resources/PageResources.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace lms;

namespace {

const char *const kWindow = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tarnik.App
import Tarnik.Ui

ApplicationWindow {
    id: window
    required property AppServices services
    required property int courseId
    visible: true
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    font: LmsTheme.bodyMedium

    CourseDetailPage {
        anchors.fill: parent
        anchors.margins: 16
        services: window.services
        model: window.services.newCourseDetailViewModel(this, window.courseId, null, null)
    }
}
)";

class CheckoutLookTest : public test::PageWindowTest {
protected:
    // The course page of a course not owned, its checkout on screen.
    CourseDetailViewModel *showCourse(qint64 courseId, int width = 900)
    {
        services->pageResources().setWebOpener(std::make_unique<test::GatewayBrowser>(server->caFile()));
        if (showQml(kWindow, {{QStringLiteral("courseId"), courseId}}, width, 1400) == nullptr) {
            return nullptr;
        }
        auto *page = pageModel<CourseDetailViewModel>();
        if (page == nullptr
            || !test::waitUntil([&] { return page->hasCourse() && page->paymentMethods().has_value(); })) {
            return nullptr;
        }
        QTest::qWait(300);
        return page;
    }
};

} // namespace

TEST_F(CheckoutLookTest, PlansCouponAndTheScheduleAsTheStudentSeesThem)
{
    CourseDetailViewModel *page = showCourse(4);
    ASSERT_NE(page, nullptr);
    CheckoutModel &checkout = *page->checkout();
    QStringList shown = texts();
    for (const char *label : {"نحوه پرداخت", "یکجا", "2 قسط", "3 قسط", "4 قسط", "پرداخت یکجا", "3,500,000 ت",
                              "خرید دوره از طریق درگاه", "رزرو و پرداخت با شبا"}) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(label))) << label;
    }
    save(QStringLiteral("checkout-single"));

    checkout.choosePlan(3);
    QTest::qWait(50);
    shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("زمان‌بندی 3 قسط")));
    EXPECT_TRUE(shown.contains(QStringLiteral("ماه 3")));
    EXPECT_TRUE(shown.contains(QStringLiteral("پرداخت قسط اول · 1,166,666 تومان")));
    save(QStringLiteral("checkout-three-instalments"));

    EXPECT_TRUE(shownNotifications(window->contentItem()).isEmpty());
    checkout.setCouponText(QStringLiteral("TARNIK20"));
    blockingWait(checkout.applyCouponTask());
    QTest::qWait(50);
    shown = texts();
    EXPECT_TRUE(shown.contains(checkout.quoteMessage()));
    // The focus stays in the field: the code's effect is read out as it appears.
    EXPECT_EQ(shownNotifications(window->contentItem()), QStringList{checkout.quoteMessage()});
    EXPECT_TRUE(shown.contains(QStringLiteral("پرداخت قسط اول · 933,333 تومان")));
    save(QStringLiteral("checkout-coupon"));
}

TEST_F(CheckoutLookTest, PlanTilesAreChosenFromTheKeyboard)
{
    CourseDetailViewModel *page = showCourse(3);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->requestActivate();
    EXPECT_FALSE(texts().contains(QStringLiteral("4 قسط"))) << "this course does not allow four instalments";
    // Tab through the window until the first tile has the focus, as a keyboard user would.
    QQuickItem *focused = nullptr;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(window.get(), Qt::Key_Tab);
        focused = window->activeFocusItem();
        if (focused != nullptr && focused->property("option").isValid()) {
            break;
        }
    }
    ASSERT_NE(focused, nullptr);
    ASSERT_TRUE(focused->property("option").isValid()) << "a plan tile is reachable with Tab";
    EXPECT_TRUE(focused->property("option").value<PlanOption>().selected) << "Tab lands on the chosen plan";
    // Right to left: the left arrow moves on to the next plan.
    QTest::keyClick(window.get(), Qt::Key_Left);
    EXPECT_EQ(page->checkout()->planMonths(), 2);
    QTest::keyClick(window.get(), Qt::Key_Left);
    EXPECT_EQ(page->checkout()->planMonths(), 3);
    QTest::keyClick(window.get(), Qt::Key_Left);
    EXPECT_EQ(page->checkout()->planMonths(), 3) << "no fourth tile to move to";
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_EQ(page->checkout()->planMonths(), 2);
    // The group is one stop: Tab leaves the tiles for the gateway button.
    QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_NE(window->activeFocusItem(), nullptr);
    EXPECT_FALSE(window->activeFocusItem()->property("option").isValid());
    EXPECT_EQ(window->activeFocusItem()->property("text").toString(), page->checkout()->gatewayLabel());
}

TEST_F(CheckoutLookTest, TheTransferPanelInItsThreeStates)
{
    CourseDetailViewModel *page = showCourse(3);
    ASSERT_NE(page, nullptr);
    CheckoutModel &checkout = *page->checkout();
    checkout.choosePlan(3);
    EXPECT_TRUE(shownNotifications(window->contentItem()).isEmpty());
    checkout.openTransferPanel();
    QTest::qWait(50);
    // The panel opens under the button that keeps the focus: a screen reader is told.
    EXPECT_EQ(shownNotifications(window->contentItem()),
              QStringList{QStringLiteral("اطلاعات واریز از طریق شبا در ادامه آمده است.")});
    QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("پرداخت از طریق شبا")));
    EXPECT_TRUE(shown.contains(QStringLiteral("مبلغ قابل واریز الان (قسط 1 از 3): 300,000 تومان")));
    save(QStringLiteral("checkout-transfer-open"));

    blockingWait(checkout.reserveTransferTask());
    QTest::qWait(50);
    shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("ثبت اطلاعات واریز")));
    save(QStringLiteral("checkout-transfer-reserved"));

    checkout.setTransferDetails(QStringLiteral("پیگیری 778899"));
    blockingWait(checkout.submitTransferDetailsTask());
    QTest::qWait(50);
    shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("رزرو شما در انتظار تأیید مدیر است.")));
    EXPECT_FALSE(shown.contains(QStringLiteral("ثبت اطلاعات واریز")));
    save(QStringLiteral("checkout-transfer-awaiting-review"));
}
