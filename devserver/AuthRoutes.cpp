/*
 * Serves sign-in by phone and code, session renewal, logout, and the profile and avatar of the
 * signed-in user. The handlers read their input through Fields, which gathers failures until check
 * is called, and then work on the users and auth_sessions tables. Verifying a code and refreshing
 * both end in issueSession, which writes a new session row and returns its credentials. Replies
 * that carry the user are built from a fresh read of the row, so they show what was just saved.
 */
#include "Routes.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace lms::dev {

// Checks an Iranian national ID by its check digit. The pattern test must come first, because
// front() needs a non-empty text and the loop reads fixed positions. Ten equal digits are refused
// separately since they can satisfy the sum: 1111111111 gives 54, remainder 10 and check digit 1.
bool isValidNationalId(const QString &text)
{
    static const QRegularExpression tenDigits(QStringLiteral("^[0-9]{10}$"));
    if (!tenDigits.match(text).hasMatch() || text.count(text.front()) == 10) {
        return false;
    }
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        // The weights run from 10 for the first digit down to 2 for the ninth.
        sum += (text[i].unicode() - '0') * (10 - i);
    }
    const int remainder = sum % 11;
    const int check = text[9].unicode() - '0';
    // For 123456789 the sum is 210 and the remainder 1, so the tenth digit must be 1. For
    // 000000001 the sum is 2, so it must be 11 - 2 = 9.
    return remainder < 2 ? check == remainder : check == 11 - remainder;
}

// Loads the whole row; an id without a row ends in the same 401 and message as an expired refresh
// token.
Row userRow(Database &db, qint64 userId)
{
    const auto row = db.one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {userId});
    if (!row) {
        throw HttpError(401, QStringLiteral("نشست منقضی شده. دوباره وارد شوید."));
    }
    return *row;
}

// Builds the user object shared by the auth replies. The row must hold the columns read here,
// which is why userRow selects all of them; origin is needed to turn the stored avatar path into a
// URL.
Json userJson(const QString &origin, const Row &user)
{
    const QString avatar = user.value(QStringLiteral("avatar_file")).toString();
    const QString nationalId = user.value(QStringLiteral("national_id")).toString();
    return Json{
        {"id", user.value(QStringLiteral("id")).toLongLong()},
        {"name", toJson(user.value(QStringLiteral("name")).toString())},
        {"phone", toJson(user.value(QStringLiteral("phone")).toString())},
        {"avatar_url", avatar.isEmpty() ? Json(nullptr) : toJson(ServerContext::storageUrl(origin, avatar))},
        {"role", toJson(user.value(QStringLiteral("role")).toString())},
        {"national_id", nullableText(nationalId)},
        {"password_set", false},
    };
}

namespace {

const QRegularExpression &mobilePattern()
{
    static const QRegularExpression re(QStringLiteral("^09[0-9]{9}$"));
    return re;
}

// The text is returned even when it failed, so callers must run check before using it.
QString readPhone(Fields &fields)
{
    const QString phone = fields.requiredText("phone");
    // Skipped once a failure is recorded, so a missing phone does not get a second error.
    if (!fields.hasErrors() && !mobilePattern().match(phone).hasMatch()) {
        fields.fail("phone", QStringLiteral("validation.regex"));
    }
    return phone;
}

// The field may be left out; when sent, it has to be "user".
void checkClient(Fields &fields)
{
    const auto client = fields.optionalText("client", 16);
    if (client && *client != QLatin1String("user")) {
        fields.fail("client", QStringLiteral("validation.in"));
    }
}

// Creates a session with three independent random secrets and returns them with the user. The
// access token lives as long as the options say, the refresh token 30 * 86400 = 2592000 seconds,
// or 30 days. Earlier sessions of the user are left as they are.
Json issueSession(ServerContext &context, const QString &origin, qint64 userId)
{
    const qint64 now = nowSeconds();
    const QString token = randomHex(32);
    const QString refresh = randomHex(32);
    const QString gate = randomHex(32);
    context.db->insert(QStringLiteral("INSERT INTO auth_sessions (user_id, access_token, access_expires_at, "
                                      "refresh_token, refresh_expires_at, gate_secret, created_at) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {userId, token, now + context.options.accessTtlSeconds, refresh, now + 30 * 86400, gate, now});
    return Json{
        {"token", toJson(token)},
        {"refresh_token", toJson(refresh)},
        {"gate_secret", toJson(gate)},
        {"token_type", "Bearer"},
        {"expires_in", context.options.accessTtlSeconds},
        {"password_set", false},
        {"password_required", false},
        {"user", userJson(origin, userRow(*context.db, userId))},
    };
}

} // namespace

// The handlers keep a reference to the context, so it must outlive the router.
void registerAuthRoutes(Router &router, ServerContext &context)
{
    const auto bootstrap = [&context](Request &) {
        return Response::data(Json{{"server_time", toJson(isoTime(nowSeconds()))},
                                   {"otp_length", context.options.otp.size()},
                                   {"access_ttl", context.options.accessTtlSeconds}});
    };
    router.add("GET", QStringLiteral("/api/auth/bootstrap"), Access::InstallSigned, bootstrap);
    router.add("POST", QStringLiteral("/api/auth/bootstrap"), Access::InstallSigned, bootstrap);

    router.add("POST", QStringLiteral("/api/auth/otp/send"), Access::InstallSigned, [&context](Request &request) {
        Fields fields(request.jsonObject());
        const QString phone = readPhone(fields);
        checkClient(fields);
        fields.check(QStringLiteral("شماره موبایل معتبر نیست."));
        // Lets the client ask for sign-up details up front: needs_name is true when no account has
        // this phone.
        const bool known = context.db->one(QStringLiteral("SELECT id FROM users WHERE phone = ?"), {phone}).has_value();
        std::printf("sms code for %s: %s\n", qPrintable(phone), qPrintable(context.options.otp));
        // Flushed so the code shows at once even when the output is a pipe or a file.
        std::fflush(stdout);
        return Response::json(Json{{"message", "کد ارسال شد."}, {"needs_name", !known}});
    });

    router.add("POST", QStringLiteral("/api/auth/otp/verify"), Access::InstallSigned, [&context](Request &request) {
        Fields fields(request.jsonObject());
        const QString phone = readPhone(fields);
        const QString code = fields.requiredText("code", 1, 16);
        checkClient(fields);
        // Read for every caller but used only when the phone has no account yet.
        const auto name = fields.optionalText("name", 80);
        const auto nationalId = fields.optionalText("national_id", 10);
        fields.check();
        if (code != context.options.otp) {
            throw HttpError(422, QStringLiteral("کد تأیید نادرست است."),
                            Json{{"code", Json::array({"کد تأیید نادرست است."})}});
        }
        auto user = context.db->one(QStringLiteral("SELECT id FROM users WHERE phone = ?"), {phone});
        qint64 userId = 0;
        if (user) {
            userId = user->value(QStringLiteral("id")).toLongLong();
        } else {
            // A second collector gives the sign-up failures their own message. Name and national
            // ID are both examined before check, so one reply can report both.
            Fields signUp(request.jsonObject());
            if (!name || name->isEmpty()) {
                signUp.fail("name", QStringLiteral("validation.required"));
            } else if (name->size() < 3) {
                signUp.fail("name", QStringLiteral("validation.min.string"));
            }
            if (!nationalId || nationalId->isEmpty()) {
                signUp.fail("national_id", QStringLiteral("validation.required"));
            } else if (!isValidNationalId(*nationalId)) {
                signUp.fail("national_id", QStringLiteral("کد ملی معتبر نیست."));
            }
            // Has to stop on any recorded failure, because name and nationalId are dereferenced
            // below.
            signUp.check(QStringLiteral("برای ثبت‌نام نام و کد ملی لازم است."));
            // One national ID belongs to one account, so a new phone cannot register it again.
            if (context.db->one(QStringLiteral("SELECT id FROM users WHERE national_id = ?"), {*nationalId})) {
                throw HttpError(422, QStringLiteral("این کد ملی قبلاً ثبت شده است."),
                                Json{{"national_id", Json::array({"validation.unique"})}});
            }
            userId = context.db->insert(
                QStringLiteral("INSERT INTO users (phone, name, national_id, created_at) VALUES (?, ?, ?, ?)"),
                {phone, *name, *nationalId, nowSeconds()});
        }
        return Response::json(issueSession(context, request.origin, userId));
    });

    router.add("POST", QStringLiteral("/api/auth/refresh"), Access::InstallSigned, [&context](Request &request) {
        Fields fields(request.jsonObject());
        const QString refresh = fields.requiredText("refresh_token", 1, 200);
        fields.check();
        // Unknown, revoked and expired tokens all find no row and so get the same 401.
        const auto session = context.db->one(
            QStringLiteral("SELECT id, user_id FROM auth_sessions WHERE refresh_token = ? AND revoked = 0 AND "
                           "refresh_expires_at > ?"),
            {refresh, nowSeconds()});
        if (!session) {
            throw HttpError(401, QStringLiteral("نشست منقضی شده. دوباره وارد شوید."));
        }
        // Rotation: the old access token, refresh token and gate secret stop working at once.
        context.db->exec(QStringLiteral("UPDATE auth_sessions SET revoked = 1 WHERE id = ?"),
                         {session->value(QStringLiteral("id"))});
        // The user comes from the session row, since this route is not session-signed. The new
        // session starts its own 30 days, so regular refreshing keeps a user signed in.
        Json result = issueSession(context, request.origin, session->value(QStringLiteral("user_id")).toLongLong());
        return Response::json(result);
    });

    router.add("GET", QStringLiteral("/api/auth/me"), Access::SessionSigned, [&context](Request &request) {
        return Response::json(Json{{"user", userJson(request.origin, userRow(*context.db, request.userId))}});
    });

    router.add("POST", QStringLiteral("/api/auth/logout"), Access::SessionSigned, [&context](Request &request) {
        // Ends only the session that made this request; the user's other sessions stay valid.
        context.db->exec(QStringLiteral("UPDATE auth_sessions SET revoked = 1 WHERE id = ?"), {request.authSessionId});
        return Response::json(Json{{"message", "خارج شدید."}});
    });

    router.add("PUT", QStringLiteral("/api/auth/profile"), Access::SessionSigned, [&context](Request &request) {
        Fields fields(request.jsonObject());
        const QString name = fields.requiredText("name", 3, 80);
        fields.check();
        context.db->exec(QStringLiteral("UPDATE users SET name = ? WHERE id = ?"), {name, request.userId});
        return Response::json(Json{{"user", userJson(request.origin, userRow(*context.db, request.userId))}});
    });

    router.add("POST", QStringLiteral("/api/auth/avatar"), Access::SessionSigned, [&context](Request &request) {
        if (!request.isMultipart()) {
            throw HttpError(422, QStringLiteral("تصویر ارسال نشده است."),
                            Json{{"avatar", Json::array({"validation.required"})}});
        }
        QByteArray bytes;
        // A part without a file name is skipped, and if several files are sent under this name the
        // last one wins.
        for (const MultipartPart &part : request.multipart()) {
            if (part.name == QLatin1String("avatar") && part.fileName) {
                bytes = part.data;
            }
        }
        QImage image;
        if (bytes.isEmpty() || !image.loadFromData(bytes)) {
            throw HttpError(422, QStringLiteral("فایل ارسالی تصویر نیست."),
                            Json{{"avatar", Json::array({"validation.image"})}});
        }
        // Only larger images are scaled, keeping their proportions: 2048 by 1024 becomes 1024 by
        // 512.
        if (image.width() > 1024 || image.height() > 1024) {
            image = image.scaled(1024, 1024, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        // Stored re-encoded: the server never hands out bytes it has not decoded itself.
        const QString relative = QStringLiteral("avatars/u%1-%2.jpg").arg(request.userId).arg(randomHex(6));
        QDir().mkpath(context.dataPath(QStringLiteral("storage/avatars")));
        QSaveFile file(context.dataPath(QStringLiteral("storage/") + relative));
        // QSaveFile puts the file under its final name only on commit, so a failed encode or write
        // leaves no partial avatar there.
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPEG", 88) || !file.commit()) {
            throw std::runtime_error("cannot store avatar");
        }
        // Must be read before the update below overwrites it.
        const auto old
            = context.db->scalar(QStringLiteral("SELECT avatar_file FROM users WHERE id = ?"), {request.userId})
                  .toString();
        context.db->exec(QStringLiteral("UPDATE users SET avatar_file = ? WHERE id = ?"), {relative, request.userId});
        // Removes the replaced file only when it lies under avatars/; a user without an earlier
        // avatar has an empty text here and nothing is deleted.
        if (old.startsWith(QLatin1String("avatars/"))) {
            QFile::remove(context.dataPath(QStringLiteral("storage/") + old));
        }
        return Response::json(Json{{"user", userJson(request.origin, userRow(*context.db, request.userId))}});
    });
}

} // namespace lms::dev
