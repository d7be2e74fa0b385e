#include "errors/Errors.h"
#include "records/Course.h"
#include "records/CourseBrowse.h"
#include "records/LearningRecords.h"
#include "records/PlaybackSession.h"
#include "records/ProgressFormat.h"

#include <gtest/gtest.h>

using namespace lms;

namespace {

Json lesson(qint64 id, qint64 duration, bool completed, qint64 position, bool video = true, bool unlocked = true)
{
    return Json{{"id", id},
                {"title", "درس " + std::to_string(id)},
                {"duration_seconds", duration},
                {"is_completed", completed},
                {"position_seconds", position},
                {"has_video", video},
                {"is_unlocked", unlocked}};
}

Json course(Json fasls)
{
    return Json{{"id", 7}, {"title", "دوره"}, {"lesson_count", 4}, {"fasls", std::move(fasls)}};
}

} // namespace

TEST(LearningRecords, CourseProgressFallsBackToWatchedTime)
{
    const Json twoChapters
        = course(Json::array({Json{{"title", "فصل ۱"}, {"lessons", Json::array({lesson(1, 100, true, 0)})}},
                              Json{{"title", "فصل ۲"}, {"lessons", Json::array({lesson(2, 300, false, 150)})}}}));
    EXPECT_EQ(Course::fromJson(twoChapters).progressPercent, 63);

    struct Case {
        Json json;
        qint64 percent;
    };
    const Case cases[] = {
        {Json{{"lesson_count", 4}, {"completed_lesson_count", 3}}, 75},
        {Json{{"lesson_count", 0}, {"completed_lesson_count", 3}}, 0},
        {Json{{"lesson_count", 4}, {"completed_lesson_count", 3}, {"progress_percent", nullptr}}, 75},
        {Json{{"lesson_count", 4}, {"completed_lesson_count", 3}, {"progress_percent", "40"}}, 40},
        // A lesson of unknown length weighs one second and its position is capped to it.
        {Json{{"fasls",
               Json::array({Json{{"title", "x"},
                                 {"lessons", Json::array({lesson(1, 0, false, 30), lesson(2, 0, false, 0)})}}})}},
         50},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Course::fromJson(c.json).progressPercent, c.percent) << c.json.dump();
    }
}

TEST(LearningRecords, DecodingRejectsWrongTypesAndMissingRequiredTexts)
{
    EXPECT_EQ(Course::fromJson(Json::object()).title, QString());
    EXPECT_THROW(Fasl::fromJson(Json{{"id", 1}}), JsonTypeError);
    EXPECT_THROW(Lesson::fromJson(Json{{"title", 5}}), JsonTypeError);
    EXPECT_THROW(Course::fromJson(Json{{"title", "x"}, {"cover_url", 3}}), JsonTypeError);
    EXPECT_THROW(Course::fromJson(Json{{"fasls", "none"}}), JsonTypeError);
    EXPECT_THROW(Course::fromJson(Json{{"fasls", Json::array({1})}}), JsonTypeError);
    EXPECT_THROW(Course::fromJson(Json::array()), JsonTypeError);
    EXPECT_THROW(LessonNote::fromJson(Json{{"fasl_title", 1}}), JsonTypeError);

    const Course tolerant = Course::fromJson(Json{{"id", "۱۲"},
                                                  {"has_purchase", "true"},
                                                  {"bookmarked_lesson_ids", Json::array({1, "2", 3.7})},
                                                  {"bookmarked_fasl_ids", "1,2"},
                                                  {"continue_lesson_id", nullptr}});
    EXPECT_EQ(tolerant.id, 12);
    EXPECT_TRUE(tolerant.hasPurchase);
    EXPECT_EQ(tolerant.bookmarkedLessonIds, (QList<qint64>{1, 2, 3}));
    EXPECT_TRUE(tolerant.bookmarkedFaslIds.isEmpty());
    EXPECT_FALSE(tolerant.continueLessonId.has_value());
}

TEST(LearningRecords, CachedCourseRoundTripsInTableOrder)
{
    Json json = course(Json::array({Json{{"id", 3},
                                         {"course_id", 7},
                                         {"title", "مقدمه"},
                                         {"cover_url", "https://cdn.test/f.jpg"},
                                         {"lessons", Json::array({lesson(1, 120, false, 30)})}}}));
    json["continue_lesson_id"] = 1;
    json["continue_lesson_title"] = "درس 1";
    json["bookmarked_lesson_ids"] = Json::array({1});
    json["search_index"] = "پایتون python";
    const Course decoded = Course::fromJson(json);
    const Json written = decoded.toJson();
    EXPECT_EQ(Course::fromJson(written), decoded);

    std::vector<std::string> keys;
    for (const auto &item : written.items()) {
        keys.push_back(item.key());
    }
    const std::vector<std::string> expected = {"id",
                                               "title",
                                               "description",
                                               "price_toman",
                                               "has_purchase",
                                               "is_published",
                                               "allow_four_installments",
                                               "cover_url",
                                               "fasl_count",
                                               "lesson_count",
                                               "duration_seconds",
                                               "bookmarked_lesson_ids",
                                               "bookmarked_fasl_ids",
                                               "completed_lesson_count",
                                               "progress_percent",
                                               "continue_lesson_id",
                                               "continue_lesson_title",
                                               "continue_position_seconds",
                                               "search_index",
                                               "fasls"};
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(written["fasls"][0]["lessons"][0]["fasl_id"].is_null());
    EXPECT_EQ(written["fasls"][0]["lessons"][0]["progress_percent"], 25);
}

TEST(LearningRecords, LessonResumeRules)
{
    struct Case {
        qint64 duration;
        bool completed;
        qint64 position;
        int percent;
        bool canResume;
        qint64 resumeAt;
    };
    const Case cases[] = {
        {600, false, 599, 99, false, 0},  {600, false, 4, 1, false, 0},    {600, false, 5, 1, true, 5},
        {0, false, 30, 0, true, 30},      {600, true, 300, 100, false, 0}, {600, false, 592, 99, false, 0},
        {600, false, 591, 99, true, 591}, {10, false, 5, 50, false, 0},
    };
    for (const auto &c : cases) {
        const Lesson l = Lesson::fromJson(lesson(1, c.duration, c.completed, c.position));
        EXPECT_EQ(l.progressPercent, c.percent) << c.duration << "/" << c.position;
        EXPECT_EQ(l.canResume(), c.canResume) << c.duration << "/" << c.position;
        EXPECT_EQ(l.resumeSeconds(), c.resumeAt) << c.duration << "/" << c.position;
    }
}

TEST(LearningRecords, NavigationOffersPlayableUnfinishedLessonsAhead)
{
    Json json = course(Json::array(
        {Json{{"title", "a"},
              {"lessons",
               Json::array({lesson(1, 60, false, 0), lesson(2, 60, true, 0), lesson(3, 60, false, 0, false),
                            lesson(4, 60, false, 0, true, false)})}},
         Json{{"title", "b"}, {"lessons", Json::array({lesson(5, 60, true, 0), lesson(6, 60, false, 0)})}}}));
    Course c = Course::fromJson(json);
    EXPECT_EQ(c.primaryActionLesson()->id, 1);
    EXPECT_EQ(c.nextLessonAfter(*c.lessonById(1))->id, 6);
    EXPECT_FALSE(c.nextLessonAfter(*c.lessonById(6)).has_value()); // earlier unfinished lessons are not offered
    Lesson unknown;
    unknown.id = 99;
    EXPECT_FALSE(c.nextLessonAfter(unknown).has_value());

    json["continue_lesson_id"] = 2;
    EXPECT_EQ(Course::fromJson(json).primaryActionLesson()->id, 2);
    json["continue_lesson_id"] = 4; // locked: fall back to the first unfinished playable lesson
    EXPECT_EQ(Course::fromJson(json).primaryActionLesson()->id, 1);

    // Everything finished: the first playable lesson; after the last finished one, nothing.
    Json done = course(Json::array({Json{
        {"title", "a"},
        {"lessons", Json::array({lesson(1, 60, true, 0, false), lesson(2, 60, true, 0), lesson(3, 60, true, 0)})}}}));
    const Course finished = Course::fromJson(done);
    EXPECT_EQ(finished.primaryActionLesson()->id, 2);
    EXPECT_EQ(finished.nextLessonAfter(*finished.lessonById(2))->id, 3);
}

TEST(ProgressFormat, Labels)
{
    EXPECT_EQ(ProgressFormat::percentLabel(42), QStringLiteral("42٪"));
    EXPECT_EQ(ProgressFormat::courseProgressLine(7, 5, 100), QStringLiteral("100٪ · 5 از 5 جلسه"));
    EXPECT_EQ(ProgressFormat::courseProgressLine(-1, -3, 0), QStringLiteral("0٪ · 0 از 0 جلسه"));
    EXPECT_EQ(ProgressFormat::continueFrom(59), QStringLiteral("ادامه از 0:59"));
    EXPECT_EQ(ProgressFormat::continueFrom(7), QStringLiteral("ادامه از 0:07"));
    EXPECT_EQ(ProgressFormat::continueFrom(60), QStringLiteral("ادامه از دقیقه 1"));
    EXPECT_EQ(ProgressFormat::continueFrom(-5), QStringLiteral("ادامه از 0:00"));
    EXPECT_EQ(ProgressFormat::clock(3725), QStringLiteral("62:05"));
    EXPECT_EQ(ProgressFormat::clock(-9), QStringLiteral("0:00"));
    EXPECT_EQ(ProgressFormat::coursePercent(3, 2), 67);
    EXPECT_EQ(ProgressFormat::coursePercent(8, 1), 13); // 12.5 rounds away from zero
    EXPECT_EQ(ProgressFormat::coursePercent(4, 9), 100);
}

TEST(CourseBrowse, SearchNormalisesLettersDigitsAndSpace)
{
    const Course c = Course::fromJson(Json{
        {"title", "آموزش کاربردی پایتون ۳"},
        {"description", "  "},
        {"search_index", "python"},
        {"fasls",
         Json::array({Json{{"title", "فصل اول"},
                           {"lessons", Json::array({Json{{"title", "نصب"}, {"description", "محیط   توسعه"}}})}}})}});
    struct Case {
        const char *query;
        bool matches;
    };
    const Case cases[] = {
        {"كاربردي", true}, // Arabic kaf and yeh
        {"پایتون 3", true}, // ASCII digit against a Persian one
        {"PYTHON", true},   {"محیط توسعه", true}, {"   ", true}, {"جاوا", false},
    };
    for (const auto &q : cases) {
        EXPECT_EQ(CourseBrowse::matchesQuery(c, QString::fromUtf8(q.query)), q.matches) << q.query;
    }
    EXPECT_EQ(CourseBrowse::searchHaystack(c),
              QStringLiteral("آموزش کاربردی پایتون ۳ python فصل اول نصب محیط   توسعه"));
}

TEST(CourseBrowse, Filters)
{
    struct Case {
        Json json;
        bool purchased, inProgress, completed;
    };
    const Case cases[] = {
        {Json{{"has_purchase", true}, {"lesson_count", 4}, {"completed_lesson_count", 4}}, true, false, true},
        {Json{{"lesson_count", 4}, {"progress_percent", 100}}, false, false, true},
        {Json{
             {"lesson_count", 4}, {"progress_percent", 0}, {"continue_lesson_id", 3}, {"continue_position_seconds", 5}},
         false, true, false},
        {Json{
             {"lesson_count", 4}, {"progress_percent", 0}, {"continue_lesson_id", 3}, {"continue_position_seconds", 4}},
         false, false, false},
        {Json{{"lesson_count", 4}, {"progress_percent", 30}}, false, true, false},
        {Json{{"lesson_count", 0}, {"progress_percent", 30}}, false, true, false},
    };
    for (const auto &c : cases) {
        const Course course = Course::fromJson(c.json);
        EXPECT_TRUE(CourseBrowse::matchesFilter(course, CourseBrowseFilter::all));
        EXPECT_EQ(CourseBrowse::matchesFilter(course, CourseBrowseFilter::purchased), c.purchased) << c.json.dump();
        EXPECT_EQ(CourseBrowse::matchesFilter(course, CourseBrowseFilter::notPurchased), !c.purchased);
        EXPECT_EQ(CourseBrowse::matchesFilter(course, CourseBrowseFilter::inProgress), c.inProgress) << c.json.dump();
        EXPECT_EQ(CourseBrowse::matchesFilter(course, CourseBrowseFilter::completed), c.completed) << c.json.dump();
    }
    const QList<Course> list{Course::fromJson(Json{{"id", 1}, {"title", "الف"}, {"has_purchase", true}}),
                             Course::fromJson(Json{{"id", 2}, {"title", "ب"}}),
                             Course::fromJson(Json{{"id", 3}, {"title", "الف ب"}, {"has_purchase", true}})};
    const QList<Course> found = CourseBrowse::apply(CourseBrowseFilter::purchased, list, QStringLiteral("الف"));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, 1);
    EXPECT_EQ(found[1].id, 3);
}

TEST(LearningRecords, SmallRecordsFollowTheirDefaults)
{
    EXPECT_THROW(PlaybackSession::fromJson(Json{{"session_token", "s"}, {"media_url", "https://m.test/x"}}),
                 FormatError);
    EXPECT_THROW(PlaybackSession::fromJson(Json{{"session_token", "s"}, {"media_url", "u"}, {"expires_at", "soon"}}),
                 FormatError);
    EXPECT_THROW(PlaybackSession::fromJson(Json{{"media_url", "u"}, {"expires_at", "2026-01-01T00:00:00Z"}}),
                 JsonTypeError);
    const PlaybackSession s = PlaybackSession::fromJson(Json{{"session_token", "s"},
                                                             {"media_url", "https://m.test/x"},
                                                             {"expires_at", "2026-01-01T00:00:00Z"},
                                                             {"resume_seconds", "40"}});
    EXPECT_TRUE(s.isMpegTs);
    EXPECT_EQ(s.resumeSeconds, 40);
    EXPECT_EQ(s.expiresAt.toUTC(), QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));

    const LessonNote note = LessonNote::fromJson(Json{{"id", "-3"}, {"lesson_id", "۱۲"}, {"position_seconds", 61.9}});
    EXPECT_EQ(note.id, -3);
    EXPECT_EQ(note.lessonId, 0);
    EXPECT_EQ(note.positionSeconds, 61);

    EXPECT_TRUE(BookmarkItem::fromJson(Json::object()).isLesson());
    EXPECT_FALSE(BookmarkItem::fromJson(Json{{"kind", "fasl"}}).isLesson());
    EXPECT_FALSE(CoursePdfDoc::fromJson(Json{{"is_protected", "true"}}).isProtected);
    EXPECT_TRUE(CoursePdfDoc::fromJson(Json{{"is_protected", true}}).isProtected);
    EXPECT_EQ(CoursePdfDoc::fromJson(Json::object()).title, QStringLiteral("PDF"));
    EXPECT_EQ(CallBooking::fromJson(Json{{"starts_at", 5}}).startsAt, QStringLiteral("5"));
    EXPECT_EQ(CallBooking::fromJson(Json::object()).status, QStringLiteral("scheduled"));
    EXPECT_EQ(CallSlotsPayload::fromJson(Json{{"slots", Json::array({"2026-01-01T10:00:00Z", 3})}}).callSlots,
              (QStringList{QStringLiteral("2026-01-01T10:00:00Z"), QStringLiteral("3")}));

    const StudentStats stats
        = StudentStats::fromJson(Json{{"overview", Json{{"courses", 3}, {"seconds", "90"}}},
                                      {"courses", Json::array({Json{{"title", "x"}, {"total_lessons", 4}}})},
                                      {"daily", Json::array({Json{{"day", "2026-12-01"}, {"seconds", 30}}})}});
    EXPECT_EQ(stats.courses, 3);
    EXPECT_EQ(stats.seconds, 90);
    ASSERT_EQ(stats.courseRows.size(), 1);
    EXPECT_EQ(stats.courseRows[0].totalLessons, 4);
    EXPECT_EQ(stats.daily[0].seconds, 30);
    EXPECT_EQ(StudentStats::fromJson(Json::object()).daily.size(), 0);
}
