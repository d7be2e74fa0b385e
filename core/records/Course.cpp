/*
 * Converts lessons, chapters and courses between JSON and value types, and decides which lesson to
 * offer next. Decoding runs from Course down to Lesson through JsonFields::records, and a missing
 * percentage is worked out last from the fields already read. Lesson choice runs over flatLessons,
 * which gives the lessons in list order across chapters; primaryActionLesson and nextLessonAfter
 * both hand a range of it to firstToOffer.
 */
#include "records/Course.h"

#include "records/JsonFields.h"
#include "records/ProgressFormat.h"

#include <algorithm>

namespace lms {

Lesson Lesson::fromJson(const Json &json)
{
    const JsonFields f(json, "Lesson");
    Lesson l;
    l.id = f.integer("id");
    l.faslId = f.optionalInteger("fasl_id");
    l.sortOrder = f.integer("sort_order");
    l.title = f.requiredText("title");
    l.description = f.text("description");
    l.durationSeconds = f.integer("duration_seconds");
    l.hasVideo = f.boolean("has_video");
    l.isCompleted = f.boolean("is_completed");
    l.isUnlocked = f.boolean("is_unlocked");
    l.isFree = f.boolean("is_free");
    l.lockReason = f.optionalText("lock_reason");
    l.chunkCount = f.integer("chunk_count");
    l.coverUrl = f.optionalText("cover_url");
    l.positionSeconds = f.integer("position_seconds");
    // Must come after the duration, completion and position, which the fallback uses.
    l.progressPercent = f.isAbsent("progress_percent")
        ? ProgressFormat::lessonPercent(l.durationSeconds, l.isCompleted, l.positionSeconds)
        : f.integer("progress_percent");
    return l;
}

Json Lesson::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["fasl_id"] = jsonOf(faslId);
    j["sort_order"] = sortOrder;
    j["title"] = jsonOf(title);
    j["description"] = jsonOf(description);
    j["duration_seconds"] = durationSeconds;
    j["has_video"] = hasVideo;
    j["is_completed"] = isCompleted;
    j["is_unlocked"] = isUnlocked;
    j["is_free"] = isFree;
    j["lock_reason"] = jsonOf(lockReason);
    j["chunk_count"] = chunkCount;
    j["cover_url"] = jsonOf(coverUrl);
    j["position_seconds"] = positionSeconds;
    j["progress_percent"] = progressPercent;
    return j;
}

bool Lesson::canResume() const
{
    if (isCompleted) {
        return false;
    }
    // With a duration of 100, positions 5 to 91 can resume; a duration of 13 leaves none. A
    // duration below 1 counts as unknown and puts no upper limit on the position.
    return positionSeconds > 4 && (durationSeconds < 1 || positionSeconds < durationSeconds - 8);
}

qint64 Lesson::resumeSeconds() const
{
    return ProgressFormat::effectiveResumeSeconds(durationSeconds, isCompleted, positionSeconds);
}

Fasl Fasl::fromJson(const Json &json)
{
    const JsonFields f(json, "Fasl");
    Fasl c;
    c.id = f.integer("id");
    c.courseId = f.optionalInteger("course_id");
    c.sortOrder = f.integer("sort_order");
    c.title = f.requiredText("title");
    c.description = f.text("description");
    c.coverUrl = f.optionalText("cover_url");
    c.lessons = f.records<Lesson>("lessons");
    return c;
}

Json Fasl::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["course_id"] = jsonOf(courseId);
    j["sort_order"] = sortOrder;
    j["title"] = jsonOf(title);
    j["description"] = jsonOf(description);
    j["cover_url"] = jsonOf(coverUrl);
    Json lessonArray = Json::array();
    for (const Lesson &lesson : lessons) {
        lessonArray.push_back(lesson.toJson());
    }
    j["lessons"] = std::move(lessonArray);
    return j;
}

int fallbackCoursePercent(qint64 completedLessonCount, const QList<Fasl> &fasls, qint64 lessonCount)
{
    // Without chapters there are no durations to weigh, so lessons count equally: 3 of 12
    // completed is passed on as a total of 12 with 3 watched.
    if (fasls.isEmpty()) {
        return lessonCount > 0 ? ProgressFormat::coursePercent(lessonCount, completedLessonCount) : 0;
    }
    qint64 weights = 0;
    qint64 watched = 0;
    for (const Fasl &fasl : fasls) {
        for (const Lesson &lesson : fasl.lessons) {
            // A lesson of unknown length still weighs 1, so finishing it counts. For a finished
            // lesson of 600 seconds, one of 300 stopped at 100 and an unstarted one of 0, weights
            // is 901 and watched 700.
            const qint64 weight = std::max<qint64>(lesson.durationSeconds, 1);
            weights += weight;
            // A finished lesson counts in full whatever its position; otherwise the position is
            // clamped, so that a negative or too large one cannot take watched outside 0 to
            // weights.
            watched += lesson.isCompleted ? weight : std::clamp<qint64>(lesson.positionSeconds, 0, weight);
        }
    }
    return ProgressFormat::coursePercent(weights, watched);
}

Course Course::fromJson(const Json &json)
{
    const JsonFields f(json, "Course");
    Course c;
    c.id = f.integer("id");
    c.title = f.text("title");
    c.description = f.text("description");
    c.priceToman = f.integer("price_toman");
    c.hasPurchase = f.boolean("has_purchase");
    c.isPublished = f.boolean("is_published");
    c.allowFourInstallments = f.boolean("allow_four_installments");
    c.coverUrl = f.optionalText("cover_url");
    c.faslCount = f.integer("fasl_count");
    c.lessonCount = f.integer("lesson_count");
    c.durationSeconds = f.integer("duration_seconds");
    c.bookmarkedLessonIds = f.integerList("bookmarked_lesson_ids");
    c.bookmarkedFaslIds = f.integerList("bookmarked_fasl_ids");
    c.completedLessonCount = f.integer("completed_lesson_count");
    c.continueLessonId = f.optionalInteger("continue_lesson_id");
    c.continueLessonTitle = f.optionalText("continue_lesson_title");
    c.continuePositionSeconds = f.integer("continue_position_seconds");
    c.searchIndex = f.text("search_index");
    c.fasls = f.records<Fasl>("fasls");
    // Read last: the fallback needs the completed count, the chapters and the lesson count, and
    // would see their defaults if it ran earlier.
    c.progressPercent = f.isAbsent("progress_percent")
        ? fallbackCoursePercent(c.completedLessonCount, c.fasls, c.lessonCount)
        : f.integer("progress_percent");
    return c;
}

Json Course::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["title"] = jsonOf(title);
    j["description"] = jsonOf(description);
    j["price_toman"] = priceToman;
    j["has_purchase"] = hasPurchase;
    j["is_published"] = isPublished;
    j["allow_four_installments"] = allowFourInstallments;
    j["cover_url"] = jsonOf(coverUrl);
    j["fasl_count"] = faslCount;
    j["lesson_count"] = lessonCount;
    j["duration_seconds"] = durationSeconds;
    j["bookmarked_lesson_ids"] = Json(std::vector<qint64>(bookmarkedLessonIds.begin(), bookmarkedLessonIds.end()));
    j["bookmarked_fasl_ids"] = Json(std::vector<qint64>(bookmarkedFaslIds.begin(), bookmarkedFaslIds.end()));
    j["completed_lesson_count"] = completedLessonCount;
    j["progress_percent"] = progressPercent;
    j["continue_lesson_id"] = jsonOf(continueLessonId);
    j["continue_lesson_title"] = jsonOf(continueLessonTitle);
    j["continue_position_seconds"] = continuePositionSeconds;
    j["search_index"] = jsonOf(searchIndex);
    Json faslArray = Json::array();
    for (const Fasl &fasl : fasls) {
        faslArray.push_back(fasl.toJson());
    }
    j["fasls"] = std::move(faslArray);
    return j;
}

QList<Lesson> Course::flatLessons() const
{
    QList<Lesson> out;
    for (const Fasl &fasl : fasls) {
        // Chapter order first, then lesson order inside the chapter; sortOrder is not looked at.
        out.append(fasl.lessons);
    }
    return out;
}

std::optional<Lesson> Course::lessonById(qint64 lessonId) const
{
    for (const Fasl &fasl : fasls) {
        for (const Lesson &lesson : fasl.lessons) {
            if (lesson.id == lessonId) {
                // The first match wins if an id occurs twice, and the caller gets a copy.
                return lesson;
            }
        }
    }
    return std::nullopt;
}

std::optional<Lesson> Course::continueLesson() const
{
    // Empty both when no lesson is named and when the named one is not among the chapters held
    // here.
    return continueLessonId ? lessonById(*continueLessonId) : std::nullopt;
}

namespace {

// The first unfinished playable lesson of the range, else its first playable one.
std::optional<Lesson> firstToOffer(QList<Lesson>::const_iterator begin, QList<Lesson>::const_iterator end)
{
    // Two passes, so an unfinished lesson late in the range beats a finished one at its start.
    // With a finished playable, a locked and an unfinished playable lesson, the third is chosen;
    // once that is finished too, the first is.
    const auto unfinished = std::find_if(begin, end, [](const Lesson &l) { return l.isPlayable() && !l.isCompleted; });
    if (unfinished != end) {
        return *unfinished;
    }
    const auto playable = std::find_if(begin, end, [](const Lesson &l) { return l.isPlayable(); });
    if (playable != end) {
        return *playable;
    }
    return std::nullopt;
}

} // namespace

std::optional<Lesson> Course::primaryActionLesson() const
{
    // The continue lesson wins even when completed, but only while playable; a locked one or one
    // without video falls through to the search from the start.
    if (const auto cont = continueLesson(); cont && cont->isPlayable()) {
        return cont;
    }
    const QList<Lesson> lessons = flatLessons();
    return firstToOffer(lessons.cbegin(), lessons.cend());
}

std::optional<Lesson> Course::nextLessonAfter(const Lesson &lesson) const
{
    const QList<Lesson> lessons = flatLessons();
    const auto at = std::find_if(lessons.cbegin(), lessons.cend(), [&](const Lesson &l) { return l.id == lesson.id; });
    // Matched by id only, so an outdated copy of the lesson still finds its place. An unknown id
    // offers nothing.
    if (at == lessons.cend()) {
        return std::nullopt;
    }
    // The range begins one past the lesson, which leaves the lesson itself out; after the last
    // lesson the range is empty and so is the result.
    return firstToOffer(std::next(at), lessons.cend());
}

} // namespace lms
