// Every page as a screen reader sees it: the window's accessibility tree walked in-process over the
// real embedded server. Each control a student can use has a name of its own on its page, reports
// its state and range, and a screen reader's press does what a click does.
#include "CourseTestSupport.h"
#include "PlayerWindowTest.h"
#include "SecurePlayerPageModel.h"
#include "async/BlockingWait.h"
#include "bookmarks/BookmarksViewModel.h"
#include "callbooking/CourseCallBookingViewModel.h"
#include "catalog/CatalogViewModel.h"
#include "checkout/CheckoutModel.h"
#include "course/CourseDetailViewModel.h"
#include "kit/ScreenReader.h"
#include "library/MyCoursesViewModel.h"
#include "login/LoginViewModel.h"
#include "meetings/MeetingsViewModel.h"
#include "notes/NotesViewModel.h"
#include "pdf/CoursePdfViewerViewModel.h"
#include "pdf/PdfViewerInputs.h"
#include "repository/LmsRepository.h"
#include "settings/SettingsViewModel.h"
#include "shell/StudentShellModel.h"
#include "stats/StatsViewModel.h"
#include "support/NewTicketViewModel.h"
#include "support/SupportPageViewModel.h"
#include "support/TicketConversationViewModel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace lms;

namespace {

// `page` is looked up as a key in the object of components, and the Loader builds the one it
// finds. The other components stay unbuilt, so their models are not made and a search by model
// type meets the page under test. A page name missing from the object leaves the window empty.
const char *const kWindow = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tarnik.App
import Tarnik.Ui

ApplicationWindow {
    id: window
    required property AppServices services
    required property AppRouter router
    required property string page
    // The course, document or ticket the page shows.
    required property int courseId
    // A typed value: Qt 6.4 hands an invokable no gadget made from a JS object, only an invalid one.
    required property pdfViewerInputs readerInputs
    visible: true
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    font: LmsTheme.bodyMedium

    Loader {
        anchors.fill: parent
        sourceComponent: ({ login: login, shell: shell, catalog: catalog, course: course, reader: reader,
                            settings: settings, library: library, bookmarks: bookmarks, notes: notes,
                            support: support, stats: stats, meetings: meetings, newTicket: newTicket,
                            ticket: ticket })[window.page]
    }
    Component {
        id: login
        LoginPage { model: window.services.newLoginViewModel(this) }
    }
    Component {
        id: shell
        StudentShell { router: window.router; services: window.services; host: window }
    }
    Component {
        id: catalog
        CatalogPage { model: window.services.newCatalogViewModel(this) }
    }
    Component {
        id: course
        CourseDetailPage {
            services: window.services
            model: window.services.newCourseDetailViewModel(this, window.courseId, null, null)
        }
    }
    Component {
        id: reader
        CoursePdfViewerPage {
            model: window.services.newCoursePdfViewerViewModel(this, window.readerInputs)
        }
    }
    Component {
        id: settings
        SettingsPage { model: window.services.newSettingsViewModel(this) }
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
    Component {
        id: support
        SupportPage { model: window.services.newSupportPageViewModel(this) }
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
        id: newTicket
        NewTicketPage { model: window.services.newNewTicketViewModel(this) }
    }
    Component {
        id: ticket
        TicketDetailPage {
            model: window.services.newTicketConversationViewModel(this, window.courseId)
            recorder: window.services.newVoiceRecorder(this)
        }
    }
}
)";

// A control as a screen reader lists it.
struct Control {
    // Owned by Qt's accessibility cache and gone with its object, so a list of controls is good
    // for as long as the page keeps those items.
    QAccessibleInterface *iface = nullptr;
    QString name;
};

// Decides which nodes have to follow the naming rules. Plain texts, images and groups fall to the
// default and are walked through without being listed.
bool isInteractive(QAccessibleInterface *iface)
{
    switch (iface->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::ScrollBar:
    case QAccessible::MenuItem:
    case QAccessible::Chart: // a Tab stop whose arrows step through what it shows
        return true;
    case QAccessible::EditableText:
        // A read-only text field is something to read, not to operate, so it needs no name of its
        // own here.
        return !iface->state().readOnly;
    case QAccessible::ListItem: {
        QAccessibleActionInterface *actions = iface->actionInterface();
        // A list row counts as a control when it offers the press action; a row that merely groups
        // its contents does not, though the controls inside it are still found.
        return actions != nullptr && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
    }
    default:
        return false;
    }
}

// The controls under `iface`, in tree order; hidden parts are skipped, parts scrolled out of view
// are not (a screen reader reaches them too).
void collectControls(QAccessibleInterface *iface, QList<Control> &controls, int depth = 0)
{
    // The depth limit ends the walk if the tree is nested beyond reason: nodes at depth 80 are
    // still visited, those at 81 are not.
    if (iface == nullptr || !iface->isValid() || depth > 80) {
        return;
    }
    const QAccessible::State state = iface->state();
    // Returning here drops the whole subtree, so the children of a hidden part are not asked about
    // their own state.
    if (state.invisible) {
        return;
    }
    // The children are walked even when the node is itself a control, so a button inside a
    // pressable row is listed after the row.
    if (isInteractive(iface)) {
        controls.append({iface, iface->text(QAccessible::Name)});
    }
    for (int i = 0; i < iface->childCount(); ++i) {
        collectControls(iface->child(i), controls, depth + 1);
    }
}

QString describe(QAccessibleInterface *iface)
{
    // An interface need not have an object behind it, hence the question mark. The name is filled
    // in last, so percent signs in it are not taken for places to fill. A button reads as role
    // 0x2b, then its class, then its name in quotes.
    QObject *object = iface->object();
    return QStringLiteral("role 0x%1 %2 \"%3\"")
        .arg(int(iface->role()), 0, 16)
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"))
        .arg(iface->text(QAccessible::Name));
}

// Gives the tests below the page windows and the means to question them: a page is shown, its
// controls are collected from the window's accessibility interface, and they are checked against
// the common rules or pressed through their own actions. Accessibility is switched on for the
// length of a test.
class AccessibilityTreeTest : public test::PlayerWindowTest {
protected:
    void SetUp() override
    {
        PlayerWindowTest::SetUp();
        // Listening before the notice, as from the application's start.
        ScreenReader::instance();
        QAccessible::setActive(true);
    }
    void TearDown() override
    {
        // The window goes while accessibility is still on, as it would under a running reader. The
        // switch is process-wide, so it is turned off again for the tests that follow.
        window.reset();
        QAccessible::setActive(false);
        PlayerWindowTest::TearDown();
    }

    // Returns whether the window was made, not whether its data has arrived; callers wait for that
    // themselves. `courseId` is a course, a document or a ticket depending on the page, and pages
    // that need none leave it at 0.
    bool show(const QString &page, int courseId = 0, int width = 1100)
    {
        // The reader shows the document numbered `courseId` of the first course, view-only.
        const PdfViewerInputs reader{1, courseId, QStringLiteral("جزوهٔ فصل اول"), true};
        return showQml(kWindow,
                       {{QStringLiteral("page"), page},
                        {QStringLiteral("courseId"), courseId},
                        {QStringLiteral("readerInputs"), QVariant::fromValue(reader)},
                        {QStringLiteral("router"), QVariant::fromValue(router.get())}},
                       width, 900)
            != nullptr;
    }

    // Shows `page` and waits until its view model says it is ready.
    template <typename Model>
    bool showWhen(const QString &page, const std::function<bool(const Model &)> &ready, int id = 0)
    {
        if (!show(page, id)) {
            return false;
        }
        // The model is looked up once and then polled, so this suits pages that make their model
        // together with the window and keep it.
        const Model *model = pageModel<Model>();
        return model != nullptr && test::waitUntil([&] { return ready(*model); });
    }

    // Collected anew on each call, because a page that rebuilds its rows or buttons would leave an
    // older list pointing at items that are gone.
    QList<Control> controls()
    {
        QList<Control> found;
        collectControls(QAccessible::queryAccessibleInterface(window.get()), found);
        return found;
    }
    // The control named `name`, or else the first whose name begins with it.
    QAccessibleInterface *control(const QString &name)
    {
        // The whole list is searched for the exact name before a prefix is tried. In a single
        // pass, a longer name standing earlier in the tree would win over the exact one: asked for
        // "جلسات", the search could return "جلسات آنلاین".
        const QList<Control> found = controls();
        for (const Control &c : found) {
            if (c.name == name) {
                return c.iface;
            }
        }
        for (const Control &c : found) {
            if (c.name.startsWith(name)) {
                return c.iface;
            }
        }
        return nullptr;
    }

    // The rules every page keeps.
    void expectEveryControlNamedAndStateful(const QString &page)
    {
        SCOPED_TRACE(page.toStdString());
        const QList<Control> found = controls();
        // An empty list would satisfy the rules below without testing anything, so a page without
        // controls fails here.
        EXPECT_GT(found.size(), 0);
        QHash<QString, int> seen;
        for (const Control &c : found) {
            const QString what = describe(c.iface);
            EXPECT_FALSE(c.name.trimmed().isEmpty()) << "unnamed: " << what.toStdString();
            // Unnamed controls are kept out of the tally; three of them fail as three unnamed
            // controls and not also as one shared empty name.
            if (!c.name.trimmed().isEmpty()) {
                ++seen[c.name];
            }
            const QAccessible::Role role = c.iface->role();
            if (role == QAccessible::CheckBox || role == QAccessible::RadioButton) {
                // `checkable` is what makes a reader say "checked" or "not checked"; without it
                // the two states of a box sound the same.
                EXPECT_TRUE(c.iface->state().checkable) << "no checked state: " << what.toStdString();
            }
            // Only the PDF's pages are wider than their view; elsewhere a horizontal bar means
            // content a few pixels wider than the page, and one more control to hear.
            if (role == QAccessible::ScrollBar && page != QLatin1String("PDF viewer")) {
                // An object without this property reads as 0, which differs from Qt::Horizontal
                // (1), so it passes.
                EXPECT_NE(c.iface->object()->property("orientation").toInt(), int(Qt::Horizontal))
                    << "horizontal scroll bar: " << what.toStdString();
            }
            if (role == QAccessible::Slider || role == QAccessible::ScrollBar) {
                QAccessibleValueInterface *value = c.iface->valueInterface();
                // ASSERT returns from this function, not from the test: the rest of this page's
                // checks are dropped, and the caller goes on to its next step.
                ASSERT_NE(value, nullptr) << what.toStdString();
                if (role == QAccessible::Slider) {
                    // A slider whose ends are equal has nothing to move along, as a seek bar whose
                    // length is still 0. Scroll bars are held to having a value, not to a range,
                    // since a list that fits its view has nothing to scroll.
                    EXPECT_GT(value->maximumValue().toDouble() - value->minimumValue().toDouble(), 0)
                        << "no range: " << what.toStdString();
                }
            }
        }
        // Reported once for each shared name with its count: three buttons called the same give
        // one failure that says 3.
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            EXPECT_EQ(it.value(), 1) << "shared by " << it.value() << " controls: " << it.key().toStdString();
        }
    }

    // The seeded ticket that has text and voice answers of the staff.
    qint64 seededTicketId()
    {
        // Found by its subject, so the test does not depend on the number the server gave it. When
        // it is missing, the failure is recorded and 0 is returned.
        for (const SupportTicket &ticket : blockingWait(container->repository().studentTickets())) {
            if (ticket.subject == QStringLiteral("مشکل در اجرای برنامهٔ جلسه سوم")) {
                return ticket.id;
            }
        }
        ADD_FAILURE() << "no seeded ticket with answers";
        return 0;
    }
    // Takes the tile's name from the model, so the test need not repeat how a plan is worded. If
    // no plan has that many months, the returned sentence matches no control and turns up in the
    // caller's "no control named" message.
    static QString planTileName(const CheckoutModel &checkout, int months)
    {
        for (const QVariant &option : checkout.planOptionValues()) {
            if (option.value<PlanOption>().months == months) {
                return option.value<PlanOption>().accessibleName;
            }
        }
        return QStringLiteral("no plan of %1 months").arg(months);
    }

    // Goes through the control's accessibility action, not a mouse click, so a control that is
    // drawn and clickable but offers no press action fails. Events already queued are delivered
    // once; slower effects are for the caller to wait for. A null control records a failure and
    // returns.
    static void press(QAccessibleInterface *iface)
    {
        ASSERT_NE(iface, nullptr);
        ASSERT_NE(iface->actionInterface(), nullptr);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents();
    }
};

// One page of the table: how it is brought up, the control whose press is checked, and what that
// press must have done.
struct PageCase {
    // More than a label: "PDF viewer" lifts the rule on horizontal scroll bars, the focus pictures
    // are looked up by it, and its first word goes into their file names.
    const char *name;
    // Shows the page and waits for its data. False means it did not load, and the rest of the case
    // is skipped.
    std::function<bool()> open;
    // A function, because some names come from data that is there only after `open`. Left empty
    // when the page has no press to check.
    std::function<QString()> pressed;
    // Called after the press, and does its own waiting, since most effects arrive through the
    // server or the event loop.
    std::function<bool()> pressWorked;
    // Controls whose checked state the page must report, by name.
    std::function<QList<std::pair<QString, bool>>()> checkedStates;
};

} // namespace

// Runs the cases one after another on a single fixture. What a case does to the server or the
// session is still there for the next ones, so the order of the table matters.
TEST_F(AccessibilityTreeTest, EveryPageNamesItsControlsAndAPressDoesWhatAClickDoes)
{
    // Shared by the lambdas of the table: a case's `open` fills in what its later functions read.
    // The model pointers are good until the window is reset at the end of that case.
    LoginViewModel *login = nullptr;
    SecurePlayerPageModel *player = nullptr;
    std::optional<PlayerPageInputs> inputs;
    CatalogViewModel *catalog = nullptr;
    CourseDetailViewModel *course = nullptr;
    CoursePdfViewerViewModel *reader = nullptr;
    std::unique_ptr<QSignalSpy> spy;
    bool bookmarkedBefore = false;
    std::optional<Lesson> lessonPressed;
    const auto courseShown = [&](int courseId) {
        if (!show(QStringLiteral("course"), courseId)) {
            return false;
        }
        course = pageModel<CourseDetailViewModel>();
        // Waits for the payment methods as well as the course, so the controls that depend on them
        // are there before the walk.
        return course != nullptr
            && test::waitUntil([&] { return course->hasCourse() && course->paymentMethods().has_value(); });
    };
    // Building the table runs nothing; the functions are called in the loop further down.
    const PageCase pages[] = {
        {"shell",
         [&] {
             // The shell has no single model to ask, so the settings entry showing up in the tree
             // is the sign that the sidebar is there.
             if (!show(QStringLiteral("shell"))
                 || !test::waitUntil([&] { return control(QStringLiteral("تنظیمات")) != nullptr; })) {
                 return false;
             }
             // The entries are buttons a screen reader presses, not list items.
             for (const QString &entry : {QStringLiteral("دوره‌های من"), QStringLiteral("خروج")}) {
                 EXPECT_EQ(control(entry)->role(), QAccessible::Button) << entry.toStdString();
             }
             return true;
         },
         [&] { return QStringLiteral("عملکرد من"); },
         [&] {
             // The entry pressed is the page shown, and says it is the selected one; the keyboard
             // stays on it, and the page's title is read out.
             return test::waitUntil([&] {
                 // Looked up again on each poll, because navigation may rebuild the entries. The
                 // case demands four things at once: the route, the selected entry, the former
                 // entry no longer selected, and the title announced.
                 QAccessibleInterface *entry = control(QStringLiteral("عملکرد من"));
                 return router->location() == QLatin1String("/stats") && entry != nullptr && entry->state().selected
                     && !control(QStringLiteral("دوره‌های من"))->state().selected
                     && shownNotifications(window->contentItem()).contains(QStringLiteral("عملکرد من"));
             });
         },
         {}},
        {"catalogue",
         [&] {
             if (!show(QStringLiteral("catalog"))) {
                 return false;
             }
             catalog = pageModel<CatalogViewModel>();
             // An empty catalogue does not do: the walk is meant to cover the course cards too.
             if (catalog == nullptr || !test::waitUntil([&] { return !catalog->loading() && !catalog->empty(); })) {
                 return false;
             }
             spy = std::make_unique<QSignalSpy>(router.get(), &AppRouter::locationChanged);
             return true;
         },
         [&] { return QStringLiteral("خریده‌ام"); },
         [&] { return test::waitUntil([&] { return catalog->filter() != 0; }); },
         [&] {
             // These are read before the press, while the filter is still 0: "همه" is checked and
             // the other is not. The press then has to move the filter away from 0.
             return QList<std::pair<QString, bool>>{{QStringLiteral("همه"), true},
                                                    {QStringLiteral("خریده‌ام"), false}};
         }},
        {"course page, owned",
         [&] {
             if (!courseShown(1)) {
                 return false;
             }
             // The press toggles the bookmark, and the seeded lesson may start either way, so the
             // result is compared with this value and not with a fixed one.
             bookmarkedBefore
                 = course->course()->bookmarkedLessonIds.contains(course->course()->flatLessons().first().id);
             return true;
         },
         [&] {
             return QStringLiteral("نشان‌گذاری جلسه‌ی ")
                 + course->course()->flatLessons().first().title;
         },
         [&] {
             const qint64 first = course->course()->flatLessons().first().id;
             return test::waitUntil(
                 [&] { return course->course()->bookmarkedLessonIds.contains(first) != bookmarkedBefore; });
         },
         [&] {
             // The expected states come from the model, lesson by lesson, so a bookmark button
             // that shows its neighbour's state is caught.
             QList<std::pair<QString, bool>> states;
             for (const Lesson &lesson : course->course()->flatLessons()) {
                 states.append({QStringLiteral("نشان‌گذاری جلسه‌ی ") + lesson.title,
                                course->course()->bookmarkedLessonIds.contains(lesson.id)});
             }
             return states;
         }},
        {"player with its control bar and the lessons",
         [&] {
             inputs = inputsFromCoursePage(longPlayableLesson);
             if (!inputs) {
                 ADD_FAILURE() << "no lesson to play";
                 return false;
             }
             if (!showPlayer(*inputs, 1100, 900)) {
                 return false;
             }
             player = pageModel<SecurePlayerPageModel>();
             // Loading ends in one of two ways: with a question about resuming, if the lesson has
             // a watched position, or directly. The minute allows for the stream to start.
             if (player == nullptr
                 || !test::waitUntil([&] { return player->resumeQuestionOpen() || !player->loading(); }, 60'000)) {
                 return false;
             }
             if (player->resumeQuestionOpen()) {
                 // Answered with false here and with true in the next case, so the player is
                 // walked after both answers.
                 player->answerResumeQuestion(false);
             }
             // A length of 0 would leave the seek bar without a range, which the common rules
             // reject.
             return test::waitUntil([&] { return !player->loading() && player->durationMs() > 0; }, 60'000);
         },
         [&] { return QStringLiteral("یادداشت‌های این جلسه"); },
         [&] {
             // The sheet's tabs are heard as tabs, the pressed one as the selected one.
             const QString notes = QStringLiteral("یادداشت‌های این جلسه");
             const QString lessons = QStringLiteral("جلسات");
             // The roles are checked once, the selection is polled: a role does not change with
             // the press, while the selection may follow it a little later.
             EXPECT_EQ(control(notes)->role(), QAccessible::PageTab);
             EXPECT_EQ(control(lessons)->role(), QAccessible::PageTab);
             return test::waitUntil([&] {
                 return player->sheetTab() == 1 && control(notes)->state().selected
                     && !control(lessons)->state().selected;
             });
         },
         [&] {
             // The player starts at normal speed with sound, so 1x is the checked one of the
             // speeds and mute is unchecked. Naming an unchecked neighbour shows that the state
             // tells them apart.
             return QList<std::pair<QString, bool>>{{QStringLiteral("سرعت 1x"), true},
                                                    {QStringLiteral("سرعت 1.5x"), false},
                                                    {QStringLiteral("بی‌صدا"), false}};
         }},
        {"player with the notes of the lesson",
         [&] {
             inputs = inputsFromCoursePage(longPlayableLesson);
             if (!inputs) {
                 ADD_FAILURE() << "no lesson to play";
                 return false;
             }
             if (!showPlayer(*inputs, 1100, 900)) {
                 return false;
             }
             player = pageModel<SecurePlayerPageModel>();
             if (player == nullptr
                 || !test::waitUntil([&] { return player->resumeQuestionOpen() || !player->loading(); }, 60'000)) {
                 return false;
             }
             if (player->resumeQuestionOpen()) {
                 player->answerResumeQuestion(true);
             }
             // Switched through the model, because the press of this case is spent on the speed
             // button; the press on the notes tab belongs to the case before.
             player->setSheetTab(1);
             // The seek bar has its range once the lesson's length is known.
             return test::waitUntil(
                 [&] { return !player->loading() && !player->notesLoading() && player->durationMs() > 0; }, 60'000);
         },
         [&] { return QStringLiteral("سرعت 1.5x"); },
         [&] { return test::waitUntil([&] { return qAbs(player->rate() - 1.5) < 0.01; }); },
         {}},
        {"course page, a completed free lesson opens as a click opens it",
         [&] {
             if (!courseShown(1)) {
                 return false;
             }
             // Listens before the press, so a request sent while the press is handled is not
             // missed.
             spy = std::make_unique<QSignalSpy>(course, &CourseDetailViewModel::openPlayerRequested);
             // The variable outlives this function, so a lesson left from an earlier run of it is
             // cleared before the search.
             lessonPressed.reset();
             for (const Lesson &lesson : course->course()->flatLessons()) {
                 // The first lesson that is completed, free and playable is kept; later matches
                 // are passed over.
                 if (!lessonPressed && lesson.isCompleted && lesson.isFree && lesson.isPlayable()) {
                     lessonPressed = lesson;
                 }
             }
             EXPECT_TRUE(lessonPressed.has_value()) << "no completed free lesson in the course";
             return lessonPressed.has_value();
         },
         [&] { return lessonPressed->title; },
         [&] {
             // The wait stands first in the condition: if no request comes, the && stops there and
             // the empty spy is not indexed.
             return test::waitUntil([&] { return !spy->isEmpty(); }, 10'000)
                 && spy->at(0).at(0).value<PlayerPageInputs>().lesson.id == lessonPressed->id;
         },
         {}},
        {"course page, not owned, with its checkout",
         [&] {
             if (!courseShown(3)) {
                 return false;
             }
             // The transfer panel open too, so that its controls are walked.
             course->checkout()->pressTransferButton();
             // Waits for the checkout to be idle as well, so its controls are not walked, nor a
             // plan pressed, in the middle of a request.
             return test::waitUntil(
                 [&] { return course->checkout()->transferPanelOpen() && !course->checkout()->busy(); });
         },
         [&] { return planTileName(*course->checkout(), 2); },
         [&] { return test::waitUntil([&] { return course->checkout()->planMonths() == 2; }); },
         [&] {
             // Each plan is expected to report the selection the model holds before the press on
             // the two-month plan.
             QList<std::pair<QString, bool>> states;
             for (const QVariant &option : course->checkout()->planOptionValues()) {
                 const auto plan = option.value<PlanOption>();
                 states.append({plan.accessibleName, plan.selected});
             }
             return states;
         }},
        {"slot picker",
         [&] {
             if (!courseShown(6)) {
                 return false;
             }
             CourseCallBookingViewModel *card = nullptr;
             // The card's model may appear later than the course, so it is looked up inside the
             // poll and not once before it.
             if (!test::waitUntil([&] {
                     card = pageModel<CourseCallBookingViewModel>();
                     return card != nullptr && !card->loading();
                 })) {
                 return false;
             }
             // Opened through the model; the pause lets the sheet come in. The case has no press
             // and no states: the naming rules are what it is for.
             card->openPicker();
             QTest::qWait(400);
             return true;
         },
         {},
         {},
         {}},
        {"PDF viewer",
         [&] {
             if (!show(QStringLiteral("reader"), 1)) {
                 return false;
             }
             // The press on the next-page button is judged by the current page becoming 2, so the
             // document has to be ready before it.
             reader = pageModel<CoursePdfViewerViewModel>();
             return reader != nullptr && test::waitUntil([&] { return reader->ready(); });
         },
         [&] { return QStringLiteral("صفحه بعد"); },
         [&] { return test::waitUntil([&] { return reader->currentPage() == 2; }); },
         {}},
        {"settings",
         [&] {
             if (!show(QStringLiteral("settings"))) {
                 return false;
             }
             auto *settings = pageModel<SettingsViewModel>();
             // Waits for the button that saves the name, as proof that the form itself is in the
             // tree; the model is asked for just to show that the page was built.
             return settings != nullptr
                 && test::waitUntil([&] { return control(QStringLiteral("ذخیره نام")) != nullptr; });
         },
         {},
         {},
         {}},
        {"my courses",
         [&] {
             // This page and the ones after it, up to the login, go by the model's own flag.
             // Nothing is pressed on them, so the naming rules are the whole check.
             return showWhen<MyCoursesViewModel>(QStringLiteral("library"),
                                                 [](const MyCoursesViewModel &mine) { return !mine.loading(); });
         },
         {},
         {},
         {}},
        {"bookmarks",
         [&] {
             return showWhen<BookmarksViewModel>(QStringLiteral("bookmarks"),
                                                 [](const BookmarksViewModel &marks) { return !marks.loading(); });
         },
         {},
         {},
         {}},
        {"notes",
         [&] {
             return showWhen<NotesViewModel>(QStringLiteral("notes"),
                                             [](const NotesViewModel &notes) { return !notes.loading(); });
         },
         {},
         {},
         {}},
        {"support",
         [&] {
             return showWhen<SupportPageViewModel>(QStringLiteral("support"),
                                                   [](const SupportPageViewModel &box) { return !box.loading(); });
         },
         {},
         {},
         {}},
        {"new ticket",
         [&] {
             // The form offers the student's courses, so the walk waits until their list has come
             // in.
             return showWhen<NewTicketViewModel>(QStringLiteral("newTicket"),
                                                 [](const NewTicketViewModel &form) { return !form.coursesLoading(); });
         },
         {},
         {},
         {}},
        {"ticket conversation with text and voice",
         [&] {
             // The ticket's number travels in the window's `courseId`, which is an int, hence the
             // cast from the 64-bit id.
             return showWhen<TicketConversationViewModel>(
                 QStringLiteral("ticket"), [](const TicketConversationViewModel &ticket) { return ticket.loaded(); },
                 static_cast<int>(seededTicketId()));
         },
         {},
         {},
         {}},
        {"statistics",
         [&] {
             return showWhen<StatsViewModel>(QStringLiteral("stats"),
                                             [](const StatsViewModel &stats) { return !stats.loading(); });
         },
         {},
         {},
         {}},
        {"meetings",
         [&] {
             return showWhen<MeetingsViewModel>(QStringLiteral("meetings"),
                                                [](const MeetingsViewModel &meetings) { return !meetings.loading(); });
         },
         {},
         {},
         {}},
        // Last: asking for a code leaves the signed-in session behind it.
        {"login, asking for the number",
         [&] {
             // No number is entered here. Pressing the send button must therefore end in an error
             // text, which proves the press reached the form without sending a code.
             if (!show(QStringLiteral("login"))) {
                 return false;
             }
             login = pageModel<LoginViewModel>();
             return login != nullptr;
         },
         [&] { return QStringLiteral("ارسال کد"); },
         [&] { return test::waitUntil([&] { return !login->errorText().isEmpty(); }); },
         {}},
        {"login, asking for the code",
         [&] {
             if (!show(QStringLiteral("login"))) {
                 return false;
             }
             login = pageModel<LoginViewModel>();
             // Driven through the model, as the case is about the controls of the second step. The
             // walk waits for `codeSent`, and for `busy` to end.
             login->setPhone(QStringLiteral("09120000000"));
             login->submit();
             return test::waitUntil([&] { return login->codeSent() && !login->busy(); });
         },
         {},
         {},
         {}},
        {"login, a new student",
         [&] {
             if (!show(QStringLiteral("login"))) {
                 return false;
             }
             login = pageModel<LoginViewModel>();
             // This number leads to the sign-up form instead of the code alone, which brings more
             // fields to name.
             login->setPhone(QStringLiteral("09357778899"));
             login->submit();
             return test::waitUntil([&] { return login->signupMode() && !login->busy(); });
         },
         {},
         {},
         {}},
    };
    // Where the focus ring is photographed (LMS_SCREENSHOT_DIR) for a person to look at.
    const QHash<QString, QString> focusShots{
        {QStringLiteral("catalogue"), QStringLiteral("ادامه‌ی یادگیری")},
        {QStringLiteral("shell"), QStringLiteral("دوره‌های من")},
        {QStringLiteral("player with its control bar and the lessons"), QStringLiteral("سرعت 1x")},
    };
    for (const PageCase &page : pages) {
        SCOPED_TRACE(page.name);
        if (!page.open()) {
            ADD_FAILURE() << "the page did not load";
            // A failed `open` may have left no window to photograph. The file name is the same for
            // every case, so a later failure replaces the picture of an earlier one. The loop goes
            // on with the next page either way.
            if (window) {
                save(QStringLiteral("a11y-not-loaded"));
            }
            window.reset();
            continue;
        }
        // Gives entrance animations and late bindings time to settle, since the checks that follow
        // look at the tree once and do not poll.
        QTest::qWait(300);
        // A screen reader that starts while the page is open: Qt's controls then put the role and
        // state of their own type over what the page gave them, as a reader on the bus sees them.
        QAccessible::setActive(false);
        QAccessible::setActive(true);
        expectEveryControlNamedAndStateful(QString::fromUtf8(page.name));
        // `value` returns an empty string for a page that is not in the table, which skips the
        // picture.
        if (const QString shot = focusShots.value(QString::fromUtf8(page.name)); !shot.isEmpty()) {
            QAccessibleInterface *focused = control(shot);
            auto *item = focused ? qobject_cast<QQuickItem *>(focused->object()) : nullptr;
            if (item != nullptr) {
                window->requestActivate();
                // Qt's controls draw the focus ring when the focus came by keyboard; the Tab
                // reason stands for that, where a plain focus change would leave no ring to
                // photograph.
                item->forceActiveFocus(Qt::TabFocusReason);
                // The name is cut at the first space: "player with its control bar and the
                // lessons" is saved as focus-ring-player.
                save(QStringLiteral("focus-ring-") + QString::fromUtf8(page.name).section(QLatin1Char(' '), 0, 0));
            }
        }
        if (page.checkedStates) {
            // Has to come before the press, which may change the very states listed here.
            for (const auto &[name, checked] : page.checkedStates()) {
                QAccessibleInterface *target = control(name);
                // EXPECT with a check for null, not ASSERT: one missing control must not end the
                // test for the pages still to come.
                EXPECT_NE(target, nullptr) << "no control named " << name.toStdString();
                if (target != nullptr) {
                    // Screen readers read a state only for these roles: a checked push button is
                    // heard as a plain button.
                    EXPECT_TRUE(target->role() == QAccessible::CheckBox || target->role() == QAccessible::RadioButton)
                        << describe(target).toStdString();
                    EXPECT_TRUE(target->state().checkable) << name.toStdString();
                    // The flag is a one-bit integer field, so it is made a bool to be compared
                    // with one.
                    EXPECT_EQ(bool(target->state().checked), checked) << name.toStdString();
                }
            }
        }
        if (page.pressed) {
            // Asked for after the page has loaded and before the press: the function may read the
            // model, and a toggled control may change its name.
            const QString name = page.pressed();
            QAccessibleInterface *target = control(name);
            EXPECT_NE(target, nullptr) << "no control named " << name.toStdString();
            if (target != nullptr) {
                press(target);
                EXPECT_TRUE(page.pressWorked()) << "pressing " << name.toStdString() << " did nothing";
            }
        }
        window.reset();
        // Objects given to deleteLater wait for an event loop to return, which does not happen
        // inside a running test. Sending their delete events here keeps the leftovers of one page
        // out of the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The whole window as a screen reader hears it on each sidebar entry: the sidebar and the page
// together, so that no control of a page shares its name with an entry (the settings page's own
// payments and sign-out buttons), and every list's scroll bar is named after what it scrolls.
TEST_F(AccessibilityTreeTest, EachSidebarPageAndTheSidebarNameTheirControlsApart)
{
    // One window serves all the locations below, so the sidebar stays beside the page and both are
    // in the tree that is walked.
    ASSERT_TRUE(show(QStringLiteral("shell")));
    ASSERT_TRUE(test::waitUntil([&] { return control(QStringLiteral("تنظیمات")) != nullptr; }));
    struct Entry {
        // The route given to the router, also used as the page's name in failure messages.
        const char *location;
        const char *ready; // a control the page shows once its data is in
    };
    // Two of these are not sidebar entries: the new-ticket form and a course page are reached from
    // other pages but stand beside the same sidebar, so their names can clash with it too.
    const Entry entries[] = {
        {"/catalog", "نوار پیمایش دوره‌ها"},
        {"/library", "نوار پیمایش دوره‌های من"},
        {"/payments", "نوار پیمایش پرداخت‌ها"},
        {"/bookmarks", "نوار پیمایش نشان‌ها"},
        {"/notes", "نوار پیمایش یادداشت‌ها"},
        {"/meetings", "نوار پیمایش جلسات آنلاین"},
        {"/support", "نوار پیمایش تیکت‌های پشتیبانی"},
        {"/support/new", "نوار پیمایش فرم تیکت جدید"},
        {"/stats", "نوار پیمایش عملکرد من"},
        {"/settings", "خروج از حساب کاربری"},
        {"/courses/3", "نوار پیمایش صفحه‌ی دوره"},
    };
    for (const Entry &entry : entries) {
        SCOPED_TRACE(entry.location);
        router->go(QString::fromUtf8(entry.location));
        const QString ready = QString::fromUtf8(entry.ready);
        EXPECT_TRUE(test::waitUntil([&] {
            // Compares whole names and does not use `control`, whose prefix search would be wrong
            // here: the catalogue's scroll bar name is the beginning of the library's, so the
            // library's bar would pass for the catalogue's.
            for (const Control &c : controls()) {
                if (c.name == ready) {
                    return true;
                }
            }
            return false;
        })) << "no control named "
            << entry.ready;
        // The old page may still be leaving when the new one's control appears; walking both at
        // once would count their common names twice.
        QTest::qWait(300);
        expectEveryControlNamedAndStateful(QString::fromUtf8(entry.location));
    }
}

// The slot grid of the call booking sheet runs from the right like the page: each arrow moves the
// focus to the slot lying that way, and nowhere past the grid's edge.
TEST_F(AccessibilityTreeTest, SlotGridArrowsMoveTheFocusTheWayTheyPoint)
{
    ASSERT_TRUE(show(QStringLiteral("course"), 6));
    CourseCallBookingViewModel *card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // Looked up on each poll, as the card may be made after the page. The picker can be opened
        // once its slots have loaded.
        card = pageModel<CourseCallBookingViewModel>();
        return card != nullptr && !card->loading();
    }));
    card->openPicker();
    QList<QQuickItem *> slotButtons;
    ASSERT_TRUE(test::waitUntil([&] {
        // Emptied on each poll; otherwise the same buttons would be added again and soon reach
        // five without there being five.
        slotButtons.clear();
        for (const Control &c : controls()) {
            // The slots are told from the sheet's other buttons by the word their names begin
            // with.
            if (c.name.startsWith(QStringLiteral("ساعت "))) {
                slotButtons.append(qobject_cast<QQuickItem *>(c.iface->object()));
            }
        }
        return slotButtons.size() >= 5;
    })) << "the first day has fewer than five free slots";
    // The positions decide the starting slot and every check below, so the sheet has to have
    // stopped moving.
    QTest::qWait(300);
    // Orders the slots so that the largest is the top one, and within a row the one furthest
    // right. Of slots at (200, 100), (300, 100) and (300, 150), the last loses because it lies
    // lower, the first because it lies further left, and (300, 100) is chosen. The fuzzy
    // comparison treats tiny differences in height as the same row.
    const auto rightmostTop = std::max_element(slotButtons.cbegin(), slotButtons.cend(), [](auto *a, auto *b) {
        const QPointF pa = a->mapToScene({}), pb = b->mapToScene({});
        return qFuzzyCompare(pa.y(), pb.y()) ? pa.x() < pb.x() : pa.y() > pb.y();
    });
    window->requestActivate();
    (*rightmostTop)->forceActiveFocus(Qt::TabFocusReason);
    // Ends the test if the focus did not arrive, since the steps below measure from the focused
    // item.
    ASSERT_EQ(window->activeFocusItem(), *rightmostTop);

    enum Moves { Stays, Left, Down, Up, Right };
    struct Step {
        Qt::Key key;
        Moves moves;
    };
    // The steps form one walk, each starting where the last ended: two that stay at the corner,
    // one to the left, one down, then up and right back to the corner. Changing the order changes
    // what the later steps start from.
    const Step steps[] = {
        {Qt::Key_Right, Stays}, // the first slot lies at the right edge
        {Qt::Key_Up, Stays}, // and in the top row
        {Qt::Key_Left, Left},   {Qt::Key_Down, Down}, {Qt::Key_Up, Up}, {Qt::Key_Right, Right},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(QTest::toString(step.key));
        QQuickItem *before = window->activeFocusItem();
        const QPointF from = before->mapToScene({});
        QTest::keyClick(window.get(), step.key);
        QQuickItem *after = window->activeFocusItem();
        // Stops before the position is read: with the focus on another control or on nothing,
        // there is no slot to measure.
        ASSERT_TRUE(slotButtons.contains(after)) << "the focus left the slots";
        const QPointF to = after->mapToScene({});
        switch (step.moves) {
        case Stays:
            EXPECT_EQ(after, before);
            break;
        case Left:
        case Right:
            // A sideways move has to stay in its row, so a jump to the end of another row fails
            // even if it lands further left or right.
            EXPECT_DOUBLE_EQ(to.y(), from.y());
            EXPECT_TRUE(step.moves == Left ? to.x() < from.x() : to.x() > from.x()) << from.x() << " → " << to.x();
            break;
        case Down:
        case Up:
            // Likewise a move up or down has to stay in its column.
            EXPECT_DOUBLE_EQ(to.x(), from.x());
            EXPECT_TRUE(step.moves == Down ? to.y() > from.y() : to.y() < from.y()) << from.y() << " → " << to.y();
            break;
        }
        // The focus must also be shown: an arrow that moved it without a keyboard reason would
        // leave the student without a ring.
        EXPECT_TRUE(after->property("visualFocus").toBool());
    }
    save(QStringLiteral("slot-grid-keyboard"));
}

// Under a screen reader the player's volume slider stays unfolded: Tab reaches it from the mute
// button, the arrows and the screen reader's increase and decrease change the volume, and it
// reports the volume as its value.
TEST_F(AccessibilityTreeTest, VolumeSliderIsReachedAndOperatedUnderAScreenReader)
{
    // The slider stays unfolded because a reader is there, so the test first makes sure that the
    // activation in SetUp was noticed.
    ASSERT_TRUE(ScreenReader::instance()->active());
    const std::optional<PlayerPageInputs> inputs = inputsFromCoursePage(longPlayableLesson);
    ASSERT_TRUE(inputs.has_value());
    ASSERT_TRUE(showPlayer(*inputs, 1100, 900));
    auto *player = pageModel<SecurePlayerPageModel>();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return player->resumeQuestionOpen() || !player->loading(); }, 60'000));
    if (player->resumeQuestionOpen()) {
        // Answered as the student would, so that the question leaves the screen.
        ASSERT_TRUE(test::waitUntil([&] { return control(QStringLiteral("از ابتدا")) != nullptr; }));
        press(control(QStringLiteral("از ابتدا")));
    }
    ASSERT_TRUE(test::waitUntil([&] { return !player->loading() && player->durationMs() > 0; }, 60'000));
    // Lets the question and the loading view leave, so that neither holds the focus or covers the
    // bar.
    QTest::qWait(400);

    QAccessibleInterface *slider = control(QStringLiteral("بلندی صدا"));
    ASSERT_NE(slider, nullptr) << "the volume slider is not in the tree";
    auto *sliderItem = qobject_cast<QQuickItem *>(slider->object());
    ASSERT_NE(sliderItem, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_TRUE(sliderItem->isVisible());
    // A folded slider could still count as visible while taking up no room, so its width is
    // checked as well.
    EXPECT_GT(sliderItem->width(), 0);
    ASSERT_NE(slider->valueInterface(), nullptr);
    EXPECT_EQ(slider->valueInterface()->maximumValue().toInt(), 100);

    QAccessibleInterface *mute = control(QStringLiteral("بی‌صدا"));
    ASSERT_NE(mute, nullptr);
    window->requestActivate();
    // The focus is put on the mute button directly; what is tested is the one Tab from there.
    qobject_cast<QQuickItem *>(mute->object())->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_EQ(window->activeFocusItem(), sliderItem) << "Tab from the mute button does not reach the slider";
    save(QStringLiteral("volume-under-screen-reader"));

    const int start = player->volume();
    // The volume is lowered twice by 5 below, so a start under 10 would stop at 0 and the sums
    // would not come out.
    ASSERT_GE(start, 10);
    // The bar reads left to right: Left lowers the volume.
    QTest::keyClick(window.get(), Qt::Key_Left);
    // One key press is one step of 5: from 100 to 95. The model, the slider's value and the spoken
    // description, "95٪", all have to agree.
    EXPECT_EQ(player->volume(), start - 5);
    EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), start - 5);
    EXPECT_EQ(slider->text(QAccessible::Description), QStringLiteral("%1٪").arg(start - 5));
    // The reader's own action takes the same step as the key: 95 becomes 90.
    slider->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(player->volume(), start - 10);
    // One step up by the reader and one by the key undo the two steps down: 90, 95, 100, the
    // volume at the start.
    slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_EQ(player->volume(), start);
    // The reader's actions change the value without moving the focus.
    EXPECT_EQ(window->activeFocusItem(), sliderItem);
}

// What a screen reader hears of notifications and alerts as pages go. A page that is torn down
// takes each child item out of it, and an item out of every parent counts as shown: one whose own
// visibility is left on is then announced as the page goes, with no words if its message is empty
// ("notification." and nothing else). So an announcer not on screen keeps its own visibility off.
namespace {
// Closed popups included: their items hang under no item until they open.
QList<QQuickItem *> announcersOf(QObject *window)
{
    QList<QQuickItem *> found;
    // findChildren follows object ownership, not the tree of shown items, which is how it reaches
    // items that have no parent item at the moment.
    for (QQuickItem *item : window->findChildren<QQuickItem *>()) {
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item)) {
            const QAccessible::Role role = iface->role();
            if (role == QAccessible::Notification || role == QAccessible::AlertMessage) {
                found.append(item);
            }
        }
    }
    return found;
}
} // namespace

TEST_F(AccessibilityTreeTest, AnnouncersStaySilentAsTheirPageGoes)
{
    ASSERT_TRUE(show(QStringLiteral("shell")));
    ASSERT_TRUE(test::waitUntil([&] { return control(QStringLiteral("تنظیمات")) != nullptr; }));
    for (const char *location :
         {"/courses/1", "/courses/6", "/catalog", "/payments", "/meetings", "/support", "/notes", "/settings"}) {
        SCOPED_TRACE(location);
        router->go(QString::fromUtf8(location));
        // A fixed wait, because the pages in this list have no common sign of being ready, and an
        // announcer may be made only when data comes in.
        QTest::qWait(1500);
        // The list is taken for the page now open. Taking an item out of its parent item leaves
        // its owner unchanged, so the pointers stay good through the loop.
        for (QQuickItem *announcer : announcersOf(window.get())) {
            // As the page's teardown does, whether the announcer is on screen or not.
            announcer->setParentItem(nullptr);
            // Read for the failure message: an empty name there means the reader would have said
            // the role and nothing more.
            const QString name = QAccessible::queryAccessibleInterface(announcer)->text(QAccessible::Name);
            EXPECT_FALSE(announcer->isVisible())
                << "announced as its page goes: " << announcer->metaObject()->className() << " «" << name.toStdString()
                << "»";
        }
    }
}
