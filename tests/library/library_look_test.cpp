// The statistics and meetings pages in a real window: what they show with data and empty, the
// names a screen reader reads for the bars and buttons, and PNGs to look at (LMS_SCREENSHOT_DIR).
#include "CourseTestSupport.h"
#include "LibraryTestSupport.h"
#include "PageWindowTest.h"
#include "meetings/MeetingsViewModel.h"
#include "resources/PageResources.h"
#include "stats/StatsViewModel.h"

#include <gtest/gtest.h>

#include <QAccessible>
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
    visible: true
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    font: LmsTheme.bodyMedium

    Loader {
        anchors.fill: parent
        anchors.margins: 16
        sourceComponent: window.page === "stats" ? stats : meetings
    }
    Component {
        id: stats
        StatsPage { model: window.services.newStatsViewModel(this) }
    }
    Component {
        id: meetings
        MeetingsPage { model: window.services.newMeetingsViewModel(this) }
    }
}
)";

class LibraryLookTest : public test::PageWindowTest {
protected:
    template <typename Model> Model *show(const char *page, int width = 1100)
    {
        if (showQml(kWindow, {{QStringLiteral("page"), QString::fromLatin1(page)}}, width, 1000) == nullptr) {
            return nullptr;
        }
        auto *model = pageModel<Model>();
        if (model == nullptr || !test::waitUntil([&] { return !model->loading(); })) {
            return nullptr;
        }
        QTest::qWait(200);
        return model;
    }
    QStringList texts() { return visibleTexts(window->contentItem()); }

    // The accessible names of the items named `objectName`, in item order.
    QStringList accessibleNames(const QString &objectName)
    {
        QStringList names;
        for (QQuickItem *item : itemsNamed(objectName)) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
            names << (iface ? iface->text(QAccessible::Name) : QString());
        }
        return names;
    }
    QList<QQuickItem *> itemsNamed(const QString &objectName)
    {
        QList<QQuickItem *> items;
        collect(window->contentItem(), objectName, items);
        return items;
    }

private:
    static void collect(QQuickItem *item, const QString &objectName, QList<QQuickItem *> &items)
    {
        if (!item->isVisible()) {
            return;
        }
        if (item->objectName() == objectName) {
            items << item;
        }
        for (QQuickItem *child : item->childItems()) {
            collect(child, objectName, items);
        }
    }
};

} // namespace

TEST_F(LibraryLookTest, StatisticsWithTheSeededFigures)
{
    QAccessible::setActive(true);
    StatsViewModel *stats = show<StatsViewModel>("stats");
    ASSERT_NE(stats, nullptr);
    ASSERT_TRUE(stats->hasStats()) << stats->errorText().toStdString();
    const QStringList shown = texts();
    for (const QString &text : {QStringLiteral("زمان یادگیری شما"), QStringLiteral("جلسات تمام‌شده"),
                                QStringLiteral("دوره‌های فعال"), QStringLiteral("روزهای پیاپی"),
                                QStringLiteral("روند 30 روز اخیر"), QStringLiteral("پیشرفت در هر دوره")}) {
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    }
    EXPECT_FALSE(shown.contains(StatsViewModel::emptyCoursesMessage()));
    const QStringList bars = accessibleNames(QStringLiteral("dayBar"));
    ASSERT_EQ(bars.size(), 30);
    QStringList expected;
    for (const QVariant &day : stats->days()) {
        expected << day.value<StatsDayBar>().accessibleName;
    }
    EXPECT_EQ(bars, expected) << "every bar reads its Jalali day and its duration";
    EXPECT_TRUE(bars.first().startsWith(QStringLiteral("روز 14")));
    save(QStringLiteral("stats-data"));
    QAccessible::setActive(false);
}

TEST_F(LibraryLookTest, StatisticsOfANewStudent)
{
    ASSERT_TRUE(
        test::signUpNewStudent(*container, QStringLiteral("09359876543"), nationalIdFor(QStringLiteral("234567891"))));
    StatsViewModel *stats = show<StatsViewModel>("stats");
    ASSERT_NE(stats, nullptr);
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("هنوز جلسه‌ای پخش نکرده‌اید.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("0 ثانیه")));
    save(QStringLiteral("stats-empty"));
}

TEST_F(LibraryLookTest, MeetingsWithTheSeededCardsAndARefusedJoin)
{
    QAccessible::setActive(true);
    ASSERT_TRUE(test::addMeeting(server->dataDir(), QStringLiteral("جلسهٔ برنامهٔ دیگر"),
                                 QStringLiteral("zoommtg://zoom.us/join?confno=1")));
    QList<QUrl> opened;
    services->pageResources().setWebOpener(std::make_unique<test::RecordingBrowser>(&opened));
    MeetingsViewModel *meetings = show<MeetingsViewModel>("meetings", 900);
    ASSERT_NE(meetings, nullptr);
    QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("رفع اشکال پایتون")));
    EXPECT_TRUE(shown.contains(QStringLiteral("جلسهٔ آنلاین رفع اشکال با استاد دوره.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("ورود به جلسه")));
    const QStringList buttons = accessibleNames(QStringLiteral("joinButton"));
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_TRUE(buttons.first().startsWith(QStringLiteral("ورود به جلسهٔ رفع اشکال پایتون، 14")))
        << buttons.first().toStdString();

    // From the keyboard: Tab to the last card's button and press Enter; it is refused in place.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->requestActivate();
    QQuickItem *focused = nullptr;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(window.get(), Qt::Key_Tab);
        focused = window->activeFocusItem();
        if (focused != nullptr && focused->property("text").toString() == QStringLiteral("ورود به جلسه")
            && QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name) == buttons.last()) {
            break;
        }
    }
    ASSERT_NE(focused, nullptr);
    ASSERT_EQ(QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name), buttons.last());
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(texts().contains(QStringLiteral(
        "نشانی‌ای که سرور فرستاد امن نیست و باز نشد. با پشتیبانی تماس بگیرید.")));
    save(QStringLiteral("meetings-data"));

    // A screen reader's press on the first card's button hands its https address to the browser.
    const QList<QQuickItem *> joinItems = itemsNamed(QStringLiteral("joinButton"));
    ASSERT_FALSE(joinItems.isEmpty());
    QAccessibleInterface *first = nullptr;
    for (QQuickItem *item : joinItems) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        if (iface && iface->text(QAccessible::Name) == buttons.first()) {
            first = iface;
        }
    }
    ASSERT_NE(first, nullptr);
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("https"));
    QAccessible::setActive(false);
}

TEST_F(LibraryLookTest, MeetingsOfANewStudent)
{
    ASSERT_TRUE(
        test::signUpNewStudent(*container, QStringLiteral("09351239876"), nationalIdFor(QStringLiteral("345678912"))));
    MeetingsViewModel *meetings = show<MeetingsViewModel>("meetings", 900);
    ASSERT_NE(meetings, nullptr);
    EXPECT_TRUE(
        texts().contains(QStringLiteral("جلسه‌ای برای شما زمان‌بندی نشده است.")));
    save(QStringLiteral("meetings-empty"));
}
