/*
 * Implements the request, response and validation helpers that route handlers are built on. A
 * handler reads the request through jsonObject() or multipart(), usually wraps the JSON in Fields,
 * reads its members and then calls check(). Failures travel as HttpError exceptions, and
 * toResponse() turns one into a JSON answer. The value a Fields reader returns after a failure is
 * only a placeholder, so check() has to run before it is used.
 */
#include "Http.h"

#include <QRegularExpression>

namespace lms::dev {

QByteArray Request::header(const QByteArray &name) const
{
    // The first match wins, and a header that is absent looks the same as one with an empty value.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool Request::isMultipart() const
{
    // A prefix test, because the boundary parameter follows the type. Lower-casing works on a
    // copy; multipart() reads the boundary again with its case intact.
    return header("content-type").trimmed().toLower().startsWith("multipart/form-data");
}

Json Request::jsonObject() const
{
    if (body.trimmed().isEmpty()) {
        return Json::object();
    }
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value and becomes a 400 here.
    Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (parsed.is_discarded()) {
        throw HttpError(400, QStringLiteral("بدنه درخواست JSON معتبر نیست."));
    }
    // Valid JSON such as [] or null still fails here, since Fields looks members up by key.
    if (!parsed.is_object()) {
        throw HttpError(422, QStringLiteral("بدنه درخواست باید یک شیء JSON باشد."));
    }
    return parsed;
}

namespace {

QByteArray parameterOf(const QByteArray &headerValue, const QByteArray &name)
{
    // name="value" or name=value inside a header such as Content-Disposition or Content-Type.
    const QRegularExpression re(QStringLiteral("(?:^|;)\\s*%1=(\"([^\"]*)\"|[^;\\s]*)")
                                    .arg(QRegularExpression::escape(QString::fromLatin1(name))),
                                QRegularExpression::CaseInsensitiveOption);
    // The parameter must follow the start or a semicolon, so asking for name in form-data;
    // filename="b.jpg"; name="a" gives a, not b.jpg.
    const auto match = re.match(QString::fromUtf8(headerValue));
    if (!match.hasMatch()) {
        return {};
    }
    // Group 1 is the value with its quotes, group 2 the text inside them. The quote test catches
    // name="", where group 2 is empty and group 1 would return the two quote characters.
    if (match.capturedLength(2) > 0 || match.captured(1).startsWith(QLatin1Char('"'))) {
        return match.captured(2).toUtf8();
    }
    return match.captured(1).toUtf8();
}

} // namespace

QList<MultipartPart> Request::multipart() const
{
    const QByteArray boundary = parameterOf(header("content-type"), "boundary");
    if (boundary.isEmpty()) {
        throw HttpError(400, QStringLiteral("فرم چندبخشی بدون مرز است."));
    }
    const QByteArray delimiter = "--" + boundary;
    QList<MultipartPart> parts;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0) {
        throw HttpError(400, QStringLiteral("فرم چندبخشی معتبر نیست."));
    }
    // At the top of each round pos stands on a delimiter. Bytes before the first one are skipped,
    // and the loop ends at a delimiter followed by two dashes.
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") {
            break; // closing delimiter
        }
        if (body.mid(pos, 2) != "\r\n") {
            throw HttpError(400, QStringLiteral("فرم چندبخشی معتبر نیست."));
        }
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        // A blank line found beyond the next delimiter belongs to a later part, so this part has
        // no complete header block.
        if (headerEnd < 0 || next < 0 || headerEnd > next) {
            throw HttpError(400, QStringLiteral("فرم چندبخشی معتبر نیست."));
        }
        MultipartPart part;
        QByteArray disposition;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes.
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon < 0) {
                continue;
            }
            const QByteArray key = trimmed.left(colon).trimmed().toLower();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                disposition = value;
            } else if (key == "content-type") {
                part.contentType = value;
            }
        }
        part.name = QString::fromUtf8(parameterOf(disposition, "name"));
        // Presence is tested apart from the value because parameterOf() answers empty for both a
        // missing filename and filename="". The second is still a file part, with an empty name.
        if (QRegularExpression(QStringLiteral("(?:^|;)\\s*filename="), QRegularExpression::CaseInsensitiveOption)
                .match(QString::fromUtf8(disposition))
                .hasMatch()) {
            part.fileName = QString::fromUtf8(parameterOf(disposition, "filename"));
        }
        if (part.name.isEmpty()) {
            throw HttpError(400, QStringLiteral("بخشی از فرم نام ندارد."));
        }
        // With the blank line at 60 and the next delimiter's line break at 164, the data is the
        // 100 bytes from 64 on.
        part.data = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(part);
        // Steps over the line break so that pos is on the delimiter again.
        pos = next + 2;
    }
    return parts;
}

Response Response::json(const Json &value, int status)
{
    Response r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    // dump() throws on strings that are not valid UTF-8, so text should enter through QString
    // conversions such as toJson().
    r.body = QByteArray::fromStdString(value.dump());
    return r;
}

Response Response::message(int status, const QString &text)
{
    return json(Json{{"message", text.toStdString()}}, status);
}

Response Response::bytes(const QByteArray &body, const QByteArray &contentType, int status)
{
    Response r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    r.body = body;
    return r;
}

HttpError::HttpError(int status, const QString &message, Json errors)
    : std::runtime_error(message.toStdString()), m_status(status), m_text(message), m_errors(std::move(errors))
{
}

Response HttpError::toResponse() const
{
    Json body{{"message", m_text.toStdString()}};
    // The null default leaves errors out of the body altogether.
    if (!m_errors.is_null()) {
        body["errors"] = m_errors;
    }
    return Response::json(body, m_status);
}

void notFound(const QString &what)
{
    throw HttpError(404, what.isEmpty() ? QStringLiteral("مورد درخواستی یافت نشد.") : what);
}

Fields::Fields(Json body) : m_body(std::move(body)) { }

// An explicit JSON null counts as missing. The pointer refers into m_body and lives no longer than
// this object.
const Json *Fields::member(const char *key) const
{
    const auto it = m_body.find(key);
    if (it == m_body.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// Reasons for one key pile up in its array, and the ordered JSON type keeps keys in order of first
// failure.
void Fields::fail(const char *key, const QString &reason)
{
    if (!m_errors.contains(key)) {
        m_errors[key] = Json::array();
    }
    m_errors[key].push_back(reason.toStdString());
}

qint64 Fields::requiredInt(const char *key, qint64 min, qint64 max)
{
    // Tested here because optionalInt() stays silent about a missing member.
    if (member(key) == nullptr) {
        fail(key, QStringLiteral("validation.required"));
        return 0;
    }
    const auto value = optionalInt(key, min, max);
    return value.value_or(0);
}

std::optional<qint64> Fields::optionalInt(const char *key, qint64 min, qint64 max)
{
    const Json *value = member(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Neither "3" nor 3.0 passes, as the parser stores the latter as a float.
    if (!value->is_number_integer()) {
        fail(key, QStringLiteral("validation.integer"));
        return std::nullopt;
    }
    const qint64 n = value->get<qint64>();
    if (n < min) {
        fail(key, QStringLiteral("validation.min.numeric"));
        return std::nullopt;
    }
    if (n > max) {
        fail(key, QStringLiteral("validation.max.numeric"));
        return std::nullopt;
    }
    return n;
}

QString Fields::requiredText(const char *key, int minLength, int maxLength)
{
    const Json *value = member(key);
    if (value == nullptr) {
        fail(key, QStringLiteral("validation.required"));
        return {};
    }
    if (!value->is_string()) {
        fail(key, QStringLiteral("validation.string"));
        return {};
    }
    // Lengths are measured after trimming, in UTF-16 units, so a text of spaces counts as missing.
    const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
    if (text.isEmpty()) {
        fail(key, QStringLiteral("validation.required"));
    } else if (text.size() < minLength) {
        fail(key, QStringLiteral("validation.min.string"));
    } else if (text.size() > maxLength) {
        fail(key, QStringLiteral("validation.max.string"));
    }
    return text;
}

std::optional<QString> Fields::optionalText(const char *key, int maxLength)
{
    const Json *value = member(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        fail(key, QStringLiteral("validation.string"));
        return std::nullopt;
    }
    const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
    // Unlike requiredText(), a text that is too long is not returned. A blank one comes back as an
    // empty string, not as nullopt.
    if (text.size() > maxLength) {
        fail(key, QStringLiteral("validation.max.string"));
        return std::nullopt;
    }
    return text;
}

bool Fields::optionalBool(const char *key, bool fallback)
{
    const Json *value = member(key);
    if (value == nullptr) {
        return fallback;
    }
    // Only true and false pass; 0 and 1 are failures.
    if (!value->is_boolean()) {
        fail(key, QStringLiteral("validation.boolean"));
        return fallback;
    }
    return value->get<bool>();
}

void Fields::check(const QString &message) const
{
    if (m_errors.empty()) {
        return;
    }
    throw HttpError(422, message.isEmpty() ? QStringLiteral("اطلاعات واردشده معتبر نیست.") : message, m_errors);
}

QString jsonString(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

Json toJson(const QString &text)
{
    return text.toStdString();
}

Json nullableText(const QString &text)
{
    return text.isEmpty() ? Json(nullptr) : Json(text.toStdString());
}

} // namespace lms::dev
