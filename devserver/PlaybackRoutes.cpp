/*
 * Serves lesson playback around a row in playback_sessions. Starting playback checks access to the
 * lesson, creates a session token and returns a media address built from it. The client then reads
 * the video in byte ranges with that token, while heartbeats extend the session and record
 * position and watched time. Ending a session makes later reads and heartbeats fail with 410.
 * Completing a lesson needs no session and writes to lesson_progress directly. The starting and
 * media routes share one cache of memory-mapped files, which holds the bytes that answers point
 * into.
 */
#include "CourseRecords.h"
#include "MediaAssets.h"
#include "Routes.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <memory>

namespace lms::dev {

namespace {

// A NULL or non-numeric value reads as 0, which the callers treat as "not set".
qint64 intOf(const Row &row, const char *key)
{
    return row.value(QString::fromLatin1(key)).toLongLong();
}

// Lesson files stay mapped for the life of the process: range answers point into the mapping.
class MediaFiles {
public:
    struct Mapped {
        // Owns the open file. Destroying the QFile would release the mapping, so it has to live as
        // long as data is in use.
        std::unique_ptr<QFile> file;
        const uchar *data = nullptr;
        qint64 size = 0;
    };

    // Maps the file on first use and returns the same entry afterwards. Returns null if the file
    // can't be opened, is empty or can't be mapped. Failures aren't stored, so a file that appears
    // later is picked up by the next call.
    const Mapped *open(const QString &path)
    {
        auto it = m_files.find(path);
        if (it != m_files.end()) {
            return it->get();
        }
        auto mapped = std::make_unique<Mapped>();
        mapped->file = std::make_unique<QFile>(path);
        if (!mapped->file->open(QIODevice::ReadOnly) || mapped->file->size() == 0) {
            return nullptr;
        }
        mapped->size = mapped->file->size();
        mapped->data = mapped->file->map(0, mapped->size);
        if (mapped->data == nullptr) {
            return nullptr;
        }
        // Entries are never removed, and the hash holds pointers, so a returned Mapped stays at
        // its address when the hash grows.
        return m_files.insert(path, std::shared_ptr<Mapped>(std::move(mapped)))->get();
    }

private:
    QHash<QString, std::shared_ptr<Mapped>> m_files;
};

// Upper bound for one range answer. It doesn't apply to requests served whole.
constexpr qint64 kMaxRangeBytes = 8 * 1024 * 1024;

// Both ends are inclusive, as in the HTTP header, so the byte count is last - first + 1.
struct ByteRange {
    qint64 first = 0;
    qint64 last = 0;
    bool partial = false;
    bool satisfiable = true;
};

// One "bytes=" range (first-last, first-, or -suffix); anything else is served whole.
ByteRange parseRange(const QByteArray &header, qint64 length)
{
    ByteRange range{0, length - 1, false, true};
    static const QRegularExpression pattern(QStringLiteral("^\\s*bytes\\s*=\\s*(\\d*)\\s*-\\s*(\\d*)\\s*$"));
    const auto match = pattern.match(QString::fromLatin1(header));
    // A list such as "bytes=0-1,5-9" doesn't match the pattern, and "bytes=-" has no numbers; both
    // get the whole file with status 200.
    if (header.isEmpty() || !match.hasMatch() || (match.capturedLength(1) == 0 && match.capturedLength(2) == 0)) {
        return range;
    }
    range.partial = true;
    bool okFirst = true;
    bool okLast = true;
    if (match.capturedLength(1) == 0) {
        const qint64 suffix = match.captured(2).toLongLong(&okLast);
        // The number conversion fails for values too large for 64 bits; those and "bytes=-0" end
        // as unsatisfiable.
        if (!okLast || suffix <= 0) {
            range.satisfiable = false;
            return range;
        }
        // A suffix longer than the file means the whole file, so the start stops at 0.
        range.first = std::max<qint64>(0, length - suffix);
        range.last = length - 1;
    } else {
        range.first = match.captured(1).toLongLong(&okFirst);
        range.last = match.capturedLength(2) > 0 ? match.captured(2).toLongLong(&okLast) : length - 1;
        if (!okFirst || !okLast || range.first >= length || range.last < range.first) {
            range.satisfiable = false;
            return range;
        }
        range.last = std::min(range.last, length - 1);
    }
    // Long ranges are cut and not refused. For a 20 MiB file, "bytes=0-" yields 0 to 8388607, and
    // the client asks for the rest starting at 8388608.
    range.last = std::min(range.last, range.first + kMaxRangeBytes - 1);
    return range;
}

// Finds the session by token and user together, so another user's token is answered like an
// unknown one. The code after the check relies on notFound not returning. Ended or expired
// sessions give 410, which tells the client to start a new one; the second expires_at itself
// already counts as expired.
Row liveSession(Database &db, const QString &token, qint64 userId)
{
    const auto session
        = db.one(QStringLiteral("SELECT * FROM playback_sessions WHERE token = ? AND user_id = ?"), {token, userId});
    if (!session) {
        notFound(QStringLiteral("جلسهٔ پخش یافت نشد."));
    }
    if (intOf(*session, "ended") != 0 || intOf(*session, "expires_at") <= nowSeconds()) {
        throw HttpError(410, QStringLiteral("جلسهٔ پخش پایان یافته است. دوباره پخش کنید."));
    }
    return *session;
}

// Throws the status and reason that lessonAccess gives for this user's ownership of the lesson's
// course; returns quietly if the lesson is open to them.
void requireUnlocked(Database &db, qint64 userId, const Row &lesson)
{
    const LessonAccess access
        = lessonAccess(lesson, ownershipOf(db, userId, lesson.value(QStringLiteral("course_id")).toLongLong()));
    if (!access.unlocked) {
        throw HttpError(access.deniedStatus, access.lockReason);
    }
}

} // namespace

void registerPlaybackRoutes(Router &router, ServerContext &context)
{
    Database &db = *context.db;
    // Captured by value in both handlers that read media, so the cache lives as long as the routes
    // do. The database and context are captured by reference and must outlive the router.
    auto files = std::make_shared<MediaFiles>();

    router.add(
        "POST", QStringLiteral("/api/lessons/{id}/playback"), Access::SessionSigned, [&, files](Request &request) {
            Fields fields(request.jsonObject());
            const bool prefetch = fields.optionalBool("prefetch");
            fields.check();
            const Row lesson = lessonRow(db, request.ids[0]);
            requireUnlocked(db, request.userId, lesson);
            const QString mediaFile = lesson.value(QStringLiteral("media_file")).toString();
            if (mediaFile.isEmpty()) {
                throw HttpError(422, QStringLiteral("این جلسه ویدیو ندارد."));
            }
            // Opened before the session is inserted, so a missing file leaves no session behind.
            // The mapping also supplies the length reported to the client.
            const MediaFiles::Mapped *mapped = files->open(context.dataPath(QStringLiteral("media/") + mediaFile));
            if (mapped == nullptr) {
                throw std::runtime_error("lesson media missing: " + mediaFile.toStdString());
            }
            const qint64 now = nowSeconds();
            const QString token = randomHex(24);
            // Four hours at first; heartbeats can push it further.
            const qint64 expiresAt = now + 4 * 3600;
            db.exec(QStringLiteral("INSERT INTO playback_sessions (token, user_id, lesson_id, created_at, expires_at, "
                                   "last_seen_at, is_prefetch) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {token, request.userId, request.ids[0], now, expiresAt, now, prefetch});
            const auto progress
                = db.one(QStringLiteral("SELECT * FROM lesson_progress WHERE user_id = ? AND lesson_id = ?"),
                         {request.userId, request.ids[0]});
            const qint64 duration = intOf(lesson, "duration_seconds");
            qint64 resume = progress ? intOf(*progress, "position_seconds") : 0;
            // Starts over if the lesson was completed, barely begun or nearly finished. With a
            // duration of 300, positions 5 to 291 are resumed, while 4 and 292 become 0. An
            // unknown duration of 0 skips the end check.
            if ((progress && intOf(*progress, "completed") != 0) || resume < 5
                || (duration > 0 && resume >= duration - 8)) {
                resume = 0;
            }
            return Response::json(Json{
                {"session_token", toJson(token)},
                {"lesson_id", request.ids[0]},
                {"plaintext_length", mapped->size},
                {"watermark_extra", 0},
                {"media_url", toJson(request.origin + QStringLiteral("/api/playback/%1/media").arg(token))},
                {"expires_at", toJson(isoTime(expiresAt))},
                {"is_mpeg_ts", intOf(lesson, "is_mpeg_ts") != 0},
                {"resume_seconds", resume},
                {"prefetch", prefetch},
            });
        });

    router.add("POST", QStringLiteral("/api/playback/{token}/heartbeat"), Access::SessionSigned, [&](Request &request) {
        Fields fields(request.jsonObject());
        const qint64 position = fields.requiredInt("position_seconds", 0, 86400);
        const qint64 played = fields.requiredInt("played_seconds", 0, 86400);
        const bool playing = fields.optionalBool("is_playing");
        fields.check();
        const Row session = liveSession(db, request.params[0], request.userId);
        const qint64 now = nowSeconds();
        // played_seconds is the time played since the previous heartbeat; the wall clock bounds it.
        const qint64 allowance = now - intOf(session, "last_seen_at") + 10;
        const qint64 delta = std::clamp<qint64>(played, 0, std::min<qint64>(allowance, 60));
        // A prefetched session's pings only keep it alive until the student plays it. Any other
        // heartbeat's position is stored as reported, as the platform does: keeping the resume
        // point while nothing plays is the client's part.
        if (intOf(session, "is_prefetch") != 0 && !playing && delta == 0) {
            db.exec(QStringLiteral("UPDATE playback_sessions SET last_seen_at = ? WHERE token = ?"),
                    {now, request.params[0]});
            return Response::json(Json{{"ok", true}});
        }
        const qint64 lessonId = intOf(session, "lesson_id");
        const Row lesson = lessonRow(db, lessonId);
        const qint64 duration = intOf(lesson, "duration_seconds");
        // From here on the session counts as a normal one, since is_prefetch is never set back.
        // MAX means the expiry can't shrink: during the first three hours the original four-hour
        // limit stands, and after that each heartbeat keeps one hour ahead.
        db.exec(QStringLiteral("UPDATE playback_sessions SET last_seen_at = ?, played_seconds = played_seconds + ?, "
                               "is_prefetch = 0, expires_at = MAX(expires_at, ?) WHERE token = ?"),
                {now, delta, now + 3600, request.params[0]});
        // The update leaves completed alone, so watching a finished lesson again doesn't undo its
        // completion. The position is capped at the duration when that is known.
        db.exec(
            QStringLiteral("INSERT INTO lesson_progress (user_id, lesson_id, position_seconds, completed, updated_at) "
                           "VALUES (?, ?, ?, 0, ?) ON CONFLICT (user_id, lesson_id) DO UPDATE SET "
                           "position_seconds = excluded.position_seconds, updated_at = excluded.updated_at"),
            {request.userId, lessonId, duration > 0 ? std::min(position, duration) : position, now});
        // One row per user, lesson and day adds up the credited seconds. The whole delta goes to
        // the day on which the heartbeat arrives, and a delta of 0 creates no row.
        if (delta > 0) {
            db.exec(QStringLiteral("INSERT INTO watch_days (user_id, lesson_id, day, seconds) VALUES (?, ?, ?, ?) "
                                   "ON CONFLICT (user_id, lesson_id, day) DO UPDATE SET seconds = seconds + "
                                   "excluded.seconds"),
                    {request.userId, lessonId, isoDay(now), delta});
        }
        return Response::json(Json{{"ok", true}});
    });

    router.add("POST", QStringLiteral("/api/playback/{token}/end"), Access::SessionSigned, [&](Request &request) {
        // Doesn't use liveSession, so ending a session that has already ended or expired succeeds,
        // and a repeated call does no harm.
        const auto session
            = db.one(QStringLiteral("SELECT token FROM playback_sessions WHERE token = ? AND user_id = ?"),
                     {request.params[0], request.userId});
        if (!session) {
            notFound(QStringLiteral("جلسهٔ پخش یافت نشد."));
        }
        db.exec(QStringLiteral("UPDATE playback_sessions SET ended = 1 WHERE token = ?"), {request.params[0]});
        return Response::json(Json{{"ok", true}});
    });

    router.add("POST", QStringLiteral("/api/lessons/{id}/complete"), Access::SessionSigned, [&](Request &request) {
        request.jsonObject();
        const Row lesson = lessonRow(db, request.ids[0]);
        requireUnlocked(db, request.userId, lesson);
        // Sets the position to the full duration. The completed flag makes the next playback start
        // from 0, and later heartbeats change the position but not the flag.
        db.exec(
            QStringLiteral("INSERT INTO lesson_progress (user_id, lesson_id, position_seconds, completed, updated_at) "
                           "VALUES (?, ?, ?, 1, ?) ON CONFLICT (user_id, lesson_id) DO UPDATE SET completed = 1, "
                           "position_seconds = excluded.position_seconds, updated_at = excluded.updated_at"),
            {request.userId, request.ids[0], intOf(lesson, "duration_seconds"), nowSeconds()});
        return Response::json(Json{{"ok", true}, {"lesson_id", request.ids[0]}, {"is_completed", true}});
    });

    // The lesson media, read by the client's stream proxy in signed byte ranges.
    Route &mediaRoute = router.add(
        "GET", QStringLiteral("/api/playback/{token}/media"), Access::SessionSigned, [&, files](Request &request) {
            // Checked again for every range, so ending a session stops a stream already under way
            // at its next request.
            const Row session = liveSession(db, request.params[0], request.userId);
            const Row lesson = lessonRow(db, intOf(session, "lesson_id"));
            const MediaFiles::Mapped *mapped = files->open(
                context.dataPath(QStringLiteral("media/") + lesson.value(QStringLiteral("media_file")).toString()));
            if (mapped == nullptr) {
                throw std::runtime_error("lesson media missing");
            }
            const QByteArray contentType = intOf(lesson, "is_mpeg_ts") != 0 ? "video/mp2t" : "video/mp4";
            const ByteRange range = parseRange(request.header("range"), mapped->size);
            if (!range.satisfiable) {
                Response response = Response::message(416, QStringLiteral("بازهٔ درخواستی خارج از فایل است."));
                response.headers.append(
                    qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(mapped->size)));
                return response;
            }
            Response response;
            response.status = range.partial ? 206 : 200;
            // Wraps the mapped memory without copying it. The body is valid only while the mapping
            // exists, which is why MediaFiles never drops an entry.
            response.body = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped->data + range.first),
                                                    range.last - range.first + 1);
            response.headers = {qMakePair(QByteArray("Content-Type"), contentType),
                                qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")),
                                qMakePair(QByteArray("Cache-Control"), QByteArray("no-store, private"))};
            // Reports the range actually sent, which may be shorter than the one asked for, for
            // example "bytes 0-8388607/20971520".
            if (range.partial) {
                response.headers.append(qMakePair(QByteArray("Content-Range"),
                                                  "bytes " + QByteArray::number(range.first) + '-'
                                                      + QByteArray::number(range.last) + '/'
                                                      + QByteArray::number(mapped->size)));
            }
            return response;
        });
    // Lets dispatch run this handler without a transaction; it must therefore stay free of
    // database writes.
    mediaRoute.readOnly = true;
}

} // namespace lms::dev
