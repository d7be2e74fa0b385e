/*
 * Serves a student's support tickets: listing and opening them, writing text or voice messages,
 * changing the status and playing clips back, plus fixed contact details. A handler that takes
 * input collects its errors in Fields and calls check() before it writes. Routes that name a
 * ticket go through ticketOf, which ties it to the signed-in student, and most answers are read
 * back from the database and shaped by ticketJson. The ticket row carries the shared state: a
 * student's message sets it to open, the delayed staff reply makes it answered and unread, and
 * opening it clears the unread flag.
 */
#include "Routes.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include <chrono>

namespace lms::dev {

namespace {

// 6291456 bytes; a clip of exactly this size is still accepted.
constexpr qsizetype kMaxVoiceBytes = 6 * 1024 * 1024;

qint64 intOf(const Row &row, const char *key)
{
    return row.value(QString::fromLatin1(key)).toLongLong();
}

QString textOf(const Row &row, const char *key)
{
    return row.value(QString::fromLatin1(key)).toString();
}

// The audio container of an uploaded clip, judged from its first bytes; empty when unknown.
QByteArray audioType(const QByteArray &data)
{
    // Bytes 4 to 7 hold a length that varies, so they are skipped. mid() gives a shorter or empty
    // array when the data ends early, so short uploads simply fail to match.
    if (data.startsWith("RIFF") && data.mid(8, 4) == "WAVE") {
        return "audio/wav";
    }
    if (data.startsWith("OggS")) {
        return "audio/ogg";
    }
    // This format starts with a four-byte box size, so its mark sits at offset 4, not at the
    // start.
    if (data.mid(4, 4) == "ftyp") {
        return "audio/mp4";
    }
    // MPEG audio starts either with an ID3 tag or directly with a frame, whose first 11 bits are
    // all set. A second byte of 0xFB passes, as 0xFB & 0xE0 is 0xE0, while 0x7B gives 0x60 and
    // fails. The casts matter because char may be signed, and 0xFF would then compare as -1.
    if (data.startsWith("ID3")
        || (data.size() > 1 && static_cast<unsigned char>(data[0]) == 0xFF
            && (static_cast<unsigned char>(data[1]) & 0xE0) == 0xE0)) {
        return "audio/mpeg";
    }
    if (data.startsWith("\x1A\x45\xDF\xA3")) {
        return "audio/webm";
    }
    return {};
}

// Expects a type that audioType returned. Whatever has no branch here becomes mp3, which is right
// for audio/mpeg, so a type newly added to audioType needs its own branch.
QString extensionFor(const QByteArray &type)
{
    if (type == "audio/wav") {
        return QStringLiteral("wav");
    }
    if (type == "audio/ogg") {
        return QStringLiteral("ogg");
    }
    if (type == "audio/mp4") {
        return QStringLiteral("m4a");
    }
    if (type == "audio/webm") {
        return QStringLiteral("webm");
    }
    return QStringLiteral("mp3");
}

// Shapes one message row. A staff message carries its own name in the row, while a student's
// message takes the name the caller has already looked up, which saves a query for each message.
Json messageJson(const Row &row, const QString &studentName)
{
    const bool staff = intOf(row, "is_staff") != 0;
    const bool voice = textOf(row, "kind") == QLatin1String("voice");
    Json message{
        {"id", intOf(row, "id")},
        {"kind", toJson(textOf(row, "kind"))},
        {"body", toJson(textOf(row, "body"))},
        {"has_voice", voice},
        {"voice_duration_ms", voice ? Json(intOf(row, "voice_duration_ms")) : Json(nullptr)},
        {"is_staff", staff},
        {"user_name", toJson(staff ? textOf(row, "staff_name") : studentName)},
        {"created_at", toJson(isoTime(intOf(row, "created_at")))},
    };
    if (voice) {
        message["voice_bytes"] = intOf(row, "voice_bytes");
    }
    // Staff rows are inserted without a user_id, so the key is left out for them.
    if (!staff) {
        message["user_id"] = intOf(row, "user_id");
    }
    return message;
}

// Expects a row selected with kTicketSelect, because course_title and has_purchase exist only
// there. The messages are loaded even when withMessages is false, since the preview comes from the
// last of them.
Json ticketJson(Database &db, const Row &ticket, bool withMessages)
{
    const Row user = userRow(db, intOf(ticket, "user_id"));
    const QString studentName = textOf(user, "name");
    // Times are whole seconds, so messages can share one; the id then keeps their order stable.
    const auto messages
        = db.all(QStringLiteral("SELECT * FROM ticket_messages WHERE ticket_id = ? ORDER BY created_at, id"),
                 {intOf(ticket, "id")});
    QString preview;
    if (!messages.isEmpty()) {
        const Row &last = messages.last();
        // A clip without a caption is shown as a fixed label, and one with a caption shows the
        // caption. Longer texts are cut, so a body of 300 characters gives its first 120.
        preview = textOf(last, "body").isEmpty() && textOf(last, "kind") == QLatin1String("voice")
            ? QStringLiteral("پیام صوتی")
            : textOf(last, "body").left(120);
    }
    Json json{
        {"id", intOf(ticket, "id")},
        {"subject", toJson(textOf(ticket, "subject"))},
        {"status", toJson(textOf(ticket, "status"))},
        {"course_title", nullableText(textOf(ticket, "course_title"))},
        {"preview", nullableText(preview)},
        {"is_unread", intOf(ticket, "is_unread") != 0},
        {"user_id", intOf(ticket, "user_id")},
        {"user_name", toJson(studentName)},
        {"user_phone", toJson(textOf(user, "phone"))},
        {"has_purchase", intOf(ticket, "has_purchase") != 0},
        {"created_at", toJson(isoTime(intOf(ticket, "created_at")))},
        {"updated_at", toJson(isoTime(intOf(ticket, "updated_at")))},
    };
    // A ticket without a course has NULL here, which toLongLong() turns into 0.
    if (intOf(ticket, "course_id") > 0) {
        json["course_id"] = intOf(ticket, "course_id");
    }
    if (withMessages) {
        Json list = Json::array();
        for (const Row &row : messages) {
            list.push_back(messageJson(row, studentName));
        }
        json["messages"] = list;
    }
    return json;
}

// The LEFT JOIN keeps tickets that belong to no course; a plain JOIN would drop them. For those
// has_purchase is 0, because comparing with a NULL course_id never holds. The text ends in a space
// so that callers can append their WHERE clause directly.
const QString kTicketSelect = QStringLiteral(
    "SELECT t.*, c.title AS course_title, EXISTS (SELECT 1 FROM purchases p WHERE p.user_id = t.user_id AND "
    "p.course_id = t.course_id AND p.status IN ('paid', 'partial')) AS has_purchase FROM tickets t "
    "LEFT JOIN courses c ON c.id = t.course_id ");

// Fetches a ticket only if it belongs to this student, and gives the same answer for a missing
// ticket and for someone else's. Handlers must call it before they change anything, because their
// UPDATE statements filter by ticket id alone. The dereference at the end relies on notFound() not
// returning.
Row ticketOf(Database &db, qint64 ticketId, qint64 userId)
{
    const auto row = db.one(kTicketSelect + QStringLiteral("WHERE t.id = ? AND t.user_id = ?"), {ticketId, userId});
    if (!row) {
        notFound(QStringLiteral("تیکت یافت نشد."));
    }
    return *row;
}

// Tests only (--staff-reply-delay): support answers a student's message after the delay, and
// the ticket becomes answered and unread, as a real agent's reply would leave it.
void scheduleStaffReply(ServerContext &context, qint64 ticketId)
{
    const int delay = context.options.staffReplyDelaySeconds;
    if (delay < 0) {
        return;
    }
    Database *db = context.db;
    // The lambda copies the pointer and the id, so it needs nothing from the request, but the
    // Database must still exist when the timer fires. A delay of 0 runs on a later pass of the
    // event loop, not inside this call.
    QTimer::singleShot(std::chrono::seconds(delay), [db, ticketId] {
        const qint64 now = nowSeconds();
        db->insert(QStringLiteral("INSERT INTO ticket_messages (ticket_id, is_staff, staff_name, body, created_at) "
                                  "VALUES (?, 1, ?, ?, ?)"),
                   {ticketId, QStringLiteral("پشتیبانی ترنیک"),
                    QStringLiteral("پیامتان رسید؛ همکاران ما در حال بررسی آن هستند."), now});
        db->exec(QStringLiteral("UPDATE tickets SET status = 'answered', is_unread = 1, updated_at = ? WHERE id = ?"),
                 {now, ticketId});
    });
}

} // namespace

// The handlers keep references to the context and its database, so context.db must be set before
// this call, and both objects must live as long as the router can run a handler.
void registerSupportRoutes(Router &router, ServerContext &context)
{
    Database &db = *context.db;

    router.add("GET", QStringLiteral("/api/public/contact"), Access::SessionSigned, [](Request &) {
        return Response::data(Json{{"telegram_id", "tarnik_support"},
                                   {"telegram_url", "https://t.me/tarnik_support"},
                                   {"whatsapp_phone", "+989120000001"},
                                   {"whatsapp_url", "https://wa.me/989120000001"},
                                   {"phone", "021-91000000"},
                                   {"blurb", "پشتیبانی هر روز از ساعت ۹ تا ۱۸ پاسخگوی شماست."}});
    });

    router.add("GET", QStringLiteral("/api/tickets/unread-count"), Access::SessionSigned, [&](Request &request) {
        return Response::json(
            Json{{"count",
                  db.scalar(QStringLiteral("SELECT COUNT(*) FROM tickets WHERE user_id = ? AND is_unread = 1"),
                            {request.userId})
                      .toLongLong()}});
    });

    router.add("GET", QStringLiteral("/api/tickets"), Access::SessionSigned, [&](Request &request) {
        QString sql = kTicketSelect + QStringLiteral("WHERE t.user_id = ? ");
        QVariantList binds{request.userId};
        const QString status = request.query.queryItemValue(QStringLiteral("status"));
        // The condition and its bound value are added together to keep the placeholders in step. A
        // status that no ticket has gives an empty list, not an error.
        if (!status.isEmpty()) {
            sql += QStringLiteral("AND t.status = ? ");
            binds.append(status);
        }
        Json list = Json::array();
        for (const Row &row : db.all(sql + QStringLiteral("ORDER BY t.updated_at DESC, t.id DESC"), binds)) {
            list.push_back(ticketJson(db, row, false));
        }
        return Response::data(list);
    });

    router.add("GET", QStringLiteral("/api/tickets/{id}"), Access::SessionSigned, [&](Request &request) {
        // The row is read before the flag is cleared, so this answer still shows the ticket as
        // unread if it was; the next read shows it as read.
        const Row ticket = ticketOf(db, request.ids[0], request.userId);
        Json json = ticketJson(db, ticket, true);
        // Opening the ticket is what reads its staff replies.
        db.exec(QStringLiteral("UPDATE tickets SET is_unread = 0 WHERE id = ?"), {request.ids[0]});
        return Response::data(json);
    });

    router.add("POST", QStringLiteral("/api/tickets"), Access::SessionSigned, [&](Request &request) {
        Fields fields(request.jsonObject());
        const QString subject = fields.requiredText("subject", 3, 120);
        const QString body = fields.requiredText("body", 3, 4000);
        const auto courseId = fields.optionalInt("course_id", 1);
        fields.check();
        // An unpublished course is refused just like an unknown one. A ticket without a course
        // skips the test.
        if (courseId
            && !db.one(QStringLiteral("SELECT id FROM courses WHERE id = ? AND is_published = 1"), {*courseId})) {
            throw HttpError(422, QStringLiteral("دوره انتخاب‌شده وجود ندارد."),
                            Json{{"course_id", Json::array({"validation.exists"})}});
        }
        const qint64 now = nowSeconds();
        // An empty QVariant is stored as NULL, the form in which kTicketSelect expects a missing
        // course. Status and the unread flag are not listed, so they take the defaults of the
        // table.
        const qint64 id = db.insert(QStringLiteral("INSERT INTO tickets (user_id, course_id, subject, created_at, "
                                                   "updated_at) VALUES (?, ?, ?, ?, ?)"),
                                    {request.userId, courseId ? QVariant(*courseId) : QVariant(), subject, now, now});
        db.insert(
            QStringLiteral("INSERT INTO ticket_messages (ticket_id, user_id, body, created_at) VALUES (?, ?, ?, ?)"),
            {id, request.userId, body, now});
        // Comes after both inserts, since the reply refers to the ticket's id and should follow
        // the first message.
        scheduleStaffReply(context, id);
        // Reads the ticket back through ticketOf to get the joined columns that ticketJson needs.
        return Response::data(ticketJson(db, ticketOf(db, id, request.userId), true), 201);
    });

    router.add("POST", QStringLiteral("/api/tickets/{id}/messages"), Access::SessionSigned, [&](Request &request) {
        Fields fields(request.jsonObject());
        const QString body = fields.requiredText("body", 1, 4000);
        fields.check();
        // Called for its ownership test alone; the row is not needed yet. It must stay ahead of
        // the insert.
        ticketOf(db, request.ids[0], request.userId);
        const qint64 now = nowSeconds();
        db.insert(
            QStringLiteral("INSERT INTO ticket_messages (ticket_id, user_id, body, created_at) VALUES (?, ?, ?, ?)"),
            {request.ids[0], request.userId, body, now});
        // Writing to an answered, closed or archived ticket opens it again, and the new time moves
        // it up in the list.
        db.exec(QStringLiteral("UPDATE tickets SET status = 'open', updated_at = ? WHERE id = ?"),
                {now, request.ids[0]});
        scheduleStaffReply(context, request.ids[0]);
        return Response::data(ticketJson(db, ticketOf(db, request.ids[0], request.userId), true));
    });

    router.add(
        "POST", QStringLiteral("/api/tickets/{id}/messages/voice"), Access::SessionSigned, [&](Request &request) {
            if (!request.isMultipart()) {
                throw HttpError(422, QStringLiteral("فایل صوتی ارسال نشده است."),
                                Json{{"voice", Json::array({"validation.required"})}});
            }
            // Starts from an empty object because the values come from the multipart body. It only
            // gathers the errors found by hand, so they are reported as on the other routes.
            Fields fields(Json::object());
            QByteArray voice;
            std::optional<qint64> duration;
            // A clip without a caption is stored with an empty body, never NULL.
            QString body = QStringLiteral("");
            for (const MultipartPart &part : request.multipart()) {
                // The clip must come as a file part and the other two as plain parts; a part of
                // the wrong sort is ignored. If a name is repeated, the last clip or caption
                // counts.
                if (part.name == QLatin1String("voice") && part.fileName) {
                    voice = part.data;
                } else if (part.name == QLatin1String("duration_ms") && !part.fileName) {
                    bool ok = false;
                    const qint64 value = part.data.trimmed().toLongLong(&ok);
                    // The longest duration is 600000 ms, ten minutes, and is itself allowed. Zero
                    // and text such as "12.5" are refused.
                    if (ok && value > 0 && value <= 10 * 60 * 1000) {
                        duration = value;
                    } else {
                        fields.fail("duration_ms", QStringLiteral("validation.integer"));
                    }
                } else if (part.name == QLatin1String("body") && !part.fileName) {
                    body = QString::fromUtf8(part.data).trimmed();
                }
            }
            // Goes from missing to too large to unknown format, so at most one error is given for
            // the clip.
            if (voice.isEmpty()) {
                fields.fail("voice", QStringLiteral("validation.required"));
            } else if (voice.size() > kMaxVoiceBytes) {
                fields.fail("voice", QStringLiteral("validation.max.file"));
            } else if (audioType(voice).isEmpty()) {
                fields.fail("voice", QStringLiteral("validation.mimes"));
            }
            // A missing duration is reported only when nothing else has failed so far. This also
            // prevents a second error for a duration that was sent but refused above.
            if (!duration && !fields.hasErrors()) {
                fields.fail("duration_ms", QStringLiteral("validation.required"));
            }
            // Counts UTF-16 units of the trimmed text, not bytes of the upload.
            if (body.size() > 4000) {
                fields.fail("body", QStringLiteral("validation.max.string"));
            }
            // Has to come before the insert below, which dereferences duration without a test.
            fields.check(QStringLiteral("پیام صوتی معتبر نیست."));
            // Tested before the file is written, so a request for a ticket that is not the
            // student's leaves no clip on the disk.
            ticketOf(db, request.ids[0], request.userId);
            const QByteArray type = audioType(voice);
            // Ticket 7 with a webm clip gives voice/t7-, 16 random hex digits and .webm. The name
            // the student's device sent is not used. The stored path is relative to files/, and
            // the playback route adds that folder again.
            const QString relative
                = QStringLiteral("voice/t%1-%2.%3").arg(request.ids[0]).arg(randomHex(8), extensionFor(type));
            QDir().mkpath(context.dataPath(QStringLiteral("files/voice")));
            // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed
            // or short write leaves no half clip under the final name. The row is inserted only
            // afterwards, once the file it points to exists.
            QSaveFile file(context.dataPath(QStringLiteral("files/") + relative));
            if (!file.open(QIODevice::WriteOnly) || file.write(voice) != voice.size() || !file.commit()) {
                throw std::runtime_error("cannot store voice clip");
            }
            const qint64 now = nowSeconds();
            db.insert(
                QStringLiteral("INSERT INTO ticket_messages (ticket_id, user_id, kind, body, voice_file, voice_mime, "
                               "voice_duration_ms, voice_bytes, created_at) VALUES (?, ?, 'voice', ?, ?, ?, ?, ?, ?)"),
                {request.ids[0], request.userId, body, relative, QString::fromLatin1(type), *duration, voice.size(),
                 now});
            db.exec(QStringLiteral("UPDATE tickets SET status = 'open', updated_at = ? WHERE id = ?"),
                    {now, request.ids[0]});
            return Response::json(Json{{"message", "پیام صوتی ارسال شد."}}, 201);
        });

    router.add("POST", QStringLiteral("/api/tickets/{id}/status"), Access::SessionSigned, [&](Request &request) {
        Fields fields(request.jsonObject());
        const QString status = fields.requiredText("status", 1, 16);
        // The first condition keeps a missing status from getting a second error. The value
        // "answered" is refused, as it is not a state the student may choose; scheduleStaffReply
        // sets it.
        if (!fields.hasErrors() && status != QLatin1String("open") && status != QLatin1String("closed")
            && status != QLatin1String("archived")) {
            fields.fail("status", QStringLiteral("validation.in"));
        }
        fields.check();
        ticketOf(db, request.ids[0], request.userId);
        db.exec(QStringLiteral("UPDATE tickets SET status = ?, updated_at = ? WHERE id = ?"),
                {status, nowSeconds(), request.ids[0]});
        return Response::data(ticketJson(db, ticketOf(db, request.ids[0], request.userId), true));
    });

    Route &voiceRoute = router.add(
        "GET", QStringLiteral("/api/tickets/{id}/messages/{id}/voice"), Access::SessionSigned, [&](Request &request) {
            ticketOf(db, request.ids[0], request.userId);
            // The first id in the path is the ticket and the second the message. Both must match,
            // otherwise a message of another ticket could be fetched through one the student owns.
            // Text messages are not found here either.
            const auto message
                = db.one(QStringLiteral("SELECT voice_file, voice_mime FROM ticket_messages WHERE id = ? "
                                        "AND ticket_id = ? AND kind = 'voice'"),
                         {request.ids[1], request.ids[0]});
            if (!message) {
                notFound(QStringLiteral("پیام صوتی یافت نشد."));
            }
            QFile file(context.dataPath(QStringLiteral("files/") + textOf(*message, "voice_file")));
            // A clip whose file is gone gets the same answer as a message that does not exist.
            if (!file.open(QIODevice::ReadOnly)) {
                notFound(QStringLiteral("پیام صوتی یافت نشد."));
            }
            Response response = Response::bytes(file.readAll(), textOf(*message, "voice_mime").toLatin1());
            // Keeps the recording out of browser and proxy caches, since it belongs to one
            // student.
            response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store, private")));
            return response;
        });
    voiceRoute.readOnly = true;
}

} // namespace lms::dev
