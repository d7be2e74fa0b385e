/*
 * Decides what a student may open in a course and builds the JSON that describes the course to
 * that student. Purchases are reduced to an Ownership value, which lessonAccess combines with a
 * lesson's own flags; courseJson runs that check for each lesson and mixes in saved progress and
 * bookmarks. The course totals are gathered in the same pass over chapters and lessons, so the
 * percentages and the lesson to resume come from the same rows as the lesson list. lessonRow and
 * publishedCourse fetch single records and answer unknown and unpublished ones alike.
 */
#include "CourseRecords.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace lms::dev {

// Purchases in any status other than 'paid' or 'partial' are filtered out in SQL, so with no
// matching row both flags stay false. A student may have several rows for one course: one
// 'partial' and one 'paid' give owned and fullyPaid, in whichever order they are read.
Ownership ownershipOf(Database &db, qint64 userId, qint64 courseId)
{
    Ownership result;
    const auto statuses = db.all(QStringLiteral("SELECT status FROM purchases WHERE user_id = ? AND course_id = ? "
                                                "AND status IN ('paid', 'partial')"),
                                 {userId, courseId});
    for (const Row &row : statuses) {
        result.owned = true;
        if (row.value(QStringLiteral("status")).toString() == QLatin1String("paid")) {
            result.fullyPaid = true;
        }
    }
    return result;
}

// The order of the tests matters: a free lesson opens before ownership is looked at, and the
// instalment rule is reached only by owners. A non-owner therefore gets 402 even for a lesson that
// also needs full payment. When the lesson is unlocked, deniedStatus stays 0 and lockReason stays
// empty.
LessonAccess lessonAccess(const Row &lesson, const Ownership &ownership)
{
    LessonAccess access;
    if (lesson.value(QStringLiteral("is_free")).toBool()) {
        access.unlocked = true;
    } else if (!ownership.owned) {
        access.deniedStatus = 402;
        access.lockReason = QStringLiteral("برای دیدن این جلسه دوره را خریداری کنید.");
    } else if (lesson.value(QStringLiteral("needs_full_payment")).toBool() && !ownership.fullyPaid) {
        access.deniedStatus = 403;
        access.lockReason
            = QStringLiteral("این جلسه پس از پرداخت قسط بعدی باز می‌شود.");
    } else {
        access.unlocked = true;
    }
    return access;
}

Row lessonRow(Database &db, qint64 lessonId)
{
    // The chapter and course titles get aliases because rows are maps keyed by column name; a
    // second plain "title" would overwrite the lesson's own.
    const auto row
        = db.one(QStringLiteral("SELECT l.*, f.course_id AS course_id, f.title AS fasl_title, "
                                "c.title AS course_title FROM lessons l JOIN fasls f ON f.id = l.fasl_id "
                                "JOIN courses c ON c.id = f.course_id WHERE l.id = ? AND c.is_published = 1"),
                 {lessonId});
    if (!row) {
        // The dereference below is valid only because notFound leaves the function; if it
        // returned, an empty optional would be read.
        notFound(QStringLiteral("جلسه یافت نشد."));
    }
    return *row;
}

Row publishedCourse(Database &db, qint64 courseId)
{
    // Publication is part of the lookup, so a hidden course gives the same answer as an id that
    // does not exist.
    const auto row = db.one(QStringLiteral("SELECT * FROM courses WHERE id = ? AND is_published = 1"), {courseId});
    if (!row) {
        notFound(QStringLiteral("دوره یافت نشد."));
    }
    return *row;
}

namespace {

// A missing column, a NULL and an empty Row all read as 0, which courseJson relies on for lessons
// without progress.
qint64 intOf(const Row &row, const char *key)
{
    return row.value(QString::fromLatin1(key)).toLongLong();
}

QString textOf(const Row &row, const char *key)
{
    return row.value(QString::fromLatin1(key)).toString();
}

// An absent file becomes JSON null instead of a URL that leads nowhere.
Json fileUrl(const QString &origin, const QString &file)
{
    return file.isEmpty() ? Json(nullptr) : toJson(ServerContext::storageUrl(origin, file));
}

} // namespace

// The course row must carry at least its "id", since the queries below are keyed on it.
// Publication is reported but not checked here, so callers choose which courses may be shown.
Json courseJson(ServerContext &context, const QString &origin, qint64 userId, const Row &course)
{
    Database &db = *context.db;
    const qint64 courseId = intOf(course, "id");
    const Ownership ownership = ownershipOf(db, userId, courseId);

    // Progress is loaded for the whole course at once and looked up by lesson, which saves a query
    // per lesson. The table's primary key allows one row per user and lesson, so no insert
    // replaces another.
    QHash<qint64, Row> progress;
    for (const Row &row :
         db.all(QStringLiteral("SELECT p.* FROM lesson_progress p JOIN lessons l ON l.id = p.lesson_id "
                               "JOIN fasls f ON f.id = l.fasl_id WHERE p.user_id = ? AND f.course_id = ?"),
                {userId, courseId})) {
        progress.insert(intOf(row, "lesson_id"), row);
    }
    // Sets collapse repeated bookmarks of the same lesson or chapter into one id. Their iteration
    // order is unspecified, so the id lists in the answer have no meaningful order.
    QSet<qint64> bookmarkedLessons;
    QSet<qint64> bookmarkedFasls;
    for (const Row &row : db.all(QStringLiteral("SELECT kind, lesson_id, fasl_id FROM bookmarks WHERE user_id = ? AND "
                                                "course_id = ?"),
                                 {userId, courseId})) {
        if (textOf(row, "kind") == QLatin1String("lesson")) {
            bookmarkedLessons.insert(intOf(row, "lesson_id"));
        } else {
            bookmarkedFasls.insert(intOf(row, "fasl_id"));
        }
    }

    Json fasls = Json::array();
    qint64 lessonCount = 0;
    qint64 completedCount = 0;
    qint64 totalDuration = 0;
    double weightSum = 0;
    double watchedSum = 0;
    qint64 continueId = 0;
    QString continueTitle;
    qint64 continuePosition = 0;
    // Starts below zero so that a progress row stamped 0 can still be chosen.
    qint64 continueUpdated = -1;
    for (const Row &fasl :
         db.all(QStringLiteral("SELECT * FROM fasls WHERE course_id = ? ORDER BY sort_order, id"), {courseId})) {
        Json lessons = Json::array();
        for (const Row &lesson :
             db.all(QStringLiteral("SELECT * FROM lessons WHERE fasl_id = ? ORDER BY sort_order, id"),
                    {intOf(fasl, "id")})) {
            const qint64 lessonId = intOf(lesson, "id");
            const qint64 duration = intOf(lesson, "duration_seconds");
            // An untouched lesson yields an empty Row, so it counts as not completed at position
            // 0.
            const Row p = progress.value(lessonId);
            const bool completed = intOf(p, "completed") != 0;
            const qint64 position = intOf(p, "position_seconds");
            const LessonAccess access = lessonAccess(lesson, ownership);
            qint64 percent = 0;
            if (completed) {
                percent = 100;
            } else if (duration > 0 && position > 0) {
                // Capped at 99 so that 100 is kept for completed lessons: 598 of 600 seconds
                // rounds to 100 but is reported as 99.
                percent = std::clamp<qint64>(std::llround(100.0 * double(position) / double(duration)), 0, 99);
            }
            ++lessonCount;
            totalDuration += duration;
            completedCount += completed ? 1 : 0;
            // Lessons weigh by duration, with a minimum of 1 so that one of unknown length still
            // counts towards the course.
            const double weight = double(std::max<qint64>(duration, 1));
            weightSum += weight;
            watchedSum += completed ? weight : std::clamp(double(position), 0.0, weight);
            // Picks the most recently updated lesson that is started, unfinished and open. The
            // isEmpty test is needed because a missing row reads as updated_at 0, which would beat
            // the initial -1. On equal times the earlier lesson in course order stays.
            if (!p.isEmpty() && !completed && access.unlocked && intOf(p, "updated_at") > continueUpdated) {
                continueUpdated = intOf(p, "updated_at");
                continueId = lessonId;
                continueTitle = textOf(lesson, "title");
                continuePosition = position;
            }
            lessons.push_back(Json{
                {"id", lessonId},
                {"fasl_id", intOf(fasl, "id")},
                {"sort_order", intOf(lesson, "sort_order")},
                {"title", toJson(textOf(lesson, "title"))},
                {"description", toJson(textOf(lesson, "description"))},
                {"duration_seconds", duration},
                {"has_video", !textOf(lesson, "media_file").isEmpty()},
                {"is_completed", completed},
                {"is_unlocked", access.unlocked},
                {"is_free", intOf(lesson, "is_free") != 0},
                {"lock_reason", nullableText(access.lockReason)},
                {"chunk_count", intOf(lesson, "chunk_count")},
                {"cover_url", fileUrl(origin, textOf(lesson, "cover_file"))},
                {"position_seconds", position},
                {"progress_percent", percent},
            });
        }
        fasls.push_back(Json{
            {"id", intOf(fasl, "id")},
            {"course_id", courseId},
            {"sort_order", intOf(fasl, "sort_order")},
            {"title", toJson(textOf(fasl, "title"))},
            {"description", toJson(textOf(fasl, "description"))},
            {"cover_url", fileUrl(origin, textOf(fasl, "cover_file"))},
            {"lessons", lessons},
        });
    }
    Json bookmarkedLessonIds = Json::array();
    for (qint64 id : bookmarkedLessons) {
        bookmarkedLessonIds.push_back(id);
    }
    Json bookmarkedFaslIds = Json::array();
    for (qint64 id : bookmarkedFasls) {
        bookmarkedFaslIds.push_back(id);
    }
    // A finished 600-second lesson and 150 seconds of a 300-second one give 750 / 900, reported as
    // 83. A course without lessons has weight 0 and gives 0 instead of dividing by zero.
    const qint64 coursePercent
        = weightSum > 0 ? std::clamp<qint64>(std::llround(100.0 * watchedSum / weightSum), 0, 100) : 0;
    return Json{
        {"id", courseId},
        {"title", toJson(textOf(course, "title"))},
        {"description", toJson(textOf(course, "description"))},
        {"price_toman", intOf(course, "price_toman")},
        {"has_purchase", ownership.owned},
        {"is_published", intOf(course, "is_published") != 0},
        {"allow_four_installments", intOf(course, "allow_four_installments") != 0},
        {"cover_url", fileUrl(origin, textOf(course, "cover_file"))},
        {"fasl_count", static_cast<qint64>(fasls.size())},
        {"lesson_count", lessonCount},
        {"duration_seconds", totalDuration},
        {"bookmarked_lesson_ids", bookmarkedLessonIds},
        {"bookmarked_fasl_ids", bookmarkedFaslIds},
        {"completed_lesson_count", completedCount},
        {"progress_percent", coursePercent},
        {"continue_lesson_id", continueId > 0 ? Json(continueId) : Json(nullptr)},
        {"continue_lesson_title", nullableText(continueTitle)},
        {"continue_position_seconds", continuePosition},
        {"search_index", toJson(textOf(course, "search_index"))},
        {"fasls", fasls},
    };
}

} // namespace lms::dev
