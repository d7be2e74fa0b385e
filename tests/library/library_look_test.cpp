// The statistics and meetings pages in a real window: what they show with data and empty, the
// names a screen reader reads for the bars and buttons, and PNGs to look at (LMS_SCREENSHOT_DIR).
// Every page that loads says why a load failed and retries from the keyboard.
#include "CourseTestSupport.h"
#include "LibraryTestSupport.h"
#include "LocationLog.h"
#include "PageWindowTest.h"
#include "bookmarks/BookmarksViewModel.h"
#include "library/MyCoursesViewModel.h"
#include "meetings/MeetingsViewModel.h"
#include "notes/NotesViewModel.h"
#include "repository/LmsRepository.h"
#include "resources/PageResources.h"
#include "stats/StatsViewModel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace lms;

namespace {

// Opens one page at a time in a QML window over the test's services, and checks what it shows,
// what a screen reader would read and what the keyboard can reach. The `page` property is the key
// that picks a Component, so the Loader builds just that page with a new view model. show() opens
// a page and waits for its load, so data and accounts are prepared before it, or the model is told
// to reload. The failed-load test visits pages with different model types, so it reads each model
// by property name through the Loader.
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
        objectName: "pageLoader"
        anchors.fill: parent
        anchors.margins: 16
        sourceComponent: ({ stats: stats, meetings: meetings, library: library, bookmarks: bookmarks,
                            notes: notes, catalog: catalog })[window.page]
    }
    Component {
        id: catalog
        CatalogPage { model: window.services.newCatalogViewModel(this) }
    }
    Component {
        id: stats
        StatsPage { model: window.services.newStatsViewModel(this) }
    }
    Component {
        id: meetings
        MeetingsPage { model: window.services.newMeetingsViewModel(this) }
    }
    Component {
        id: library
        MyCoursesPage { model: window.services.newMyCoursesViewModel(this) }
    }
    Component {
        id: bookmarks
        BookmarksPage { model: window.services.newBookmarksViewModel(this) }
    }
    Component {
        id: notes
        NotesPage { model: window.services.newNotesViewModel(this) }
    }
}
)";

// The helpers find items by object name, such as pageLoader and pageError, and read their
// properties by name. Renaming one of these in QML breaks the tests at run time, not at compile
// time.
class LibraryLookTest : public test::PageWindowTest {
protected:
    // Gives null when the window, the model or the load does not come about, so callers assert on
    // the result before using it. Model has to be the type that the named page creates.
    template <typename Model> Model *show(const char *page, int width = 1100)
    {
        if (showQml(kWindow, {{QStringLiteral("page"), QString::fromLatin1(page)}}, width, 1000) == nullptr) {
            return nullptr;
        }
        auto *model = pageModel<Model>();
        if (model == nullptr || !test::waitUntil([&] { return !model->loading(); })) {
            return nullptr;
        }
        // The model can finish before the items bound to it are created and laid out, so the
        // window gets a little more time before its texts are read.
        QTest::qWait(200);
        return model;
    }
    // The view model of the page the window shows.
    QObject *shownModel()
    {
        // A missing loader, page or model each ends in null rather than a crash, which lets the
        // test fail with a plain assertion.
        QQuickItem *loader = itemNamed(window->contentItem(), QStringLiteral("pageLoader"));
        auto *page = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        return page ? page->property("model").value<QObject *>() : nullptr;
    }
    // The sentence the page shows in place of its content, empty when none.
    QString shownFailure()
    {
        // The sentence is read from the first child of the first pageError item, so the order of
        // children inside that item matters here.
        const QList<QQuickItem *> shown = itemsNamed(QStringLiteral("pageError"));
        if (shown.isEmpty() || shown.first()->childItems().isEmpty()) {
            return {};
        }
        return shown.first()->childItems().first()->property("text").toString();
    }
    // Whether the page's state (PageState) shows its content: neither spinner, failure nor empty message.
    static bool showsContent(QQuickItem *item)
    {
        // A hidden item hides its whole subtree, so the search stops there.
        if (item == nullptr || !item->isVisible()) {
            return false;
        }
        // property() returns an invalid value when the item has no such property. The first item
        // on a branch that has it therefore decides for everything below it; other items pass the
        // question on to their children.
        const QVariant shows = item->property("showsContent");
        if (shows.isValid()) {
            return shows.toBool();
        }
        const QList<QQuickItem *> children = item->childItems();
        return std::any_of(children.begin(), children.end(), [](QQuickItem *child) { return showsContent(child); });
    }
    // Tab until the focused item's accessible name starts with `name`.
    QQuickItem *tabTo(const QString &name, int limit = 20)
    {
        // Key events and activeFocusItem depend on the window being active. Tab is pressed before
        // each check, so an item that already has focus is matched only if focus comes round to it
        // again. The limit ends the search when the name is never reached.
        window->requestActivate();
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(window.get(), Qt::Key_Tab);
            QQuickItem *focused = window->activeFocusItem();
            if (focused != nullptr && accessibleName(focused).startsWith(name)) {
                return focused;
            }
        }
        return nullptr;
    }
};

} // namespace

TEST_F(LibraryLookTest, StatisticsWithTheSeededFigures)
{
    // Accessibility is normally switched on by an assistive tool. None runs during the test, so it
    // is turned on by hand and off again at the end.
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
    // The expected names come from the model in its own order, so the comparison also checks that
    // the bars are drawn in that order.
    QStringList expected;
    for (const QVariant &day : stats->days()) {
        expected << day.value<StatsDayBar>().accessibleName;
    }
    EXPECT_EQ(bars, expected) << "every bar reads its Jalali day and its duration";
    // Every Jalali year from 1400 to 1499 begins with 14, so the check does not depend on the day
    // the test runs.
    EXPECT_TRUE(bars.first().startsWith(QStringLiteral("روز 14")));
    save(QStringLiteral("stats-data"));
    QAccessible::setActive(false);
}

TEST_F(LibraryLookTest, StatisticsOfANewStudent)
{
    // The account has to change before show(), because the page's model loads for whoever is
    // signed in at that time.
    ASSERT_TRUE(
        test::signUpNewStudent(*container, QStringLiteral("09359876543"), nationalIdFor(QStringLiteral("234567891"))));
    StatsViewModel *stats = show<StatsViewModel>("stats");
    ASSERT_NE(stats, nullptr);
    const QStringList shown = texts();
    // The sentence stands in place of the course bars, while the figures are still shown and read
    // zero.
    EXPECT_TRUE(shown.contains(QStringLiteral("هنوز جلسه‌ای پخش نکرده‌اید.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("0 ثانیه")));
    save(QStringLiteral("stats-empty"));
}

TEST_F(LibraryLookTest, MeetingsWithTheSeededCardsAndARefusedJoin)
{
    QAccessible::setActive(true);
    // Added before the page opens, so that the first load already includes it as the fourth card.
    ASSERT_TRUE(test::addMeeting(server->dataDir(), QStringLiteral("جلسهٔ برنامهٔ دیگر"),
                                 QStringLiteral("zoommtg://zoom.us/join?confno=1")));
    QList<QUrl> opened;
    // The recording browser keeps a pointer to the local list, which is how the presses below can
    // be counted here.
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
    // The buttons share one visible text, so the accessible name, which includes title and time,
    // picks out the last card's button. Twelve presses bound the search.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(window.get(), Qt::Key_Tab);
        focused = window->activeFocusItem();
        if (focused != nullptr && focused->property("text").toString() == QStringLiteral("ورود به جلسه")
            && QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name) == buttons.last()) {
            break;
        }
    }
    ASSERT_NE(focused, nullptr);
    // The loop also ends when the presses run out, with focus on some other item. This check tells
    // that apart from a match.
    ASSERT_EQ(QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name), buttons.last());
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::qWait(50);
    // The refusal is shown on the page and the browser is given nothing.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(texts().contains(QStringLiteral(
        "نشانی‌ای که سرور فرستاد امن نیست و باز نشد. با پشتیبانی تماس بگیرید.")));
    save(QStringLiteral("meetings-data"));

    // A screen reader's press on the first card's button hands its https address to the browser.
    const QList<QQuickItem *> joinItems = itemsNamed(QStringLiteral("joinButton"));
    ASSERT_FALSE(joinItems.isEmpty());
    QAccessibleInterface *first = nullptr;
    // The card is looked up by its accessible name instead of relying on the order in which the
    // items are found.
    for (QQuickItem *item : joinItems) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        if (iface && iface->text(QAccessible::Name) == buttons.first()) {
            first = iface;
        }
    }
    ASSERT_NE(first, nullptr);
    // The press goes through the accessibility action interface, with no mouse or key event, so it
    // covers a path the keyboard part above does not.
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // A count of one also confirms that the earlier refused press left nothing behind.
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
    // An empty list is not a failure: the page shows its own sentence for it.
    EXPECT_TRUE(
        texts().contains(QStringLiteral("جلسه‌ای برای شما زمان‌بندی نشده است.")));
    save(QStringLiteral("meetings-empty"));
}

TEST_F(LibraryLookTest, MyCoursesWithProgressFiltersAndTheKeyboard)
{
    QAccessible::setActive(true);
    MyCoursesViewModel *mine = show<MyCoursesViewModel>("library", 1000);
    ASSERT_NE(mine, nullptr);
    // The keyboard part below moves from the first course to the second, so at least two are
    // needed.
    ASSERT_GT(mine->courses()->rowCount(), 1);
    const QString first = mine->courses()->index(0).data(MyCourseRowModel::TitleRole).toString();
    const QString second = mine->courses()->index(1).data(MyCourseRowModel::TitleRole).toString();
    QStringList shown = texts();
    EXPECT_TRUE(shown.contains(first));
    for (const QString &chip :
         {QStringLiteral("همه"), QStringLiteral("در حال یادگیری"), QStringLiteral("تکمیل‌شده")}) {
        EXPECT_TRUE(shown.contains(chip)) << chip.toStdString();
    }
    EXPECT_FALSE(shown.contains(QStringLiteral("خریده‌ام")))
        << "the catalogue's ownership chips are not offered here";
    save(QStringLiteral("library-data"));

    // Tab into the list, down to the second course, Enter opens it.
    test::LocationLog navigate(*router);
    ASSERT_NE(tabTo(first), nullptr);
    // Tab lands on the first course and the arrow key moves on within the list. The next check
    // expects focus on the second course, not merely a changed highlight.
    QTest::keyClick(window.get(), Qt::Key_Down);
    QQuickItem *focused = window->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name).startsWith(second));
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_EQ(navigate.count(), 1);
    // The expected address is built from the course id in row 1, so the test does not fix which
    // course is seeded second.
    EXPECT_EQ(
        navigate.at(0),
        QStringLiteral("/courses/%1").arg(mine->courses()->index(1).data(MyCourseRowModel::CourseIdRole).toLongLong()));

    // Nothing has been announced so far, so the announcement expected after the search can only
    // come from the search.
    EXPECT_TRUE(shownNotifications(window->contentItem()).isEmpty());
    // The text is set on the model directly, so this checks the filtering and its message, not
    // typing into the field.
    mine->setSearchText(QStringLiteral("چیزی که نیست"));
    QTest::qWait(100);
    EXPECT_TRUE(texts().contains(QStringLiteral("نتیجه‌ای برای این جستجو پیدا نشد.")));
    // The keyboard stays in the search field: the sentence is read out as it appears.
    EXPECT_EQ(shownNotifications(window->contentItem()),
              QStringList{QStringLiteral("نتیجه‌ای برای این جستجو پیدا نشد.")});
    save(QStringLiteral("library-no-match"));
    QAccessible::setActive(false);
}

TEST_F(LibraryLookTest, MyCoursesOfANewStudentIsOnlyTheSentence)
{
    ASSERT_TRUE(
        test::signUpNewStudent(*container, QStringLiteral("09351112233"), nationalIdFor(QStringLiteral("456789123"))));
    MyCoursesViewModel *mine = show<MyCoursesViewModel>("library", 900);
    ASSERT_NE(mine, nullptr);
    const QStringList shown = texts();
    // A student without courses gets a different sentence from a search without matches, which the
    // previous test covers.
    EXPECT_TRUE(shown.contains(QStringLiteral("هنوز دوره‌ای نخریده‌اید.")));
    EXPECT_FALSE(shown.contains(QStringLiteral("همه"))) << "no filter bar over an empty server list";
    save(QStringLiteral("library-empty"));
}

TEST_F(LibraryLookTest, BookmarksListedAndEmpty)
{
    LmsRepository &repository = container->repository();
    const Course course = blockingWait(repository.courseDetailCached(1)).item;
    ASSERT_FALSE(course.fasls.isEmpty());
    // The chapter is saved only when it is not already marked, so the page has at least one
    // bookmark whatever the seed holds.
    if (!course.bookmarkedFaslIds.contains(course.fasls.first().id)) {
        blockingWait(repository.saveBookmark(QStringLiteral("fasl"), course.fasls.first().id));
    }
    BookmarksViewModel *bookmarks = show<BookmarksViewModel>("bookmarks", 900);
    ASSERT_NE(bookmarks, nullptr);
    ASSERT_GT(bookmarks->bookmarks()->rowCount(), 0);
    // The expected subtitle is taken from the model, so this checks that the card shows it, not
    // how it is worded.
    EXPECT_TRUE(texts().contains(bookmarks->bookmarks()->index(0).data(BookmarkListModel::SubtitleRole).toString()));
    save(QStringLiteral("bookmarks-data"));

    ASSERT_TRUE(
        test::signUpNewStudent(*container, QStringLiteral("09354445566"), nationalIdFor(QStringLiteral("567891234"))));
    // The page stays open across the change of account. Its model still holds the earlier
    // student's bookmarks until this reload fetches the new student's empty list.
    bookmarks->reload();
    ASSERT_TRUE(test::waitUntil([&] { return bookmarks->empty(); }));
    QTest::qWait(100);
    EXPECT_TRUE(texts().contains(QStringLiteral("هنوز نشانی ذخیره نکرده‌اید.")));
    save(QStringLiteral("bookmarks-empty"));
}

TEST_F(LibraryLookTest, ANoteEditedFromItsMenuWithTheKeyboard)
{
    QAccessible::setActive(true);
    LmsRepository &repository = container->repository();
    const Course course = blockingWait(repository.courseDetailCached(1)).item;
    const Lesson lesson = course.flatLessons().first();
    // The note has to exist before the page loads its list. Its 75 seconds appear on the card as
    // 1:15, which is also part of the name that Tab looks for.
    const LessonNote made = blockingWait(repository.createLessonNote(lesson.id, QStringLiteral("فرمول را حفظ کن"), 75));
    NotesViewModel *notes = show<NotesViewModel>("notes", 1000);
    ASSERT_NE(notes, nullptr);
    QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("فرمول را حفظ کن")));
    EXPECT_TRUE(shown.contains(QStringLiteral("1:15")));
    save(QStringLiteral("notes-data"));

    // The card takes focus from Tab; Shift+F10 opens its menu, Down and Enter choose "edit".
    ASSERT_NE(tabTo(QStringLiteral("یادداشت %1 در 1:15").arg(lesson.title)), nullptr);
    QTest::keyClick(window.get(), Qt::Key_F10, Qt::ShiftModifier);
    // The menu needs time to open before its texts can be read and its entries take keys.
    QTest::qWait(300);
    EXPECT_TRUE(texts().contains(QStringLiteral("ویرایش یادداشت")));
    // Two presses of Down reach the edit entry, so this depends on the order of the menu's
    // entries.
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::qWait(300);
    // The field is found through focus alone, so the dialog has to put focus in its text field by
    // itself when it opens.
    QQuickItem *field = window->activeFocusItem();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->property("text").toString().startsWith(QStringLiteral("فرمول")))
        << "the dialog opens with the note's text, ready to type";
    // The characters are typed one by one where the caret stands. The body expected below has them
    // at the end, so the dialog has to open with the caret after the existing text.
    for (const char c : std::string(" + review")) {
        QTest::keyClick(window.get(), c);
    }
    save(QStringLiteral("notes-editing"));
    // Control with Enter saves from inside the text field.
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    // The server's own list is asked again until the new body appears, so the test passes only
    // when the edit has been stored, not when the page merely shows it. A note that is not in the
    // list counts as not yet saved.
    ASSERT_TRUE(test::waitUntil([&] {
        for (const LessonNote &note : blockingWait(repository.lessonNotes())) {
            if (note.id == made.id) {
                return note.body == QStringLiteral("فرمول را حفظ کن + review");
            }
        }
        return false;
    }));
    QAccessible::setActive(false);
}

TEST_F(LibraryLookTest, AFailedLoadSaysWhyAndItsRetryFromTheKeyboardShowsThePage)
{
    QAccessible::setActive(true);
    const QString network = QStringLiteral("خطای شبکه. اتصال به سرور را بررسی کنید.");
    // The key differs between cases so that both Space and Enter are shown to press a retry
    // button.
    struct Case {
        const char *page;
        const char *retryName;
        Qt::Key key;
    };
    const Case cases[] = {
        {"library", "تلاش دوباره برای بارگذاری دوره‌های من", Qt::Key_Space},
        {"catalog", "تلاش دوباره برای بارگذاری فهرست دوره‌ها", Qt::Key_Return},
        {"stats", "تلاش دوباره برای بارگذاری عملکرد من", Qt::Key_Space},
        {"meetings", "تلاش دوباره برای بارگذاری جلسات آنلاین", Qt::Key_Return},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        // The server has to be down before the page is made, since the model loads as soon as it
        // exists. From the second case on, this also undoes the restart of the case before.
        server->stop();
        ASSERT_NE(showQml(kWindow, {{QStringLiteral("page"), QString::fromLatin1(c.page)}}, 1000, 800), nullptr);
        // Each case opens its own page, so the model is fetched again instead of being kept from
        // the last round.
        QObject *model = shownModel();
        ASSERT_NE(model, nullptr);
        // The error text is the sign that the load has ended in failure; the loading flag alone
        // would not tell failure from success.
        ASSERT_TRUE(test::waitUntil([&] { return !model->property("errorText").toString().isEmpty(); }));
        EXPECT_FALSE(model->property("loading").toBool());
        EXPECT_EQ(model->property("errorText").toString(), network);
        // The model's text and the page's are checked apart, as the page may take a moment to show
        // what the model already holds.
        ASSERT_TRUE(test::waitUntil([&] { return shownFailure() == network; })) << "the sentence is on the page";
        save(QStringLiteral("%1-failed").arg(QString::fromLatin1(c.page)));

        // The server has to answer again before the key is pressed, or the retry would fail like
        // the first load.
        ASSERT_TRUE(server->restart()) << server->startError().toStdString();
        window->requestActivate();
        // Without an active window no item holds the keyboard focus, and the search with Tab would
        // find nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QQuickItem *retry = tabTo(QString::fromUtf8(c.retryName));
        ASSERT_NE(retry, nullptr) << "the retry is reachable with Tab; focus on "
                                  << accessibleName(window->activeFocusItem()).toStdString() << ", page failure "
                                  << shownFailure().toStdString();
        QTest::keyClick(window.get(), c.key);
        // Both conditions are needed: an empty error text could also be seen while the retry is
        // still running, and a cleared loading flag could follow another failure. The same model
        // is watched throughout, so the retry has to reload it in place.
        ASSERT_TRUE(test::waitUntil(
            [&] { return !model->property("loading").toBool() && model->property("errorText").toString().isEmpty(); }));
        QTest::qWait(100);
        EXPECT_TRUE(shownFailure().isEmpty());
        EXPECT_TRUE(itemsNamed(QStringLiteral("retryButton")).isEmpty());
        // No failure on show is not enough, since a page could still display its spinner or empty
        // message. The seeded student has data for all four pages, so content is expected.
        EXPECT_TRUE(showsContent(window->contentItem())) << "the seeded content is shown";
    }
    QAccessible::setActive(false);
}
