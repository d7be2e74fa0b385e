// The bookmarks and notes pages' texts, grouping and order, computed without a window.
#include "bookmarks/BookmarksViewModel.h"
#include "notes/NoteGroups.h"

#include <gtest/gtest.h>

using namespace lms;

namespace {

// Runs the grouping of notes, the address of a note's video and the two lines of a bookmark card
// on hand-made records, with no server or event loop. note() fills just the fields that grouping
// and addresses are tested on, and idsOf() reduces a group to its ids so that one comparison
// covers both membership and order. The address and bookmark tests are tables of cases, and a
// failure prints the case it came from.
LessonNote note(qint64 id, qint64 courseId, std::optional<QString> courseTitle, qint64 lessonId, qint64 seconds)
{
    LessonNote n;
    n.id = id;
    n.courseId = courseId;
    n.courseTitle = std::move(courseTitle);
    n.lessonId = lessonId;
    n.positionSeconds = seconds;
    return n;
}

QList<qint64> idsOf(const NoteGroup &group)
{
    QList<qint64> ids;
    for (const LessonNote &n : group.notes) {
        ids << n.id;
    }
    return ids;
}

} // namespace

TEST(NoteGroups, ByCourseThenLessonThenMomentWithGroupsByTitle)
{
    // The input is out of order on purpose. Course 10 holds notes 1, 3 and 4 at lesson and second
    // (7, 10), (3, 90) and (3, 30), which sort to 4, 3, 1.
    const QList<NoteGroup> groups = NoteGroups::group({
        note(1, 10, QStringLiteral("ریاضی"), 7, 10),
        note(2, 20, QStringLiteral("برنامه‌نویسی"), 3, 0),
        note(3, 10, QStringLiteral("ریاضی"), 3, 90),
        note(4, 10, QStringLiteral("ریاضی"), 3, 30),
        note(5, 30, std::nullopt, 1, 5),
    });
    ASSERT_EQ(groups.size(), 3);
    // A missing title sorts as the empty text, first, and is headed with the generic word.
    EXPECT_EQ(groups[0].heading, QStringLiteral("دوره"));
    EXPECT_EQ(idsOf(groups[0]), (QList<qint64>{5}));
    EXPECT_EQ(groups[1].heading, QStringLiteral("برنامه‌نویسی"));
    EXPECT_EQ(groups[2].heading, QStringLiteral("ریاضی"));
    // Lesson 3 before lesson 7; within lesson 3 the 30-second note before the 90-second one.
    EXPECT_EQ(idsOf(groups[2]), (QList<qint64>{4, 3, 1}));
}

TEST(NoteGroups, GroupsSortByTheTitleOfTheirFirstNoteAfterSorting)
{
    // Course 10's notes carry two titles; after sorting, lesson 2's note leads with "ب".
    const QList<NoteGroup> groups = NoteGroups::group({
        note(1, 10, QStringLiteral("ی"), 9, 0),
        note(2, 20, QStringLiteral("الف"), 1, 0),
        note(3, 10, QStringLiteral("ب"), 2, 0),
    });
    // Notes are grouped by course id, not by title, so the two titles of course 10 still make one
    // group.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].courseId, 20);
    EXPECT_EQ(groups[1].courseId, 10);
    // The heading is what proves the rule: course 20 would come first even if course 10 were
    // headed by the title of note 1.
    EXPECT_EQ(groups[1].heading, QStringLiteral("ب"));
    EXPECT_TRUE(NoteGroups::group({}).isEmpty());
}

TEST(NoteGroups, VideoLocationCarriesTheMomentOnlyWhenThereIsOne)
{
    // Zero and negative seconds both count as no moment, so the `t` parameter is left out rather
    // than written as 0.
    const struct {
        qint64 seconds;
        const char *location;
    } cases[] = {
        {95, "/courses/4?lesson=12&t=95"},
        {0, "/courses/4?lesson=12"},
        {-3, "/courses/4?lesson=12"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NoteGroups::videoLocation(note(1, 4, std::nullopt, 12, c.seconds)), QString::fromUtf8(c.location))
            << c.seconds;
    }
}

TEST(BookmarkTexts, TitleAndSubtitleOfLessonsAndChapters)
{
    const auto lesson = [](std::optional<QString> title, std::optional<QString> chapter, qint64 seconds) {
        BookmarkItem item;
        item.kind = QStringLiteral("lesson");
        item.courseTitle = QStringLiteral("ریاضی");
        item.lessonTitle = std::move(title);
        item.faslTitle = std::move(chapter);
        item.positionSeconds = seconds;
        return item;
    };
    // The course title can be absent here, unlike in the lesson helper, to reach the case where
    // the subtitle has nothing to put before the chapter word.
    const auto chapter = [](std::optional<QString> title, std::optional<QString> course) {
        BookmarkItem item;
        item.kind = QStringLiteral("fasl");
        item.faslTitle = std::move(title);
        item.courseTitle = std::move(course);
        return item;
    };
    // Parts are joined with a middle dot, and an absent or blank part is dropped together with its
    // dot. The time is minutes and seconds padded to two digits: 75 gives 01:15 and 5 gives 00:05.
    // Minutes do not roll over into hours, so 3600 gives 60:00. A missing or blank title falls
    // back to the generic word for its kind.
    const struct {
        const char *name;
        BookmarkItem item;
        const char *title;
        const char *subtitle;
    } cases[] = {
        {"lesson at 75 s", lesson(QStringLiteral("مشتق"), QStringLiteral("فصل اول"), 75), "مشتق",
         "ریاضی · فصل اول · 01:15"},
        {"lesson at 0 has no time", lesson(QStringLiteral("مشتق"), std::nullopt, 0), "مشتق", "ریاضی"},
        {"an hour is 60:00", lesson(std::nullopt, std::nullopt, 3600), "جلسه", "ریاضی · 60:00"},
        {"blank lesson title", lesson(QStringLiteral("  "), QStringLiteral(""), 5), "جلسه", "ریاضی · 00:05"},
        {"chapter", chapter(QStringLiteral("حد"), QStringLiteral("ریاضی")), "حد", "ریاضی · فصل"},
        {"chapter without course title", chapter(std::nullopt, std::nullopt), "فصل", "فصل"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BookmarksViewModel::title(c.item), QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(BookmarksViewModel::subtitle(c.item), QString::fromUtf8(c.subtitle)) << c.name;
    }
}
