/*
 * Registers the student's learning API: catalog, course PDFs, instructor calls, notes, bookmarks,
 * statistics and meetings. A handler that takes a body validates it before touching the database,
 * then checks ownership or existence, writes, and reads the row back through the same SELECT the
 * listing uses, so both give the same JSON. Ownership of a course is enforced by ownedCourse(),
 * while notes and bookmarks are bound to the user inside their SQL. Errors leave as HttpError from
 * wherever they are found.
 */
#include "CourseRecords.h"
#include "Routes.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>

namespace lms::dev {

namespace {

// An empty QVariant converts to 0, so a NULL id reads as 0. Code below tests nullable ids with > 0
// for that reason.
qint64 intOf(const Row &row, const char *key)
{
    return row.value(QString::fromLatin1(key)).toLongLong();
}

QString textOf(const Row &row, const char *key)
{
    return row.value(QString::fromLatin1(key)).toString();
}

// The course is looked up before ownership is tested, and a course the user does not own answers
// 402. Several handlers call this only for the exception and drop the row.
Row ownedCourse(ServerContext &context, qint64 userId, qint64 courseId)
{
    Row course = publishedCourse(*context.db, courseId);
    if (!ownershipOf(*context.db, userId, courseId).owned) {
        throw HttpError(402, QStringLiteral("برای این بخش باید دوره را خریداری کنید."));
    }
    return course;
}

Json noteJson(const Row &row)
{
    return Json{
        {"id", intOf(row, "id")},
        {"course_id", intOf(row, "course_id")},
        {"fasl_id", intOf(row, "fasl_id")},
        {"lesson_id", intOf(row, "lesson_id")},
        {"position_seconds", intOf(row, "position_seconds")},
        {"body", toJson(textOf(row, "body"))},
        {"course_title", toJson(textOf(row, "course_title"))},
        {"fasl_title", toJson(textOf(row, "fasl_title"))},
        {"lesson_title", toJson(textOf(row, "lesson_title"))},
        {"created_at", toJson(isoTime(intOf(row, "created_at")))},
        {"updated_at", toJson(isoTime(intOf(row, "updated_at")))},
    };
}

// A note stores only its lesson; the chapter and course come from the joins. Callers append their
// own WHERE, so the trailing space matters, and noteJson() relies on the aliases given here.
const QString kNoteSelect = QStringLiteral(
    "SELECT n.*, f.course_id AS course_id, l.fasl_id AS fasl_id, c.title AS course_title, f.title AS fasl_title, "
    "l.title AS lesson_title FROM notes n JOIN lessons l ON l.id = n.lesson_id JOIN fasls f ON f.id = l.fasl_id "
    "JOIN courses c ON c.id = f.course_id ");

// The user is part of the condition, so another student's note gives the same 404 as one that does
// not exist. The update and delete handlers use this as their guard.
Json noteById(Database &db, qint64 noteId, qint64 userId)
{
    const auto row = db.one(kNoteSelect + QStringLiteral("WHERE n.id = ? AND n.user_id = ?"), {noteId, userId});
    if (!row) {
        notFound(QStringLiteral("یادداشت یافت نشد."));
    }
    return noteJson(*row);
}

Json bookmarkJson(const Row &row)
{
    // The kind decides whether lesson_id is shown. The chapter id comes from the bookmark row
    // alone, so a lesson bookmark saved without one has a null fasl_id even though its chapter
    // title is filled in through the lesson.
    const bool lesson = textOf(row, "kind") == QLatin1String("lesson");
    return Json{
        {"id", intOf(row, "id")},
        {"kind", toJson(textOf(row, "kind"))},
        {"course_id", intOf(row, "course_id")},
        {"fasl_id", intOf(row, "fasl_id") > 0 ? Json(intOf(row, "fasl_id")) : Json(nullptr)},
        {"lesson_id", lesson ? Json(intOf(row, "lesson_id")) : Json(nullptr)},
        {"position_seconds", intOf(row, "position_seconds")},
        {"course_title", toJson(textOf(row, "course_title"))},
        {"fasl_title", nullableText(textOf(row, "fasl_title"))},
        {"lesson_title", nullableText(textOf(row, "lesson_title"))},
    };
}

// A chapter bookmark finds its title through f, a lesson bookmark without a chapter id through its
// lesson and lf. The left joins keep a row for which one of these paths is empty; an inner join
// would drop it.
const QString kBookmarkSelect = QStringLiteral(
    "SELECT b.*, c.title AS course_title, COALESCE(f.title, lf.title) AS fasl_title, l.title AS lesson_title "
    "FROM bookmarks b JOIN courses c ON c.id = b.course_id LEFT JOIN lessons l ON l.id = b.lesson_id "
    "LEFT JOIN fasls f ON f.id = b.fasl_id LEFT JOIN fasls lf ON lf.id = l.fasl_id ");

// Call slotList: every half hour from 10:00 to 16:00 Tehran time on the next seven days, minus booked ones.
QStringList freeSlots(Database &db, qint64 courseId)
{
    // Bookings are collected for the whole course, whoever made them, since one slot serves one
    // student. Only scheduled ones block a slot, so any other status frees it again.
    QSet<QString> booked;
    for (const Row &row : db.all(QStringLiteral("SELECT starts_at FROM call_bookings WHERE course_id = ? AND "
                                                "status = 'scheduled'"),
                                 {courseId})) {
        booked.insert(textOf(row, "starts_at"));
    }
    // A fixed offset of 12600 seconds, +03:30, with no daylight saving rules.
    const QTimeZone tehran(3 * 3600 + 1800);
    // The day is taken in Tehran, not UTC: at 21:00 UTC it is already 00:30 of the next day there,
    // and counting has to start from that day.
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(tehran).date();
    QStringList slotList;
    // Starts at 1, so today is not offered. Seven days in a row hold exactly one Friday, which
    // leaves 6 days of 12 slots, 72 when nothing is booked.
    for (int d = 1; d <= 7; ++d) {
        const QDate date = today.addDays(d);
        if (date.dayOfWeek() == 5) {
            continue; // Friday
        }
        // Counts half hours since midnight: 20 is 10:00, 25 is 12:30 and 31 is 15:30, the last
        // start, whose call ends at 16:00.
        for (int halfHour = 20; halfHour < 32; ++halfHour) {
            const QDateTime start(date, QTime(halfHour / 2, (halfHour % 2) * 30), tehran);
            // This text is the slot's identity. It is compared with stored bookings and with what
            // the client posts, so changing the format would make existing bookings stop blocking
            // their slots.
            const QString text = start.toString(Qt::ISODate);
            if (!booked.contains(text)) {
                slotList.append(text);
            }
        }
    }
    return slotList;
}

// The start and end are stored as ISO text and pass through unchanged, while created_at is stored
// in seconds and needs isoTime(). The row must come from a query that joins the course title.
Json bookingJson(const Row &row)
{
    return Json{
        {"id", intOf(row, "id")},
        {"course_id", intOf(row, "course_id")},
        {"user_id", intOf(row, "user_id")},
        {"starts_at", toJson(textOf(row, "starts_at"))},
        {"ends_at", toJson(textOf(row, "ends_at"))},
        {"status", toJson(textOf(row, "status"))},
        {"student_note", nullableText(textOf(row, "student_note"))},
        {"course_title", toJson(textOf(row, "course_title"))},
        {"created_at", toJson(isoTime(intOf(row, "created_at")))},
    };
}

} // namespace

void registerLearningRoutes(Router &router, ServerContext &context)
{
    // The handlers run after this function has returned. What they capture by reference must
    // therefore outlive the router, which holds for context and the database as long as their
    // owner keeps them; locals of this function have to be captured by copy.
    Database &db = *context.db;

    router.add("GET", QStringLiteral("/api/catalog"), Access::SessionSigned, [&](Request &request) {
        Json list = Json::array();
        for (const Row &course : db.all(QStringLiteral("SELECT * FROM courses WHERE is_published = 1 "
                                                       "ORDER BY sort_order, id"))) {
            list.push_back(courseJson(context, request.origin, request.userId, course));
        }
        return Response::data(list);
    });

    router.add("GET", QStringLiteral("/api/catalog/{id}"), Access::SessionSigned, [&](Request &request) {
        return Response::data(courseJson(context, request.origin, request.userId, publishedCourse(db, request.ids[0])));
    });

    router.add("GET", QStringLiteral("/api/my-courses"), Access::SessionSigned, [&](Request &request) {
        Json list = Json::array();
        // EXISTS instead of a join keeps a course with several purchases from being listed more
        // than once. A partly paid purchase counts as well as a full one.
        for (const Row &course :
             db.all(QStringLiteral("SELECT c.* FROM courses c WHERE c.is_published = 1 AND EXISTS (SELECT 1 FROM "
                                   "purchases p WHERE p.course_id = c.id AND p.user_id = ? AND p.status IN "
                                   "('paid', 'partial')) ORDER BY c.sort_order, c.id"),
                    {request.userId})) {
            list.push_back(courseJson(context, request.origin, request.userId, course));
        }
        return Response::data(list);
    });

    // Course PDFs.
    router.add("GET", QStringLiteral("/api/courses/{id}/pdfs"), Access::SessionSigned, [&](Request &request) {
        // Called for its exception only; the ids in the path say nothing about what the user has
        // bought.
        ownedCourse(context, request.userId, request.ids[0]);
        Json list = Json::array();
        for (const Row &pdf : db.all(QStringLiteral("SELECT * FROM pdfs WHERE course_id = ? ORDER BY sort_order, id"),
                                     {request.ids[0]})) {
            // The size is read from disk for each listing. QFileInfo reports 0 for a file that
            // does not exist, so one absent file does not fail the whole list.
            list.push_back(
                Json{{"id", intOf(pdf, "id")},
                     {"course_id", intOf(pdf, "course_id")},
                     {"title", toJson(textOf(pdf, "title"))},
                     {"is_protected", intOf(pdf, "is_protected") != 0},
                     {"sort_order", intOf(pdf, "sort_order")},
                     {"bytes", QFileInfo(context.dataPath(QStringLiteral("files/") + textOf(pdf, "file"))).size()}});
        }
        return Response::data(list);
    });
    // Matching the course as well as the id ties the file to the course whose ownership was
    // checked. If file 9 belongs to course 2, asking for it under course 1 answers 404.
    const auto pdfRow = [&](qint64 courseId, qint64 pdfId) {
        const auto row = db.one(QStringLiteral("SELECT * FROM pdfs WHERE id = ? AND course_id = ?"), {pdfId, courseId});
        if (!row) {
            notFound(QStringLiteral("فایل یافت نشد."));
        }
        return *row;
    };
    // Reads the whole file into memory. A row whose file cannot be opened gives the same 404 as a
    // missing row.
    const auto pdfBytes = [&](const Row &pdf) {
        QFile file(context.dataPath(QStringLiteral("files/") + textOf(pdf, "file")));
        if (!file.open(QIODevice::ReadOnly)) {
            notFound(QStringLiteral("فایل یافت نشد."));
        }
        return file.readAll();
    };
    // pdfRow and pdfBytes are locals, so they are copied into the handler; a reference to them
    // would dangle by the first request.
    router.add("GET", QStringLiteral("/api/courses/{id}/pdfs/{id}/stream"), Access::SessionSigned,
               [&, pdfRow, pdfBytes](Request &request) {
                   ownedCourse(context, request.userId, request.ids[0]);
                   Response response
                       = Response::bytes(pdfBytes(pdfRow(request.ids[0], request.ids[1])), "application/pdf");
                   // Keeps clients and proxies from storing the document, which matters for files
                   // that may be viewed but not downloaded.
                   response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
                   return response;
               });
    router.add("POST", QStringLiteral("/api/courses/{id}/pdfs/{id}/download-token"), Access::SessionSigned,
               [&, pdfRow, pdfBytes](Request &request) {
                   // The result is dropped: the call only refuses a malformed body with 400 or
                   // 422. An empty body passes.
                   request.jsonObject();
                   ownedCourse(context, request.userId, request.ids[0]);
                   const Row pdf = pdfRow(request.ids[0], request.ids[1]);
                   // A protected file never gets a link; the stream route remains the way to view
                   // it.
                   if (intOf(pdf, "is_protected") != 0) {
                       throw HttpError(
                           403,
                           QStringLiteral(
                               "این فایل فقط قابل مشاهده است و دانلود نمی‌شود."));
                   }
                   const QString token = randomHex(24);
                   const int lifetime = 300;
                   // The expiry is stored as an absolute time, so the link route needs only one
                   // comparison. The same lifetime goes to the client as expires_in.
                   db.exec(
                       QStringLiteral("INSERT INTO pdf_links (token, pdf_id, user_id, expires_at) VALUES (?, ?, ?, ?)"),
                       {token, intOf(pdf, "id"), request.userId, nowSeconds() + lifetime});
                   return Response::data(Json{{"url", toJson(request.origin + QStringLiteral("/files/pdf/") + token)},
                                              {"token", toJson(token)},
                                              {"expires_in", lifetime}});
               });
    // The short-lived link itself works without signing: the browser or a plain client fetches it.
    router.add("GET", QStringLiteral("/files/pdf/{token}"), Access::Open, [&, pdfBytes](Request &request) {
        // The comparison is strict: a link made at second 1000 works through 1299 and fails at
        // 1300. An unknown token and an expired one give the same answer. Fetching does not use
        // the link up, so it can be repeated until then.
        const auto link = db.one(QStringLiteral("SELECT p.* FROM pdf_links k JOIN pdfs p ON p.id = k.pdf_id "
                                                "WHERE k.token = ? AND k.expires_at > ?"),
                                 {request.params[0], nowSeconds()});
        if (!link) {
            notFound(QStringLiteral("پیوند دانلود منقضی شده است."));
        }
        Response response = Response::bytes(pdfBytes(*link), "application/pdf");
        // The query selects the columns of pdfs, so the number in the file name is the PDF's id,
        // not the course's.
        response.headers.append(qMakePair(QByteArray("Content-Disposition"),
                                          QByteArray("attachment; filename=\"course-")
                                              + QByteArray::number(intOf(*link, "id")) + ".pdf\""));
        return response;
    });

    // Instructor calls.
    router.add("GET", QStringLiteral("/api/courses/{id}/call-slots"), Access::SessionSigned, [&](Request &request) {
        ownedCourse(context, request.userId, request.ids[0]);
        Json slotList = Json::array();
        for (const QString &slot : freeSlots(db, request.ids[0])) {
            slotList.push_back(toJson(slot));
        }
        // The 30 minutes repeat the step used in freeSlots() and the 1800 seconds added when
        // booking; the three have to change together.
        return Response::data(Json{{"slots", slotList}, {"slot_minutes", 30}});
    });
    // Supplies the course title that bookingJson() expects. It is a local string, hence the copies
    // in the captures below.
    const QString bookingSelect = QStringLiteral(
        "SELECT b.*, c.title AS course_title FROM call_bookings b JOIN courses c ON c.id = b.course_id ");
    router.add("GET", QStringLiteral("/api/courses/{id}/call-bookings"), Access::SessionSigned,
               [&, bookingSelect](Request &request) {
                   ownedCourse(context, request.userId, request.ids[0]);
                   Json list = Json::array();
                   // Lists the user's own bookings in every status, not only the scheduled ones
                   // that freeSlots() counts.
                   for (const Row &row : db.all(bookingSelect
                                                    + QStringLiteral("WHERE b.user_id = ? AND b.course_id = ? "
                                                                     "ORDER BY b.starts_at"),
                                                {request.userId, request.ids[0]})) {
                       list.push_back(bookingJson(row));
                   }
                   return Response::data(list);
               });
    router.add(
        "POST", QStringLiteral("/api/courses/{id}/call-bookings"), Access::SessionSigned,
        [&, bookingSelect](Request &request) {
            Fields fields(request.jsonObject());
            const QString startsAt = fields.requiredText("starts_at", 10, 40);
            fields.check();
            ownedCourse(context, request.userId, request.ids[0]);
            // The free list is computed anew, since it may have changed after the client fetched
            // it. The match is on exact text: 06:30:00Z names the same instant as 10:00:00+03:30
            // but is refused. Passing this test also means that the text parses below, as it was
            // produced by freeSlots().
            if (!freeSlots(db, request.ids[0]).contains(startsAt)) {
                throw HttpError(422, QStringLiteral("این زمان آزاد نیست. زمان دیگری انتخاب کنید."),
                                Json{{"starts_at", Json::array({"این زمان آزاد نیست. زمان دیگری انتخاب کنید."})}});
            }
            const QDateTime start = QDateTime::fromString(startsAt, Qt::ISODate);
            // The status column is not set here, so the table's default applies. It has to be
            // 'scheduled', or freeSlots() would go on offering the slot.
            const qint64 id = db.insert(
                QStringLiteral("INSERT INTO call_bookings (user_id, course_id, starts_at, ends_at, created_at) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {request.userId, request.ids[0], startsAt, start.addSecs(1800).toString(Qt::ISODate), nowSeconds()});
            // Read back through the join because the insert alone does not give the course title.
            return Response::data(bookingJson(*db.one(bookingSelect + QStringLiteral("WHERE b.id = ?"), {id})), 201);
        });

    // Notes.
    router.add("GET", QStringLiteral("/api/notes"), Access::SessionSigned, [&](Request &request) {
        QString sql = kNoteSelect + QStringLiteral("WHERE n.user_id = ? ");
        // Values are bound by position, so each condition added to the text needs its value
        // appended in the same order.
        QVariantList binds{request.userId};
        if (request.query.hasQueryItem(QStringLiteral("lesson_id"))) {
            bool ok = false;
            const qint64 lessonId = request.query.queryItemValue(QStringLiteral("lesson_id")).toLongLong(&ok);
            // The parameter is optional, but once present it must be a number: both an empty value
            // and "abc" answer 422 instead of quietly listing all notes.
            if (!ok) {
                throw HttpError(422, QStringLiteral("شناسهٔ جلسه معتبر نیست."),
                                Json{{"lesson_id", Json::array({"validation.integer"})}});
            }
            sql += QStringLiteral("AND n.lesson_id = ? ");
            binds.append(lessonId);
        }
        Json list = Json::array();
        // The most recently edited note comes first; the id settles ties between notes changed in
        // the same second.
        for (const Row &row : db.all(sql + QStringLiteral("ORDER BY n.updated_at DESC, n.id DESC"), binds)) {
            list.push_back(noteJson(row));
        }
        return Response::data(list);
    });
    router.add("POST", QStringLiteral("/api/notes"), Access::SessionSigned, [&](Request &request) {
        Fields fields(request.jsonObject());
        const qint64 lessonId = fields.requiredInt("lesson_id", 1);
        const QString body = fields.requiredText("body", 1, 2000);
        const qint64 position = fields.requiredInt("position_seconds", 0, 86400);
        fields.check();
        // The row is not used. The lookup comes before the insert so that an exception from it
        // leaves nothing written.
        lessonRow(db, lessonId);
        // Taken once, so a new note has equal creation and update times.
        const qint64 now = nowSeconds();
        const qint64 id = db.insert(QStringLiteral("INSERT INTO notes (user_id, lesson_id, position_seconds, body, "
                                                   "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                                    {request.userId, lessonId, position, body, now, now});
        return Response::data(noteById(db, id, request.userId));
    });
    router.add("POST", QStringLiteral("/api/notes/{id}/update"), Access::SessionSigned, [&](Request &request) {
        Fields fields(request.jsonObject());
        const QString body = fields.requiredText("body", 1, 2000);
        fields.check();
        // An UPDATE that matches no row reports nothing, so this lookup is what turns a missing or
        // foreign note into a 404.
        noteById(db, request.ids[0], request.userId);
        db.exec(QStringLiteral("UPDATE notes SET body = ?, updated_at = ? WHERE id = ? AND user_id = ?"),
                {body, nowSeconds(), request.ids[0], request.userId});
        // Read again to answer the new text and update time; the lesson and position stay as they
        // were.
        return Response::data(noteById(db, request.ids[0], request.userId));
    });
    router.add("DELETE", QStringLiteral("/api/notes/{id}"), Access::SessionSigned, [&](Request &request) {
        // Deleting the same note twice answers 404 the second time, unlike the removal of a
        // bookmark.
        noteById(db, request.ids[0], request.userId);
        db.exec(QStringLiteral("DELETE FROM notes WHERE id = ? AND user_id = ?"), {request.ids[0], request.userId});
        return Response::json(Json{{"message", "یادداشت حذف شد."}});
    });

    // Bookmarks.
    router.add("GET", QStringLiteral("/api/bookmarks"), Access::SessionSigned, [&](Request &request) {
        Json list = Json::array();
        // Saving a bookmark again renews created_at, which moves it to the top of this list.
        for (const Row &row : db.all(kBookmarkSelect
                                         + QStringLiteral("WHERE b.user_id = ? ORDER BY b.created_at DESC, "
                                                          "b.id DESC"),
                                     {request.userId})) {
            list.push_back(bookmarkJson(row));
        }
        return Response::data(list);
    });
    // Reads kind with its lesson or chapter; answers (course id, fasl id, lesson id).
    const auto bookmarkTarget = [&](Fields &fields) {
        const QString kind = fields.requiredText("kind", 1, 16);
        const auto lessonId = fields.optionalInt("lesson_id", 1);
        const auto faslId = fields.optionalInt("fasl_id", 1);
        // Skipped once something has failed, so an empty kind reports validation.required without
        // validation.in on top.
        if (!fields.hasErrors() && kind != QLatin1String("lesson") && kind != QLatin1String("fasl")) {
            fields.fail("kind", QStringLiteral("validation.in"));
        }
        // A lesson_id of "x" has already failed as an integer and reads as absent here, so it
        // collects both reasons.
        if (kind == QLatin1String("lesson") && !lessonId) {
            fields.fail("lesson_id", QStringLiteral("validation.required"));
        }
        if (kind == QLatin1String("fasl") && !faslId) {
            fields.fail("fasl_id", QStringLiteral("validation.required"));
        }
        return std::make_tuple(kind, lessonId.value_or(0), faslId.value_or(0));
    };
    router.add("POST", QStringLiteral("/api/bookmarks"), Access::SessionSigned, [&, bookmarkTarget](Request &request) {
        Fields fields(request.jsonObject());
        const auto [kind, lessonId, faslId] = bookmarkTarget(fields);
        // Read before check() so that a bad position is reported together with the other members.
        // Without one the bookmark points at the start.
        const qint64 position = fields.optionalInt("position_seconds", 0, 86400).value_or(0);
        fields.check();
        qint64 courseId = 0;
        if (kind == QLatin1String("lesson")) {
            // The course is derived from the target, never taken from the client, so a bookmark
            // cannot name a course its lesson does not belong to.
            courseId = lessonRow(db, lessonId).value(QStringLiteral("course_id")).toLongLong();
        } else {
            const auto fasl = db.one(QStringLiteral("SELECT course_id FROM fasls WHERE id = ?"), {faslId});
            if (!fasl) {
                notFound(QStringLiteral("فصل یافت نشد."));
            }
            courseId = fasl->value(QStringLiteral("course_id")).toLongLong();
        }
        // The column name comes from one of two fixed strings, and the id itself is bound as a
        // value.
        const QString match
            = kind == QLatin1String("lesson") ? QStringLiteral("lesson_id = ?") : QStringLiteral("fasl_id = ?");
        const QVariant target = kind == QLatin1String("lesson") ? lessonId : faslId;
        auto existing = db.one(QStringLiteral("SELECT id FROM bookmarks WHERE user_id = ? AND kind = ? AND ") + match,
                               {request.userId, kind, target});
        qint64 id = 0;
        // One bookmark per user and target: posting the same lesson again updates the position and
        // time of the existing row and keeps its id.
        if (existing) {
            id = existing->value(QStringLiteral("id")).toLongLong();
            db.exec(QStringLiteral("UPDATE bookmarks SET position_seconds = ?, created_at = ? WHERE id = ?"),
                    {position, nowSeconds(), id});
        } else {
            // An id of 0 is stored as NULL, which the left joins and bookmarkJson() read as no
            // chapter or no lesson.
            id = db.insert(QStringLiteral("INSERT INTO bookmarks (user_id, kind, course_id, fasl_id, lesson_id, "
                                          "position_seconds, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                           {request.userId, kind, courseId, faslId > 0 ? QVariant(faslId) : QVariant(),
                            lessonId > 0 ? QVariant(lessonId) : QVariant(), position, nowSeconds()});
        }
        return Response::data(bookmarkJson(*db.one(kBookmarkSelect + QStringLiteral("WHERE b.id = ?"), {id})));
    });
    router.add(
        "POST", QStringLiteral("/api/bookmarks/remove"), Access::SessionSigned, [&, bookmarkTarget](Request &request) {
            Fields fields(request.jsonObject());
            const auto [kind, lessonId, faslId] = bookmarkTarget(fields);
            fields.check();
            // No lookup comes first, so removing a bookmark that is not there still answers
            // success, and repeating the request does no harm.
            if (kind == QLatin1String("lesson")) {
                db.exec(QStringLiteral("DELETE FROM bookmarks WHERE user_id = ? AND kind = 'lesson' AND lesson_id = ?"),
                        {request.userId, lessonId});
            } else {
                db.exec(QStringLiteral("DELETE FROM bookmarks WHERE user_id = ? AND kind = 'fasl' AND fasl_id = ?"),
                        {request.userId, faslId});
            }
            return Response::json(Json{{"message", "نشان حذف شد."}});
        });

    // Statistics of the last 30 days.
    router.add("GET", QStringLiteral("/api/stats"), Access::SessionSigned, [&](Request &request) {
        const qint64 now = nowSeconds();
        // Seconds are summed over all lessons of a day. The query has no lower bound; the loops
        // below pick out the 30 days they need by key, so isoDay() must write days the way the
        // table stores them.
        QHash<QString, qint64> perDay;
        for (const Row &row : db.all(QStringLiteral("SELECT day, SUM(seconds) AS seconds FROM watch_days WHERE "
                                                    "user_id = ? GROUP BY day"),
                                     {request.userId})) {
            perDay.insert(textOf(row, "day"), intOf(row, "seconds"));
        }
        Json daily = Json::array();
        qint64 total = 0;
        int streak = 0;
        bool streakOpen = true;
        for (int i = 0; i < 30; ++i) {
            const QString day = isoDay(now - qint64(i) * 86400);
            const qint64 seconds = perDay.value(day);
            total += seconds;
            // Walks back from today and stops counting at the first day without watching. Today is
            // exempt, as it is not over yet: 0 today, then 600, 300 and 0 gives a streak of 2. It
            // cannot exceed 30.
            if (streakOpen && seconds > 0) {
                ++streak;
            } else if (i > 0) {
                streakOpen = false;
            }
        }
        // A second pass, oldest day first, for the chart. Days without a row read as 0, so there
        // are always 30 entries.
        for (int i = 29; i >= 0; --i) {
            const QString day = isoDay(now - qint64(i) * 86400);
            daily.push_back(Json{{"day", toJson(day)}, {"seconds", perDay.value(day)}, {"users", 1}});
        }
        Json courses = Json::array();
        qint64 completions = 0;
        // Scalar subqueries keep lessons, progress and watch rows from multiplying each other, as
        // one big join would. The user id is bound three times, once for each placeholder. These
        // sums have no day limit, and a bought course counts even when it is no longer published.
        for (const Row &row :
             db.all(QStringLiteral(
                        "SELECT c.id, c.title, (SELECT COUNT(*) FROM lessons l JOIN fasls f ON f.id = l.fasl_id "
                        "WHERE f.course_id = c.id) AS total_lessons, (SELECT COUNT(*) FROM lesson_progress p "
                        "JOIN lessons l ON l.id = p.lesson_id JOIN fasls f ON f.id = l.fasl_id WHERE "
                        "f.course_id = c.id AND p.user_id = ? AND p.completed = 1) AS completed_lessons, "
                        "(SELECT COALESCE(SUM(w.seconds), 0) FROM watch_days w JOIN lessons l ON l.id = "
                        "w.lesson_id JOIN fasls f ON f.id = l.fasl_id WHERE f.course_id = c.id AND "
                        "w.user_id = ?) AS seconds FROM courses c WHERE EXISTS (SELECT 1 FROM purchases p "
                        "WHERE p.course_id = c.id AND p.user_id = ? AND p.status IN ('paid', 'partial')) "
                        "ORDER BY c.sort_order"),
                    {request.userId, request.userId, request.userId})) {
            completions += intOf(row, "completed_lessons");
            courses.push_back(Json{{"id", intOf(row, "id")},
                                   {"title", toJson(textOf(row, "title"))},
                                   {"seconds", intOf(row, "seconds")},
                                   {"completed_lessons", intOf(row, "completed_lessons")},
                                   {"total_lessons", intOf(row, "total_lessons")},
                                   {"students", 1},
                                   {"completions", intOf(row, "completed_lessons")}});
        }
        // Sent without the data wrapper that most of the other answers here have.
        return Response::json(Json{{"overview",
                                    {{"seconds", total},
                                     {"completions", completions},
                                     {"courses", static_cast<qint64>(courses.size())},
                                     {"streak_days", streak}}},
                                   {"daily", daily},
                                   {"courses", courses}});
    });

    // A meeting of a course is for its buyers; one without a course is for every student who
    // has bought anything, so a student who has bought nothing has no meetings.
    router.add("GET", QStringLiteral("/api/meetings"), Access::SessionSigned, [&](Request &request) {
        Json list = Json::array();
        // A meeting stays listed for 86400 seconds after its end, so one that ended 23 hours ago
        // still shows. The cutoff is bound first and the user second, following the placeholders.
        for (const Row &row : db.all(
                 QStringLiteral("SELECT m.*, c.title AS course_title FROM meetings m LEFT JOIN courses c ON "
                                "c.id = m.course_id WHERE m.ends_at > ? AND EXISTS (SELECT 1 FROM purchases p WHERE "
                                "(m.course_id IS NULL OR p.course_id = m.course_id) AND p.user_id = ? AND p.status IN "
                                "('paid', 'partial')) ORDER BY m.starts_at"),
                 {nowSeconds() - 86400, request.userId})) {
            Json meeting{{"id", intOf(row, "id")},
                         {"title", toJson(textOf(row, "title"))},
                         {"description", toJson(textOf(row, "description"))},
                         {"meeting_url", toJson(textOf(row, "meeting_url"))},
                         {"starts_at", toJson(isoTime(intOf(row, "starts_at")))},
                         {"ends_at", toJson(isoTime(intOf(row, "ends_at")))},
                         {"course_title", nullableText(textOf(row, "course_title"))},
                         {"audience_count", 12},
                         {"is_cancelled", intOf(row, "is_cancelled") != 0}};
            // For a meeting without a course the course_id member is left out, while course_title
            // is present as null.
            if (intOf(row, "course_id") > 0) {
                meeting["course_id"] = intOf(row, "course_id");
            }
            list.push_back(meeting);
        }
        return Response::data(list);
    });
}

} // namespace lms::dev
