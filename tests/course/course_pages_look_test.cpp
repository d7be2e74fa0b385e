// The catalogue and a course page in a right-to-left window at two widths, with the real
// embedded server's courses. Writes PNGs for a person to look at when LMS_SCREENSHOT_DIR is set.
#include "CourseTestSupport.h"
#include "PageWindowTest.h"
#include "async/BlockingWait.h"
#include "callbooking/CourseCallBookingViewModel.h"
#include "catalog/CatalogViewModel.h"
#include "course/CourseDetailViewModel.h"
#include "pdf/CoursePdfViewerViewModel.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace lms;

namespace {

// A small window that holds one page, chosen by `pageName`; a name other than "catalog" or
// "reader" gives the course page. The Loader builds just the chosen component, so one page and its
// view model exist at a time, and the view model is made by the services with that page's
// component as its owner argument. Mirroring is inherited by the children, so the whole page is
// laid out from right to left. The required properties must all be given at creation, even those
// that the chosen page does not read.
const char *const kWindow = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tarnik.App
import Tarnik.Ui

ApplicationWindow {
    id: window
    required property AppServices services
    required property string pageName
    required property int courseId
    required property pdfViewerInputs readerInputs
    visible: true
    height: 900
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    font: LmsTheme.bodyMedium

    Loader {
        anchors.fill: parent
        anchors.margins: 16
        sourceComponent: window.pageName === "catalog" ? catalog : window.pageName === "reader" ? reader : course
    }
    Component {
        id: catalog
        CatalogPage { model: window.services.newCatalogViewModel(this) }
    }
    Component {
        id: reader
        CoursePdfViewerPage {
            model: window.services.newCoursePdfViewerViewModel(this, window.readerInputs)
        }
    }
    Component {
        id: course
        CourseDetailPage {
            services: window.services
            model: window.services.newCourseDetailViewModel(this, window.courseId, null, null)
        }
    }
}
)";

class CoursePagesLookTest : public test::PageWindowTest {
protected:
    // Gives back null if the window could not be made, which the tests assert on first. `courseId`
    // has two meanings: the course for the course page, and the document number for the reader.
    // The catalogue reads neither, so it can leave the default.
    QQuickWindow *show(const QString &pageName, int width, int courseId = 0)
    {
        // The reader shows the document numbered `courseId` of the first course, view-only.
        const PdfViewerInputs reader{1, courseId, QStringLiteral("جزوهٔ فصل اول"), true};
        return showQml(kWindow,
                       {{QStringLiteral("pageName"), pageName},
                        {QStringLiteral("courseId"), courseId},
                        {QStringLiteral("readerInputs"), QVariant::fromValue(reader)}},
                       width);
    }
};

} // namespace

TEST_F(CoursePagesLookTest, CatalogueAtTwoWidths)
{
    for (const int width : {650, 900}) {
        QQuickWindow *shown = show(QStringLiteral("catalog"), width);
        ASSERT_NE(shown, nullptr);
        // Each pass of the loop shows a new window, so the view model has to be looked up again
        // after `show`.
        auto *catalog = pageModel<CatalogViewModel>();
        ASSERT_NE(catalog, nullptr);
        // A failed load would also end the loading, so the list must have rows as well before
        // their texts are looked for.
        ASSERT_TRUE(test::waitUntil([&] { return !catalog->loading() && !catalog->empty(); }));
        // The data is there, but the rows still need a moment to be created and laid out before
        // their texts and the picture are taken.
        QTest::qWait(50);
        const QStringList texts = visibleTexts(shown->contentItem());
        EXPECT_TRUE(texts.contains(QStringLiteral("همه")));
        // The two button texts need both kinds of course among the seeded ones: one not yet bought
        // and one that is bought and under way.
        EXPECT_TRUE(texts.contains(QStringLiteral("خرید این دوره")));
        EXPECT_TRUE(texts.contains(QStringLiteral("ادامه یادگیری")));
        save(QStringLiteral("catalog-%1").arg(width));
    }
}

TEST_F(CoursePagesLookTest, CoursePagesAtTwoWidths)
{
    // Course 1 shows the page of an owned course, with its PDFs and progress. Course 3 shows the
    // page without them.
    for (const int courseId : {1, 3}) {
        // The widths lie on both sides of the 700 at which the header changes its layout: with
        // margins of 16 on each side the page gets 618 and 868.
        for (const int width : {650, 900}) {
            QQuickWindow *shown = show(QStringLiteral("course"), width, courseId);
            ASSERT_NE(shown, nullptr);
            auto *page = pageModel<CourseDetailViewModel>();
            ASSERT_NE(page, nullptr);
            // The payment methods arrive apart from the course and belong to the finished page, so
            // both are awaited before the texts are read.
            ASSERT_TRUE(test::waitUntil([&] { return page->hasCourse() && page->paymentMethods().has_value(); }));
            QTest::qWait(300);
            const QStringList texts = visibleTexts(shown->contentItem());
            EXPECT_TRUE(texts.contains(page->title()));
            if (courseId == 1) {
                EXPECT_TRUE(texts.contains(QStringLiteral("فایل‌های PDF دوره")));
                EXPECT_TRUE(texts.contains(QStringLiteral("پیشرفت دوره")));
            } else {
                EXPECT_FALSE(texts.contains(QStringLiteral("فایل‌های PDF دوره")));
            }
            // Four pictures come out, from course-1-650 to course-3-900, so the name needs both
            // numbers to keep one from replacing another.
            save(QStringLiteral("course-%1-%2").arg(courseId).arg(width));
        }
    }
}

TEST_F(CoursePagesLookTest, PdfViewerFollowsTheKeys)
{
    // The last argument is the document's number here; the course is 1, as set in `show`.
    QQuickWindow *shown = show(QStringLiteral("reader"), 900, 1);
    ASSERT_NE(shown, nullptr);
    auto *reader = pageModel<CoursePdfViewerViewModel>();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return reader->ready(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    // Key events go to the item with the focus, so the clicks below would be lost if they were
    // sent before the page has taken it.
    ASSERT_TRUE(test::waitUntil([&] { return shown->activeFocusItem() != nullptr; }));
    // The two marks around the text keep it in left-to-right order, so the current page stays in
    // front of the page count in a mirrored window.
    EXPECT_TRUE(
        visibleTexts(shown->contentItem()).contains(QStringLiteral("\u202A1 / %1\u202C").arg(reader->pageCount())));
    save(QStringLiteral("pdf-viewer-900"));
    // The seeded booklets run over several pages.
    ASSERT_GT(reader->pageCount(), 1);
    // A key click is a press and a release, and the page moves by one step, so the release must
    // not count as a second press.
    QTest::keyClick(shown, Qt::Key_Space);
    EXPECT_EQ(reader->currentPage(), 2);
    QTest::keyClick(shown, Qt::Key_Up);
    EXPECT_EQ(reader->currentPage(), 1);
    const qreal zoom = reader->zoom();
    // The equals key zooms in by itself, with no Shift needed to turn it into a plus.
    QTest::keyClick(shown, Qt::Key_Equal);
    EXPECT_GT(reader->zoom(), zoom);
}

TEST_F(CoursePagesLookTest, HeroHeaderSwitchesLayoutAt700)
{
    QQmlComponent component(engine.get());
    component.setData(R"(
import QtQuick
import Tarnik.App
Item {
    property alias narrow: narrow
    property alias wide: wide
    CourseHeroHeader { id: narrow; width: 699; title: "دوره"; coverUrl: "https://example.invalid/c.png" }
    CourseHeroHeader { id: wide; width: 700; title: "دوره"; coverUrl: "https://example.invalid/c.png" }
}
)",
                      QUrl(QStringLiteral("file:///course-pages-test/Hero.qml")));
    // The component is built from a string, so a mistake in it shows up here, and the error text
    // says where.
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // `create` hands the object to the caller, so the pointer owns it. The two headers are its
    // children and go with it, which is why they are held by plain pointers.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root);
    auto *narrow = root->property("narrow").value<QQuickItem *>();
    auto *wide = root->property("wide").value<QQuickItem *>();
    // The widths are 699 and 700, so the limit itself already belongs to the wide layout.
    EXPECT_FALSE(narrow->property("wide").toBool());
    EXPECT_TRUE(wide->property("wide").toBool());
    // Stacked, the header is taller than side by side: the cover sits above the text.
    EXPECT_GT(narrow->implicitHeight(), wide->implicitHeight());
}

TEST_F(CoursePagesLookTest, SlotPickerOpensFromTheCallCard)
{
    QQuickWindow *shown = show(QStringLiteral("course"), 900, 6);
    ASSERT_NE(shown, nullptr);
    // The call card's view model may not exist yet, since the page builds its parts once the
    // course is there. The wait below therefore looks it up again on each try and checks for null
    // before using it.
    auto *card = pageModel<CourseCallBookingViewModel>();
    ASSERT_TRUE(test::waitUntil([&] {
        card = pageModel<CourseCallBookingViewModel>();
        return card != nullptr && !card->loading();
    }));
    EXPECT_FALSE(card->booked());
    // The spy must be in place before the picker is opened. The request is then awaited, as it
    // need not come before `openPicker` returns.
    QSignalSpy picker(card, &CourseCallBookingViewModel::pickerRequested);
    card->openPicker();
    ASSERT_TRUE(test::waitUntil([&] { return picker.count() == 1; }));
    // Gives the sheet time to open, so that its texts count as visible and the picture shows it in
    // place.
    QTest::qWait(300);
    // The sheet lies in the window's overlay, beside the content.
    QQuickItem *root = shown->contentItem()->parentItem() ? shown->contentItem()->parentItem() : shown->contentItem();
    const QStringList texts = visibleTexts(root);
    EXPECT_TRUE(texts.contains(QStringLiteral("انتخاب ساعت (هر تماس 15 دقیقه)")));
    save(QStringLiteral("call-slot-picker-900"));
}

TEST_F(CoursePagesLookTest, OpenLessonDescriptionsStayOpenWhenTheCourseReloads)
{
    QQuickWindow *shown = show(QStringLiteral("course"), 900, 1);
    ASSERT_NE(shown, nullptr);
    auto *page = pageModel<CourseDetailViewModel>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return page->hasCourse() && page->paymentMethods().has_value(); }));
    // The rows are kept as copies of their data, so their ids and texts stay usable after the
    // outline has been rebuilt.
    QList<QVariantMap> described;
    for (const QVariant &fasl : page->fasls()) {
        for (const QVariant &row : fasl.toMap().value(QStringLiteral("lessons")).toList()) {
            if (!row.toMap().value(QStringLiteral("description")).toString().isEmpty()) {
                described.append(row.toMap());
            }
        }
    }
    // Two are needed: one to open, and another to show that it stays closed.
    ASSERT_GE(described.size(), 2);
    // Looks the item up by its object name on each call, for example lessonDescription-7 for
    // lesson 7. An item found earlier is gone after a reload, so results must not be kept across
    // one.
    const auto accordionOf = [&](const QVariantMap &row) {
        return itemNamed(shown->contentItem(),
                         QStringLiteral("lessonDescription-%1").arg(row.value(QStringLiteral("id")).toLongLong()));
    };
    const QString text = described[0].value(QStringLiteral("description")).toString();
    ASSERT_TRUE(test::waitUntil([&] { return accordionOf(described[0]) != nullptr; }));
    // A QPointer turns null when its item is destroyed, which is how the test can tell that the
    // old rows are gone.
    QPointer<QQuickItem> opened = accordionOf(described[0]);
    EXPECT_FALSE(visibleTexts(opened).contains(text)) << "closed at first";
    // The item's type is defined in QML, so its function is called by name. The result is false if
    // no such function exists.
    ASSERT_TRUE(QMetaObject::invokeMethod(opened, "toggle"));
    EXPECT_TRUE(visibleTexts(opened).contains(text));

    // Coming back from the player reloads the course, and the outline is built anew.
    const auto reloadAndRebuild = [&](QPointer<QQuickItem> old) {
        blockingWait(page->reloadTask());
        // The old rows are deleted later, through posted events that nested event handling may
        // leave waiting. Sending them here makes the deletion happen now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The old item must be gone as well as a new one found; otherwise the lookup could return
        // the old row, and its open state would prove nothing.
        return test::waitUntil([&] { return old.isNull() && accordionOf(described[0]) != nullptr; });
    };
    ASSERT_TRUE(reloadAndRebuild(opened)) << "the rows were rebuilt";
    QPointer<QQuickItem> reopened = accordionOf(described[0]);
    // This is a different item from the one that was toggled, so its open state must have been
    // kept outside the row.
    EXPECT_TRUE(reopened->property("expanded").toBool());
    EXPECT_TRUE(visibleTexts(reopened).contains(text));
    EXPECT_FALSE(accordionOf(described[1])->property("expanded").toBool()) << "the others stay closed";
    save(QStringLiteral("course-1-description-open-900"));

    // Closing is kept the same way.
    ASSERT_TRUE(QMetaObject::invokeMethod(reopened, "toggle"));
    // The same round again, so that a description which is open once does not come back open after
    // it was closed.
    ASSERT_TRUE(reloadAndRebuild(reopened));
    EXPECT_FALSE(accordionOf(described[0])->property("expanded").toBool());
    EXPECT_FALSE(visibleTexts(accordionOf(described[0])).contains(text));
}
