/*
 * Carries out the course, playback, note, bookmark and meeting requests as coroutines: each builds
 * an ApiRequest, passes it to send() and decodes the body with a ResponseEnvelope helper. Course
 * lists and course details ask the network first, store a good answer in the JSON cache and fall
 * back to the stored copy when that fails. The other requests let their errors reach the caller,
 * except endPlayback, which logs them and gives up quietly.
 */
#include "repository/LmsRepository.h"

#include "api/ApiClient.h"
#include "api/ApiException.h"
#include "repository/ResponseEnvelope.h"
#include "storage/JsonCacheStore.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>

namespace lms {

Q_LOGGING_CATEGORY(lcRepository, "lms.repository")

using namespace ResponseEnvelope;

namespace {

// Writes the form that coursesFromCache reads back, so Course::toJson and Course::fromJson have to
// stay a matching pair. Starting from Json::array() stores an empty list as a list and not as
// null.
Json coursesJson(const QList<Course> &courses)
{
    Json array = Json::array();
    for (const Course &course : courses) {
        array.push_back(course.toJson());
    }
    return array;
}

// Missing or null data counts as an empty list. Other data that is not a list throws
// JsonTypeError, as a malformed course may; callers catch that type to recognise a damaged entry.
QList<Course> coursesFromCache(const Json &entry)
{
    QList<Course> courses;
    const auto data = entry.find("data");
    if (data == entry.end() || data->is_null()) {
        return courses;
    }
    if (!data->is_array()) {
        throw JsonTypeError(QStringLiteral("data"), QStringLiteral("a list"));
    }
    for (const Json &item : *data) {
        courses.append(Course::fromJson(item));
    }
    return courses;
}

// Leaves the request's body unset, where other calls pass an empty JSON object.
ApiRequest postWithoutBody(const QString &path)
{
    return ApiRequest{"POST", path};
}

} // namespace

// Keeps references to the client and both caches without owning them, so all three must outlive
// the repository.
LmsRepository::LmsRepository(ApiClient &api, JsonCacheStore &jsonCache, MediaCacheStore &mediaCache,
                             ImageOptimizer optimizer)
    : m_api(api), m_jsonCache(jsonCache), m_mediaCache(mediaCache), m_optimizer(std::move(optimizer))
{
}

// The request is taken by value so that the coroutine owns it while it is suspended.
QCoro::Task<ApiResponse> LmsRepository::send(ApiRequest request)
{
    co_return co_await m_api.send(std::move(request));
}

// Wraps the data in an entry of the form {"cached_at": ..., "data": ...}. The readers here look
// only at "data", so that name must match theirs. Key and data are taken by value because the
// coroutine still needs them after it has suspended.
QCoro::Task<void> LmsRepository::writeCache(QString key, Json data)
{
    Json entry = Json::object();
    // Local time, written without a UTC offset, so it cannot be compared directly with times from
    // another zone.
    entry["cached_at"] = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString();
    entry["data"] = std::move(data);
    co_await m_jsonCache.writeMap(key, std::move(entry));
}

// Shared by the catalogue and the student's own courses. The flag in the result tells the caller
// which way the list came: false for a fresh answer, true for the cached copy.
QCoro::Task<CachedListResult<Course>> LmsRepository::cachedCourseList(QString path, QString cacheKey)
{
    // Kept outside the handler because C++ does not allow co_await inside a catch block: the cache
    // can only be read after the handler has ended, and the error is still needed then.
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await send(ApiRequest::get(path));
        // Decoding comes before the cache write, so a malformed answer throws here and the last
        // good entry stays in place.
        QList<Course> courses = dataList<Course>(response.body);
        co_await writeCache(cacheKey, coursesJson(courses));
        co_return CachedListResult<Course>{std::move(courses), false};
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<Json> cached = co_await m_jsonCache.readMap(cacheKey);
    // With nothing stored, the caller gets the original error and so learns why the request
    // failed, not merely that the cache was empty.
    if (!cached) {
        std::rethrow_exception(failure);
    }
    try {
        co_return CachedListResult<Course>{coursesFromCache(*cached), true};
    } catch (const JsonTypeError &) {
        // A damaged cache entry is no answer; the request's own error is.
        std::rethrow_exception(failure);
    }
}

QCoro::Task<CachedListResult<Course>> LmsRepository::catalogCached()
{
    co_return co_await cachedCourseList(QStringLiteral("/api/catalog"), QStringLiteral("catalog"));
}

// The key "my_courses" is also read by peekMyCoursesCache; the two must change together.
QCoro::Task<CachedListResult<Course>> LmsRepository::myCoursesCached()
{
    co_return co_await cachedCourseList(QStringLiteral("/api/my-courses"), QStringLiteral("my_courses"));
}

// Reads the cache without sending a request. No entry and a damaged entry both give nullopt, while
// a stored empty list gives a result holding no courses, so callers can tell "nothing known" from
// "no courses".
QCoro::Task<std::optional<CachedListResult<Course>>> LmsRepository::peekMyCoursesCache()
{
    const std::optional<Json> cached = co_await m_jsonCache.readMap(QStringLiteral("my_courses"));
    if (!cached) {
        co_return std::nullopt;
    }
    try {
        co_return CachedListResult<Course>{coursesFromCache(*cached), true};
    } catch (const JsonTypeError &) {
        co_return std::nullopt;
    }
}

// The same network-first path as cachedCourseList, for one course. Each course has its own entry,
// for example "course_12" for id 12, so storing one does not replace another.
QCoro::Task<CachedItemResult<Course>> LmsRepository::courseDetailCached(qint64 courseId)
{
    const QString cacheKey = QStringLiteral("course_%1").arg(courseId);
    std::exception_ptr failure;
    try {
        const ApiResponse response = co_await send(ApiRequest::get(QStringLiteral("/api/catalog/%1").arg(courseId)));
        Course course = dataItem<Course>(response.body);
        co_await writeCache(cacheKey, course.toJson());
        co_return CachedItemResult<Course>{std::move(course), false};
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<Json> cached = co_await m_jsonCache.readMap(cacheKey);
    if (cached) {
        const auto data = cached->find("data");
        // An object is required here: null or missing data is no usable course, unlike in the
        // lists, where it reads as empty. Such an entry falls through to the rethrow below.
        if (data != cached->end() && data->is_object()) {
            try {
                co_return CachedItemResult<Course>{Course::fromJson(*data), true};
            } catch (const JsonTypeError &) {
                // Only logged, so that the caller still receives the request's own error and not
                // one about the cache.
                qCWarning(lcRepository) << "cached course entry is damaged:" << cacheKey;
            }
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<QList<CoursePdfDoc>> LmsRepository::coursePdfs(qint64 courseId)
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/courses/%1/pdfs").arg(courseId)));
    co_return dataList<CoursePdfDoc>(r.body);
}

// Only builds the path and sends nothing. Course 7 and PDF 3 give "/api/courses/7/pdfs/3/stream",
// which downloadAuthBytes can take as it stands.
QString LmsRepository::coursePdfStreamPath(qint64 courseId, qint64 pdfId)
{
    return QStringLiteral("/api/courses/%1/pdfs/%2/stream").arg(courseId).arg(pdfId);
}

QCoro::Task<PdfDownloadLink> LmsRepository::issuePdfDownload(qint64 courseId, qint64 pdfId)
{
    const ApiResponse r = co_await send(ApiRequest::post(
        QStringLiteral("/api/courses/%1/pdfs/%2/download-token").arg(courseId).arg(pdfId), Json::object()));
    co_return dataItem<PdfDownloadLink>(r.body);
}

QCoro::Task<CallSlotsPayload> LmsRepository::courseCallSlots(qint64 courseId)
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/courses/%1/call-slots").arg(courseId)));
    co_return dataItem<CallSlotsPayload>(r.body);
}

QCoro::Task<QList<CallBooking>> LmsRepository::myCourseCallBookings(qint64 courseId)
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/courses/%1/call-bookings").arg(courseId)));
    co_return dataList<CallBooking>(r.body);
}

// startsAt is forwarded as given, without parsing or checking, so the caller must supply a time in
// the form the server accepts.
QCoro::Task<CallBooking> LmsRepository::bookCourseCall(qint64 courseId, QString startsAt)
{
    const Json payload = Json{{"starts_at", startsAt.toStdString()}};
    const ApiResponse r
        = co_await send(ApiRequest::post(QStringLiteral("/api/courses/%1/call-bookings").arg(courseId), payload));
    co_return dataItem<CallBooking>(r.body);
}

QCoro::Task<PlaybackSession> LmsRepository::startPlayback(qint64 lessonId, bool prefetch)
{
    // The flag is sent only when true; an ordinary start sends an empty object and not "prefetch":
    // false.
    const Json body = prefetch ? Json{{"prefetch", true}} : Json::object();
    const ApiResponse r
        = co_await send(ApiRequest::post(QStringLiteral("/api/lessons/%1/playback").arg(lessonId), body));
    co_return topLevel<PlaybackSession>(r.body);
}

// The answer's content is ignored, but a failed request still throws, so the caller decides
// whether a missed heartbeat matters.
QCoro::Task<void> LmsRepository::heartbeat(QString sessionToken, qint64 positionSeconds, qint64 playedSeconds,
                                           bool isPlaying)
{
    Json body = Json::object();
    body["position_seconds"] = positionSeconds;
    body["played_seconds"] = playedSeconds;
    body["is_playing"] = isPlaying;
    co_await send(ApiRequest::post(QStringLiteral("/api/playback/%1/heartbeat").arg(sessionToken), body));
}

QCoro::Task<void> LmsRepository::endPlayback(QString sessionToken)
{
    // A session left open counts against the student until the server expires it, so an end the
    // server failed to handle (5xx), or one answered by a page that is not the platform's (a
    // proxy's or portal's HTML), is asked again; its other answers are final. Lost connections
    // are already retried below this.
    constexpr int kAttempts = 3;
    // Multiplied by the attempt number: 300 ms after the first try and 600 ms after the second.
    // The third try ends the loop, so the pauses add up to at most 900 ms, besides the time of the
    // requests.
    constexpr std::chrono::milliseconds kPause{300};
    // Lives in the coroutine's own frame and becomes null when the client is destroyed. It can
    // therefore be tested after a pause without touching this object, which may be gone by then.
    const QPointer<ApiClient> api(&m_api);
    for (int attempt = 1;; ++attempt) {
        // Reset on each round, so a failure that does not set it, such as an exception other than
        // ApiException, ends the loop.
        bool askAgain = false;
        try {
            const ApiResponse response
                = co_await send(postWithoutBody(QStringLiteral("/api/playback/%1/end").arg(sessionToken)));
            // The platform answers in JSON or not at all; text that is not JSON decodes to a string.
            if (!response.body.is_string()) {
                co_return;
            }
            qCInfo(lcRepository) << "ending a playback session got an answer that is not the platform's";
            askAgain = true;
        } catch (const ApiException &e) {
            qCInfo(lcRepository) << "ending a playback session failed:" << e.what();
            // A failure without a status counts as 0 and is not repeated here. For example, 503
            // asks again, while 404 or no status stops.
            askAgain = e.status().value_or(0) >= 500;
        } catch (const std::exception &e) {
            qCInfo(lcRepository) << "ending a playback session failed:" << e.what();
        } catch (...) {
            qCInfo(lcRepository) << "ending a playback session failed";
        }
        // Checked before the pause, so the last attempt returns at once and does not sleep for
        // nothing.
        if (!askAgain || attempt == kAttempts) {
            co_return;
        }
        // Placed after the handlers because co_await is not allowed inside them. The client has to
        // be checked after this and before the next send(), which reaches it through this object.
        co_await QCoro::sleepFor(kPause * attempt);
        // The client's services went away meanwhile (signed out, closed): nothing to ask with.
        if (api.isNull()) {
            co_return;
        }
    }
}

QCoro::Task<void> LmsRepository::completeLesson(qint64 lessonId)
{
    co_await send(ApiRequest::post(QStringLiteral("/api/lessons/%1/complete").arg(lessonId), Json::object()));
}

// Without a lesson id the query is left out altogether, so the request is not narrowed to one
// lesson.
QCoro::Task<QList<LessonNote>> LmsRepository::lessonNotes(std::optional<qint64> lessonId)
{
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/notes"));
    if (lessonId) {
        request.query = {{QStringLiteral("lesson_id"), QString::number(*lessonId)}};
    }
    const ApiResponse r = co_await send(request);
    co_return dataList<LessonNote>(r.body);
}

QCoro::Task<LessonNote> LmsRepository::createLessonNote(qint64 lessonId, QString body, qint64 positionSeconds)
{
    Json json = Json::object();
    json["lesson_id"] = lessonId;
    json["body"] = body.toStdString();
    json["position_seconds"] = positionSeconds;
    const ApiResponse r = co_await send(ApiRequest::post(QStringLiteral("/api/notes"), json));
    co_return dataItem<LessonNote>(r.body);
}

// Sends only the new text; the note's lesson and position are not part of this request.
QCoro::Task<LessonNote> LmsRepository::updateLessonNote(qint64 noteId, QString body)
{
    const Json payload = Json{{"body", body.toStdString()}};
    const ApiResponse r = co_await send(ApiRequest::post(QStringLiteral("/api/notes/%1/update").arg(noteId), payload));
    co_return dataItem<LessonNote>(r.body);
}

QCoro::Task<void> LmsRepository::deleteLessonNote(qint64 noteId)
{
    co_await send(ApiRequest{"DELETE", QStringLiteral("/api/notes/%1").arg(noteId)});
}

QCoro::Task<QList<BookmarkItem>> LmsRepository::bookmarks()
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/bookmarks")));
    co_return dataList<BookmarkItem>(r.body);
}

namespace {

// Used for saving and for removing, so both name a bookmark in the same way. An absent id is left
// out and not sent as null. Whether the ids suit the kind is not checked here.
Json bookmarkBody(const QString &kind, std::optional<qint64> faslId, std::optional<qint64> lessonId)
{
    Json body = Json::object();
    body["kind"] = kind.toStdString();
    if (lessonId) {
        body["lesson_id"] = *lessonId;
    }
    if (faslId) {
        body["fasl_id"] = *faslId;
    }
    return body;
}

} // namespace

QCoro::Task<BookmarkItem> LmsRepository::saveBookmark(QString kind, std::optional<qint64> faslId,
                                                      std::optional<qint64> lessonId, qint64 positionSeconds)
{
    Json body = bookmarkBody(kind, faslId, lessonId);
    // Added only when saving, and sent even when it is 0; removal identifies a bookmark without
    // its position.
    body["position_seconds"] = positionSeconds;
    const ApiResponse r = co_await send(ApiRequest::post(QStringLiteral("/api/bookmarks"), body));
    co_return dataItem<BookmarkItem>(r.body);
}

QCoro::Task<void> LmsRepository::removeBookmark(QString kind, std::optional<qint64> faslId,
                                                std::optional<qint64> lessonId)
{
    co_await send(ApiRequest::post(QStringLiteral("/api/bookmarks/remove"), bookmarkBody(kind, faslId, lessonId)));
}

QCoro::Task<StudentStats> LmsRepository::studentStats()
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/stats")));
    co_return topLevel<StudentStats>(r.body);
}

QCoro::Task<QList<MeetingEvent>> LmsRepository::studentMeetings()
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/meetings")));
    co_return dataList<MeetingEvent>(r.body);
}

// Fetches raw content through the same client as the other requests. Throws StateError for an
// empty body or for one that starts like a web page or a JSON object, in addition to the errors of
// the request itself.
QCoro::Task<QByteArray> LmsRepository::downloadAuthBytes(QString pathOrUrl)
{
    QString target = pathOrUrl;
    // A bare relative path gets a leading slash: "files/a.ogg" becomes "/files/a.ogg", while
    // "/files/a.ogg" and a full http address stay unchanged.
    if (!target.startsWith(QLatin1String("http")) && !target.startsWith(QLatin1Char('/'))) {
        target.prepend(QLatin1Char('/'));
    }
    ApiRequest request = ApiRequest::get(target);
    request.headers.set("accept", "*/*");
    // Selects raw bytes, which is why the result is read from r.bytes below and not from r.body.
    request.responseType = ResponseType::bytes;
    const ApiResponse r = co_await send(request);
    const QByteArray &bytes = r.bytes;
    if (bytes.isEmpty()) {
        throw StateError(QStringLiteral("empty voice payload"));
    }
    if (bytes.size() < 15) {
        co_return bytes;
    }
    const QByteArray head = bytes.left(15);
    // Only the beginning is examined, whatever the size of the content. Trimming first means that
    // a JSON object is also recognised after leading spaces or line breaks.
    if (head.contains("<!DOCTYPE") || head.contains("<html") || head.trimmed().startsWith('{')) {
        throw StateError(QStringLiteral("voice endpoint returned non-audio body"));
    }
    co_return bytes;
}

} // namespace lms
