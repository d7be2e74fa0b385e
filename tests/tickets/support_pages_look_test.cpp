// The support pages in a real right-to-left window: what they show, the keyboard (Ctrl+Enter
// sends, Enter makes a new line), the names and states a screen reader reads, and PNGs to look
// at (LMS_SCREENSHOT_DIR).
#include "CourseTestSupport.h"
#include "LibraryTestSupport.h"
#include "LocationLog.h"
#include "PageWindowTest.h"
#include "TicketsTestSupport.h"
#include "resources/PageResources.h"
#include "support/NewTicketViewModel.h"
#include "support/SupportPageViewModel.h"
#include "support/TicketConversationViewModel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QSignalSpy>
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
    required property string page
    property var ticketId: 0
    visible: true
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    font: LmsTheme.bodyMedium

    Loader {
        anchors.fill: parent
        anchors.margins: 24
        sourceComponent: window.page === "box" ? box : window.page === "new" ? form : conversation
    }
    Component {
        id: box
        SupportPage { model: window.services.newSupportPageViewModel(this) }
    }
    Component {
        id: form
        NewTicketPage { model: window.services.newNewTicketViewModel(this) }
    }
    Component {
        id: conversation
        TicketDetailPage {
            model: window.services.newTicketConversationViewModel(this, window.ticketId)
            recorder: window.services.newVoiceRecorder(this)
        }
    }
}
)";

class SupportPagesLook : public test::PageWindowTest {
protected:
    bool show(const char *page, qint64 ticketId = 0, int height = 900)
    {
        if (showQml(kWindow,
                    {{QStringLiteral("page"), QString::fromLatin1(page)}, {QStringLiteral("ticketId"), ticketId}}, 1000,
                    height)
            == nullptr) {
            return false;
        }
        return QTest::qWaitForWindowExposed(window.get());
    }
    // Types Persian text into the focused field, one character at a time as a keyboard would.
    void typeText(const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(window.get(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(window.get(), &release);
        }
    }
    static bool checked(QQuickItem *item)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        return iface && iface->state().checked;
    }
    static void press(QQuickItem *item)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        ASSERT_NE(iface, nullptr);
        ASSERT_NE(iface->actionInterface(), nullptr);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
};

const QString kSeededAnswered = QStringLiteral("مشکل در اجرای برنامهٔ جلسه سوم");

} // namespace

TEST_F(SupportPagesLook, TheBoxWithItsContactCardFiltersAndTickets)
{
    QAccessible::setActive(true);
    ASSERT_TRUE(show("box"));
    auto *box = pageModel<SupportPageViewModel>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !box->loading() && !box->contactLoading(); }));
    EXPECT_TRUE(box->active());
    QTest::qWait(100);
    QStringList shown = texts();
    for (const QString &text :
         {QStringLiteral("تماس با ما"), QStringLiteral("پشتیبانی هر روز از ساعت ۹ تا ۱۸ پاسخگوی شماست."),
          QStringLiteral("صندوق تیکت‌ها"), QStringLiteral("تیکت جدید"), QStringLiteral("فعال"),
          QStringLiteral("بسته‌شده"), QStringLiteral("بایگانی"), QStringLiteral("همه"), kSeededAnswered}) {
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    }
    EXPECT_EQ(itemsNamed(QStringLiteral("unreadDot")).size(), 1);
    QStringList contactNames;
    for (QQuickItem *button : itemsNamed(QStringLiteral("contactButton"))) {
        contactNames << accessibleName(button);
    }
    EXPECT_EQ(contactNames,
              (QStringList{QStringLiteral("تلگرام (tarnik_support)"), QStringLiteral("واتساپ (+989120000001)"),
                           QStringLiteral("تلفن: 021-91000000")}));

    const QList<QQuickItem *> filters = itemsNamed(QStringLiteral("ticketFilter"));
    ASSERT_EQ(filters.size(), 4);
    EXPECT_TRUE(checked(filters[0]));
    EXPECT_FALSE(checked(filters[1]));
    const QList<QQuickItem *> cards = itemsNamed(QStringLiteral("ticketCard"));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_TRUE(accessibleName(cards[0]).startsWith(QStringLiteral("تیکت ") + kSeededAnswered))
        << accessibleName(cards[0]).toStdString();
    save(QStringLiteral("support-box"));

    // A screen reader's press on "closed" selects it and the closed ticket shows.
    press(filters[1]);
    ASSERT_TRUE(test::waitUntil([&] { return box->selectedFilter() == QLatin1String("closed") && !box->loading(); }));
    QTest::qWait(100);
    EXPECT_TRUE(checked(filters[1]));
    EXPECT_FALSE(checked(filters[0]));
    shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("درخواست فاکتور رسمی")));
    EXPECT_FALSE(shown.contains(kSeededAnswered));
    save(QStringLiteral("support-box-closed"));

    // The new-ticket button and a card ask for their pages.
    test::LocationLog navigate(*router);
    press(itemsNamed(QStringLiteral("newTicketButton")).value(0));
    press(itemsNamed(QStringLiteral("ticketCard")).value(0));
    ASSERT_EQ(navigate.size(), 2);
    EXPECT_EQ(navigate.at(0), QStringLiteral("/support/new"));
    EXPECT_TRUE(navigate.at(1).startsWith(QStringLiteral("/support/")));

    // The contact buttons open the server's links in the browser.
    QList<QUrl> opened;
    services->pageResources().setWebOpener(std::make_unique<test::RecordingBrowser>(&opened));
    for (QQuickItem *button : itemsNamed(QStringLiteral("contactButton"))) {
        press(button);
    }
    EXPECT_EQ(
        opened,
        (QList<QUrl>{QUrl(QStringLiteral("https://t.me/tarnik_support")),
                     QUrl(QStringLiteral("https://wa.me/989120000001")), QUrl(QStringLiteral("tel:021-91000000"))}));
    QAccessible::setActive(false);
}

// The box refreshes itself while it is open: the card the keyboard is on keeps the focus, so a
// student reading the list is not thrown back to the top of the page.
TEST_F(SupportPagesLook, ARefreshKeepsTheKeyboardOnItsCard)
{
    ASSERT_TRUE(show("box"));
    auto *box = pageModel<SupportPageViewModel>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !box->loading() && box->tickets()->rowCount() > 0; }));
    QTest::qWait(100);
    QQuickItem *card = itemsNamed(QStringLiteral("ticketCard")).value(0);
    ASSERT_NE(card, nullptr);
    card->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(card->hasActiveFocus());

    QSignalSpy refreshed(box->tickets(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(box->tickets(), &QAbstractItemModel::modelReset);
    box->reload();
    ASSERT_TRUE(test::waitUntil([&] { return refreshed.size() + reset.size() > 0; }));
    QTest::qWait(100);
    const QList<QQuickItem *> cards = itemsNamed(QStringLiteral("ticketCard"));
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_TRUE(cards.value(0)->hasActiveFocus()) << "the refresh took the focus from the card";
}

TEST_F(SupportPagesLook, AnEmptyBox)
{
    ASSERT_TRUE(
        test::signUpNewStudent(*container, QStringLiteral("09357770001"), nationalIdFor(QStringLiteral("456789123"))));
    ASSERT_TRUE(show("box"));
    auto *box = pageModel<SupportPageViewModel>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !box->loading() && !box->contactLoading(); }));
    QTest::qWait(100);
    EXPECT_TRUE(box->empty());
    EXPECT_TRUE(texts().contains(QStringLiteral("هنوز تیکتی ندارید.")));
    EXPECT_TRUE(itemsNamed(QStringLiteral("ticketCard")).isEmpty());
    save(QStringLiteral("support-empty"));
}

TEST_F(SupportPagesLook, TheNewTicketFormFromTheKeyboard)
{
    QAccessible::setActive(true);
    ASSERT_TRUE(show("new"));
    auto *form = pageModel<NewTicketViewModel>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return form->coursesAvailable(); }));
    QTest::qWait(100);
    const QStringList shown = texts();
    for (const QString &text : {QStringLiteral("صندوق تیکت‌ها"), QStringLiteral("تیکت جدید"),
                                QStringLiteral("موضوع"), QStringLiteral("ارسال تیکت")}) {
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    }
    QQuickItem *chooser = itemNamed(window->contentItem(), QStringLiteral("courseChooser"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->property("displayText").toString(), QStringLiteral("عمومی"));
    EXPECT_EQ(accessibleName(chooser), QStringLiteral("دوره: عمومی"));
    QQuickItem *subject = itemNamed(window->contentItem(), QStringLiteral("subjectField"));
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(accessibleName(subject), QStringLiteral("موضوع"));
    window->requestActivate();
    subject->forceActiveFocus();
    typeText(QStringLiteral("گواهی پایان دوره"));
    EXPECT_EQ(form->subject(), QStringLiteral("گواهی پایان دوره"));
    // Tab moves on to the message, where Enter makes a new line.
    QTest::keyClick(window.get(), Qt::Key_Tab);
    typeText(QStringLiteral("سلام"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    typeText(QStringLiteral("گواهی کی صادر می‌شود؟"));
    EXPECT_EQ(form->message(), QStringLiteral("سلام\nگواهی کی صادر می‌شود؟"));
    save(QStringLiteral("support-new-ticket"));

    test::LocationLog navigate(*router);
    press(itemNamed(window->contentItem(), QStringLiteral("sendTicketButton")));
    ASSERT_TRUE(test::waitUntil([&] { return !navigate.isEmpty() || !form->errorText().isEmpty(); }));
    ASSERT_EQ(navigate.size(), 1) << form->errorText().toStdString();
    QAccessible::setActive(false);
}

TEST_F(SupportPagesLook, AConversationSendsWithCtrlEnterAndKeepsTheNewestInView)
{
    QAccessible::setActive(true);
    // Enough replies to fill the page, so keeping the newest in view is something to check.
    qint64 id = 0;
    {
        auto tickets = blockingWait(container->repository().studentTickets());
        for (const SupportTicket &t : tickets) {
            if (t.subject == kSeededAnswered) {
                id = t.id;
            }
        }
    }
    ASSERT_GT(id, 0);
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(test::addStaffReply(server->dataDir(), id,
                                        QStringLiteral("پاسخ شمارهٔ %1 پشتیبانی: لطفاً فایل تمرین را دوباره "
                                                       "بارگذاری کنید و نتیجه را بگویید.")
                                            .arg(i)));
    }
    ASSERT_TRUE(show("ticket", id, 800));
    auto *ticket = pageModel<TicketConversationViewModel>();
    ASSERT_NE(ticket, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return ticket->loaded(); })) << ticket->errorText().toStdString();
    ASSERT_EQ(ticket->messages()->rowCount(), 7);
    QQuickItem *list = itemNamed(window->contentItem(), QStringLiteral("conversation"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return list->property("atYEnd").toBool(); }));
    QTest::qWait(100);
    QStringList shown = texts();
    for (const QString &text :
         {kSeededAnswered, QStringLiteral("پاسخ‌داده‌شده"), QStringLiteral("بستن تیکت"),
          QStringLiteral("بایگانی تیکت"), QStringLiteral("ارسال پاسخ"), QStringLiteral("پشتیبانی"),
          QStringLiteral("صندوق تیکت‌ها")}) {
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    }
    EXPECT_FALSE(shown.contains(QStringLiteral("باز کردن دوباره")));
    // The staff clip has its player bar, and the composer its record button.
    EXPECT_EQ(itemsNamed(QStringLiteral("voicePlayerBar")).size(), 1);
    const QList<QQuickItem *> recorders = itemsNamed(QStringLiteral("voiceRecordButton"));
    ASSERT_EQ(recorders.size(), 1);
    EXPECT_EQ(accessibleName(recorders.first()), QStringLiteral("ضبط پیام صوتی"));
    save(QStringLiteral("support-conversation"));

    // Enter makes a new line and sends nothing; Ctrl+Enter sends.
    QQuickItem *composer = itemNamed(window->contentItem(), QStringLiteral("composerField"));
    ASSERT_NE(composer, nullptr);
    QQuickItem *area = composer->property("textArea").value<QQuickItem *>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(accessibleName(area), QStringLiteral("متن پاسخ به تیکت ") + kSeededAnswered);
    window->requestActivate();
    area->forceActiveFocus();
    typeText(QStringLiteral("درست شد"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    typeText(QStringLiteral("ممنون"));
    QTest::qWait(200);
    EXPECT_EQ(ticket->composerText(), QStringLiteral("درست شد\nممنون"));
    EXPECT_EQ(ticket->messages()->rowCount(), 7);
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return ticket->messages()->rowCount() == 8 && !ticket->busy(); }));
    EXPECT_EQ(ticket->messages()->messages().last().body, QStringLiteral("درست شد\nممنون"));
    EXPECT_TRUE(ticket->composerText().isEmpty());
    EXPECT_TRUE(area->property("text").toString().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return list->property("atYEnd").toBool(); }));
    save(QStringLiteral("support-conversation-sent"));

    // Closing hides the composer and offers reopening.
    press(itemNamed(window->contentItem(), QStringLiteral("closeTicketButton")));
    ASSERT_TRUE(test::waitUntil([&] { return ticket->status() == QLatin1String("closed") && !ticket->busy(); }));
    QTest::qWait(100);
    shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("باز کردن دوباره")));
    EXPECT_FALSE(shown.contains(QStringLiteral("ارسال پاسخ")));
    EXPECT_EQ(itemNamed(window->contentItem(), QStringLiteral("composerField"))->isVisible(), false);
    save(QStringLiteral("support-conversation-closed"));
    QAccessible::setActive(false);
}
