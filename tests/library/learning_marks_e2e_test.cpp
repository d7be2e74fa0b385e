// The notes and bookmarks pages against the embedded server: what the player and the course page
// mark is found here, changed here, and the change is what the server then returns.
#include "LibraryTestSupport.h"
#include "LocationLog.h"
#include "bookmarks/BookmarksViewModel.h"
#include "course/CourseDetailViewModel.h"
#include "notes/NotesViewModel.h"
#include "repository/LmsRepository.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace lms;

namespace {

// Takes marks through full round trips: a note or bookmark is made through the repository or the
// course page, found as a row of a freshly loaded view model, and acted on there. ownedLesson
// picks what to mark, rowOfNote turns a note's id into its present row, and serverNote reads the
// server's list again so that a change is checked at its source. A row is only a position, so
// after a reload it is looked up again by id. The failure test stops the server after the list has
// loaded, so that only the later action fails.
class LearningMarksTest : public test::LibraryPagesTest {
protected:
    // Gives the first lesson of course 1 that is playable but not free. ADD_FAILURE marks the test
    // as failed without returning, which a method with a return value needs, so the caller then
    // goes on with a default lesson.
    Lesson ownedLesson()
    {
        const Course course = blockingWait(container->repository().courseDetailCached(1)).item;
        for (const Lesson &lesson : course.flatLessons()) {
            if (lesson.isPlayable() && !lesson.isFree) {
                return lesson;
            }
        }
        ADD_FAILURE() << "the seeded course has no owned lesson";
        return {};
    }

    // Gives -1 when the note is not in the loaded list; the deletion test waits for exactly that
    // value.
    static int rowOfNote(NotesViewModel &notes, qint64 noteId)
    {
        for (int row = 0; row < notes.notes()->rowCount(); ++row) {
            if (notes.notes()->noteAt(row).id == noteId) {
                return row;
            }
        }
        return -1;
    }

    std::optional<LessonNote> serverNote(qint64 noteId)
    {
        for (const LessonNote &note : blockingWait(container->repository().lessonNotes())) {
            if (note.id == noteId) {
                return note;
            }
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(LearningMarksTest, ANoteFromThePlayerOpensItsMomentAndIsEditedAndDeletedHere)
{
    signIn();
    const Lesson lesson = ownedLesson();
    // The player's notes sheet makes a note with the same operation.
    const LessonNote made
        = blockingWait(container->repository().createLessonNote(lesson.id, QStringLiteral("نکتهٔ مهم"), 95));

    // The model is given no parent because loaded() takes ownership of it. The note has to be made
    // before this line, since the list is read while loaded() waits.
    auto notes = loaded(services->newNotesViewModel(nullptr));
    ASSERT_TRUE(notes->errorText().isEmpty()) << notes->errorText().toStdString();
    const int row = rowOfNote(*notes, made.id);
    ASSERT_GE(row, 0);
    const QModelIndex index = notes->notes()->index(row);
    // 95 seconds is one minute and 35 seconds, and the minute has no leading zero.
    EXPECT_EQ(index.data(NoteListModel::MomentRole).toString(), QStringLiteral("1:35"));
    EXPECT_EQ(index.data(NoteListModel::BodyRole).toString(), QStringLiteral("نکتهٔ مهم"));

    // Go to video: the course page opens the lesson's player at the note's second.
    test::LocationLog navigate(*router);
    notes->goToVideo(row);
    ASSERT_EQ(navigate.count(), 1);
    ASSERT_EQ(router->courseId(), 1);
    std::unique_ptr<CourseDetailViewModel> course(
        services->newCourseDetailViewModel(nullptr, router->courseId(), router->lessonParam(), router->startParam()));
    // The spy has to be listening before the page asks for the player, which the wait below allows
    // time for.
    QSignalSpy player(course.get(), &CourseDetailViewModel::openPlayerRequested);
    ASSERT_TRUE(test::waitUntil([&] { return player.count() == 1; }));
    EXPECT_EQ(player.at(0).at(0).value<PlayerPageInputs>().lesson.id, lesson.id);
    EXPECT_EQ(player.at(0).at(0).value<PlayerPageInputs>().seekSeconds, 95);

    // An edit saves the trimmed text; a blank one closes the dialog and changes nothing.
    QSignalSpy saved(notes.get(), &NotesViewModel::editSaved);
    notes->saveEdit(row, QStringLiteral("  متن تازه  "));
    // The signal and the reload of the list are separate events. Waiting for both keeps the row
    // lookup below from reading a list about to be replaced.
    ASSERT_TRUE(test::waitUntil([&] { return saved.count() == 1 && !notes->refreshing(); }));
    EXPECT_EQ(serverNote(made.id)->body, QStringLiteral("متن تازه"));
    const int edited = rowOfNote(*notes, made.id);
    EXPECT_EQ(notes->bodyOf(edited), QStringLiteral("متن تازه"));
    // The count is checked with no wait, so the blank edit has to emit editSaved before saveEdit
    // returns.
    notes->saveEdit(edited, QStringLiteral("   "));
    ASSERT_EQ(saved.count(), 2);
    EXPECT_EQ(serverNote(made.id)->body, QStringLiteral("متن تازه"));

    notes->deleteNote(edited);
    ASSERT_TRUE(test::waitUntil([&] { return rowOfNote(*notes, made.id) < 0 && !notes->refreshing(); }));
    EXPECT_FALSE(serverNote(made.id).has_value());
    EXPECT_TRUE(notes->actionError().isEmpty());
}

TEST_F(LearningMarksTest, AFailedEditKeepsTheDialogOpenWithItsSentence)
{
    signIn();
    const LessonNote made = blockingWait(
        container->repository().createLessonNote(ownedLesson().id, QStringLiteral("پیش‌نویس"), 12));
    auto notes = loaded(services->newNotesViewModel(nullptr));
    const int row = rowOfNote(*notes, made.id);
    ASSERT_GE(row, 0);

    server->stop();
    QSignalSpy saved(notes.get(), &NotesViewModel::editSaved);
    notes->saveEdit(row, QStringLiteral("متنی که نباید گم شود"));
    // An edit that has not started is also not saving, so the error text is what shows that the
    // attempt ended.
    ASSERT_TRUE(test::waitUntil([&] { return !notes->saving() && !notes->editError().isEmpty(); }));
    EXPECT_EQ(saved.count(), 0) << "the dialog closes only after a save";
    EXPECT_EQ(notes->bodyOf(row), QStringLiteral("پیش‌نویس")) << "the list is as it was";

    // A failed deletion reports through actionError, while a failed edit uses editError.
    notes->deleteNote(row);
    ASSERT_TRUE(test::waitUntil([&] { return !notes->actionError().isEmpty(); }));
    EXPECT_EQ(rowOfNote(*notes, made.id), row);
}

TEST_F(LearningMarksTest, ABookmarkFromTheCoursePageIsListedAndItsRemovalReachesTheCoursePage)
{
    signIn();
    const Lesson lesson = ownedLesson();
    PageResources &resources = services->pageResources();
    CourseDetailViewModel coursePage(*container, resources, *router, 1);
    ASSERT_TRUE(test::waitUntil([&] { return coursePage.hasCourse(); }));
    // A toggle flips whatever is there. A lesson already bookmarked is cleared first, so the next
    // toggle surely sets the mark.
    if (coursePage.course()->bookmarkedLessonIds.contains(lesson.id)) {
        blockingWait(coursePage.toggleLessonBookmarkTask(lesson.id));
    }
    blockingWait(coursePage.toggleLessonBookmarkTask(lesson.id));
    ASSERT_TRUE(coursePage.course()->bookmarkedLessonIds.contains(lesson.id));

    auto bookmarks = loaded(services->newBookmarksViewModel(nullptr));
    ASSERT_TRUE(bookmarks->errorText().isEmpty()) << bookmarks->errorText().toStdString();
    int row = -1;
    for (int r = 0; r < bookmarks->bookmarks()->rowCount(); ++r) {
        const BookmarkItem &item = bookmarks->bookmarks()->itemAt(r);
        // The list can hold chapters too, so the kind is checked before the lesson id.
        if (item.isLesson() && item.lessonId == lesson.id) {
            row = r;
        }
    }
    ASSERT_GE(row, 0);
    EXPECT_EQ(bookmarks->bookmarks()->index(row).data(BookmarkListModel::TitleRole).toString(), lesson.title);

    test::LocationLog navigate(*router);
    bookmarks->open(row);
    ASSERT_EQ(navigate.count(), 1);
    // Unlike a note's location, a bookmark's carries neither lesson nor moment.
    EXPECT_EQ(navigate.at(0), QStringLiteral("/courses/1"));

    const int before = bookmarks->bookmarks()->rowCount();
    bookmarks->remove(row);
    ASSERT_TRUE(test::waitUntil([&] { return bookmarks->bookmarks()->rowCount() == before - 1; }));
    // The course page keeps its own copy of the course, so it has to reload before the removal
    // shows there.
    blockingWait(coursePage.reloadTask());
    EXPECT_FALSE(coursePage.course()->bookmarkedLessonIds.contains(lesson.id));
}
