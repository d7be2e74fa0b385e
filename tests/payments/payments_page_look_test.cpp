// The payments page in a right-to-left window against the real embedded server: a purchase in
// instalments with a transfer under review, a card with an overdue instalment, the empty page;
// and its controls as a screen reader meets them. Writes PNGs for a person to look at when
// LMS_SCREENSHOT_DIR is set.
#include "CourseTestSupport.h"
#include "GatewayBrowser.h"
#include "PageWindowTest.h"
#include "application/AppServices.h"
#include "async/BlockingWait.h"
#include "navigation/AppRouter.h"
#include "payments/PaymentsViewModel.h"
#include "repository/LmsRepository.h"
#include "resources/PageResources.h"
#include "session/SessionNotifier.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace lms;

namespace {

// One window serves two kinds of test: with cards left null the Loader builds the real page, whose
// model comes from the services, and with a list set it builds bare billing cards from it. The
// required services property must be given when the window is created. Mirroring is inherited, so
// items inside the Loader turn right-to-left too.
const char *const kWindow = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tarnik.App
import Tarnik.Ui

ApplicationWindow {
    id: window
    required property AppServices services
    // Cards from records built by the test, shown the way the page shows them.
    property PurchaseListModel cards: null
    visible: true
    width: 760
    height: 900
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    font: LmsTheme.bodyMedium

    Loader {
        anchors.fill: parent
        anchors.margins: 16
        sourceComponent: window.cards ? cardList : payments
    }
    Component {
        id: payments
        PaymentsPage { model: window.services.newPaymentsViewModel(this) }
    }
    Component {
        id: cardList
        ListView {
            model: window.cards
            spacing: 12
            delegate: PurchaseBillingCard { width: ListView.view.width; transferEnabled: true }
        }
    }
}
)";

// Runs the page against the embedded server and replaces the system browser with a test one. The
// long review delay keeps a reported transfer under review while the pictures are taken.
class PaymentsLookTest : public test::PageWindowTest {
protected:
    QStringList serverArguments() const override { return {QStringLiteral("--review-delay"), QStringLiteral("3600")}; }
    // Each test signs in its own student.
    bool signsInTheDemoStudent() const override { return false; }
    void SetUp() override
    {
        PageWindowTest::SetUp();
        auto opener = std::make_unique<test::GatewayBrowser>(server->caFile());
        // The raw pointer has to be taken before the move, which leaves opener empty. From then on
        // the page resources own the browser, and the tests only borrow it.
        browser = opener.get();
        services->pageResources().setWebOpener(std::move(opener));
    }

    // Without an argument the window shows the real page; with one, only the given cards, and then
    // page() has no payments page to find a model for. The 760 repeats the width in the QML.
    QQuickWindow *show(PurchaseListModel *cards = nullptr)
    {
        return showQml(kWindow, {{QStringLiteral("cards"), QVariant::fromValue(cards)}}, 760);
    }

    PaymentsViewModel *page() { return pageModel<PaymentsViewModel>(); }

    // Every control a screen reader can press, with its name.
    static void pressables(QAccessibleInterface *node, QList<QAccessibleInterface *> &out)
    {
        // Leaving at an invisible node skips its whole subtree, so buttons inside a hidden parent
        // are not collected either.
        if (node == nullptr || node->state().invisible) {
            return;
        }
        if (node->role() == QAccessible::Button) {
            out << node;
        }
        // Depth first, so the list follows the order of the accessibility tree; the search for the
        // first gateway button depends on that.
        for (int i = 0; i < node->childCount(); ++i) {
            pressables(node->child(i), out);
        }
    }

    test::GatewayBrowser *browser = nullptr;
};

} // namespace

TEST_F(PaymentsLookTest, InstalmentsUnderReviewAndTheirControls)
{
    signIn();
    // Course 3 in three instalments, the first paid on the gateway, the second reported as a transfer.
    LmsRepository &repository = container->repository();
    const PurchaseStart start = blockingWait(repository.startPayment(3, 3, QString()));
    ASSERT_TRUE(browser->openUrl(QUrl(start.paymentUrl)));
    ASSERT_TRUE(test::waitUntil([&] { return browser->settled() == 1; })) << browser->error().toStdString();
    // Finds the new purchase by id among all of the student's and reports its second instalment.
    // This comes after the first has settled and before the window opens, so the page's first load
    // already holds the review.
    for (const PurchaseRecord &p : blockingWait(repository.myPurchases())) {
        if (p.id == start.purchaseId) {
            blockingWait(repository.submitShebaInstallmentInfo(p.installments[1].id, QStringLiteral("پیگیری 55120")));
        }
    }

    QQuickWindow *shown = show();
    ASSERT_NE(shown, nullptr);
    PaymentsViewModel *model = page();
    ASSERT_NE(model, nullptr);
    // The list and the payment methods are separate conditions; waiting for both keeps the
    // pictures and the button search off a half-loaded page.
    ASSERT_TRUE(test::waitUntil([&] { return model->hasList() && model->paymentMethods().has_value(); }));
    QTest::qWait(100);
    save(QStringLiteral("payments-instalments"));

    // Scrolled to the purchase under review.
    QQuickItem *list = itemNamed(shown->contentItem(), QStringLiteral("paymentsList"));
    ASSERT_NE(list, nullptr);
    // Called by name because the C++ class behind ListView is private to Qt Quick.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTest::qWait(100);
    save(QStringLiteral("payments-under-review"));

    // Collected after the scroll: a ListView creates delegates only around its visible part, so
    // these are the buttons near the end of the list, not of every purchase.
    QList<QAccessibleInterface *> buttons;
    pressables(QAccessible::queryAccessibleInterface(shown), buttons);
    QStringList names;
    QAccessibleInterface *payCourseTwo = nullptr;
    for (QAccessibleInterface *button : std::as_const(buttons)) {
        const QString name = button->text(QAccessible::Name);
        EXPECT_FALSE(name.trimmed().isEmpty());
        names << name;
        if (name.contains(QStringLiteral("با درگاه")) && payCourseTwo == nullptr) {
            payCourseTwo = button;
        }
        EXPECT_TRUE(button->state().focusable) << name.toStdString();
    }
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << names.join(u'\n').toStdString();
    // The refresh action, and pay by gateway, pay by transfer and the extension of course 2's second instalment.
    EXPECT_GE(names.size(), 4) << names.join(u'\n').toStdString();

    // The transfer dialog, dismissed with its cancel button: nothing is reported.
    QAccessibleInterface *transfer = nullptr;
    // There is no break, so the last transfer button wins, whereas the gateway search above keeps
    // the first.
    for (QAccessibleInterface *button : std::as_const(buttons)) {
        if (button->text(QAccessible::Name).contains(QStringLiteral("با شبا"))) {
            transfer = button;
        }
    }
    ASSERT_NE(transfer, nullptr);
    transfer->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(300);
    save(QStringLiteral("payments-transfer-dialog"));
    // Walked a second time because the dialog's buttons were not on show when the first list was
    // made.
    QList<QAccessibleInterface *> dialogButtons;
    pressables(QAccessible::queryAccessibleInterface(shown), dialogButtons);
    QAccessibleInterface *cancel = nullptr;
    for (QAccessibleInterface *button : std::as_const(dialogButtons)) {
        if (button->text(QAccessible::Name).startsWith(QStringLiteral("انصراف"))) {
            cancel = button;
        }
    }
    ASSERT_NE(cancel, nullptr) << "the dialog's buttons are named";
    cancel->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(300);
    // Busy id 0 means that no instalment has an action running; with no error either, the
    // cancelled dialog left no trace on the page.
    EXPECT_EQ(model->busyInstallmentId(), 0);
    EXPECT_EQ(model->actionError(), QString());

    // A screen reader's press starts the payment, once.
    ASSERT_NE(payCourseTwo, nullptr);
    QAccessibleActionInterface *actions = payCourseTwo->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Leave keeps the gateway page unanswered, so the waiting state lasts long enough to be
    // checked and photographed.
    browser->setChoice(test::GatewayBrowser::Choice::Leave);
    actions->doAction(QAccessibleActionInterface::pressAction());
    actions->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(test::waitUntil([&] { return model->waitingForGateway(); }));
    // One page was opened for the first instalment at the start and one by these presses; a second
    // payment from the double press would make it 3.
    EXPECT_EQ(browser->opened().size(), 2);
    EXPECT_NE(model->busyInstallmentId(), 0);
    // Scrolls only after the last use of the button, since a delegate that leaves the view can be
    // destroyed together with its accessible interface.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QTest::qWait(100);
    save(QStringLiteral("payments-waiting-for-gateway"));
    EXPECT_TRUE(model->waitingForGateway());
}

TEST_F(PaymentsLookTest, CardWithAnOverdueInstalment)
{
    signIn();
    // Gives a time relative to today, so the second instalment, due at -4 days, is past due
    // whenever the test runs. The offset is 12600 s = 3.5 h, the +03:30 of Tehran.
    const auto moment = [](qint64 days) {
        return QDateTime::currentDateTime().addDays(days).toOffsetFromUtc(12600).toString(Qt::ISODate).toStdString();
    };
    // The three rows show one state each: paid with a reference, late after an extension already
    // used, and not yet due but extendable. Their amounts add up to the total, 3 x 1,200,000 =
    // 3,600,000.
    const Json json{
        {"id", 9},
        {"course_title", "طراحی رابط کاربری با فیگما"},
        {"status", "partial"},
        {"amount_toman", 3600000},
        {"plan_months", 3},
        {"coupon_code", "TARNIK20"},
        {"paid_at", moment(-40)},
        {"created_at", moment(-40)},
        {"has_overdue", true},
        {"installments",
         Json::array({Json{{"id", 91},
                           {"sequence", 1},
                           {"amount_toman", 1200000},
                           {"status", "paid"},
                           {"due_at", moment(-40)},
                           {"paid_at", moment(-40)},
                           {"ref_id", "REF23757"},
                           {"authority", "A0000000000000000000000000000123456"}},
                      Json{{"id", 92},
                           {"sequence", 2},
                           {"amount_toman", 1200000},
                           {"status", "pending"},
                           {"due_at", moment(-4)},
                           {"extended_at", moment(-6)},
                           {"is_overdue", true},
                           {"can_pay", true}},
                      Json{{"id", 93},
                           {"sequence", 3},
                           {"amount_toman", 1200000},
                           {"status", "pending"},
                           {"due_at", moment(26)},
                           {"can_extend", true}}})},
    };
    PurchaseListModel cards;
    // The second card has a plan of 2 months and no instalment rows, the combination for which
    // noInstallmentsNote returns its text.
    cards.show({PurchaseRecord::fromJson(json),
                PurchaseRecord::fromJson(Json{{"id", 10},
                                              {"course_title", "مبانی شبکه"},
                                              {"status", "paid"},
                                              {"amount_toman", 900000},
                                              {"plan_months", 2}})});
    QQuickWindow *shown = show(&cards);
    ASSERT_NE(shown, nullptr);
    QTest::qWait(100);
    save(QStringLiteral("payments-overdue-card"));
}

TEST_F(PaymentsLookTest, EmptyForAFreshStudent)
{
    SessionNotifier &session = container->session();
    const QString phone = QStringLiteral("09350000003");
    ASSERT_TRUE(blockingWait(session.sendOtp(phone)).has_value());
    blockingWait(session.verifyOtp(QStringLiteral("12345"), QStringLiteral("مینا رضایی"),
                                   nationalIdFor(QStringLiteral("004215784")), phone));
    // The result of verifyOtp is not looked at, so this is where a failed sign-in stops the test,
    // before a window opens without a student.
    ASSERT_TRUE(session.state().signedIn());
    QQuickWindow *shown = show();
    ASSERT_NE(shown, nullptr);
    PaymentsViewModel *model = page();
    ASSERT_NE(model, nullptr);
    // Waits for the model to report an empty list, so the picture doesn't catch the page while it
    // is loading.
    ASSERT_TRUE(test::waitUntil([&] { return model->empty(); }));
    save(QStringLiteral("payments-empty"));
}
