/*
 * Reads typed members out of one JSON object for the record decoders, and writes texts and numbers
 * back as JSON. The readers go through value(), which answers a missing key with a shared null, so
 * a missing member and an explicit null are treated alike. Type errors raised here name the record
 * and the key, as in "CallBooking.status".
 */
#include "records/JsonFields.h"

namespace lms {

namespace {

const Json &nullJson()
{
    // Static, because value() hands out a reference to it that must outlive the call.
    static const Json null;
    return null;
}

QString keyName(const char *record, const char *key)
{
    return QString::fromLatin1(record) + QLatin1Char('.') + QString::fromLatin1(key);
}

} // namespace

// Only a reference to the object and the pointer to the name are kept, so both must outlive this
// reader. The check below is what allows value() to take the members as an object without testing
// again.
JsonFields::JsonFields(const Json &object, const char *recordName) : m_object(object), m_recordName(recordName)
{
    if (!object.is_object()) {
        throw JsonTypeError(QString::fromLatin1(recordName), QStringLiteral("an object"));
    }
}

const Json &JsonFields::value(const char *key) const
{
    // A plain scan of the members: the object's own find() builds a std::string per lookup,
    // which costs more than the record it decodes.
    const std::string_view wanted(key);
    for (const auto &member : m_object.get_ref<const Json::object_t &>()) {
        if (member.first == wanted) {
            return member.second;
        }
    }
    return nullJson();
}

qint64 JsonFields::integer(const char *key, qint64 fallback) const
{
    const Json &v = value(key);
    return v.is_null() ? fallback : jsonInt(v, fallback);
}

std::optional<qint64> JsonFields::optionalInteger(const char *key) const
{
    const Json &v = value(key);
    if (v.is_null()) {
        return std::nullopt;
    }
    return jsonInt(v);
}

qint64 JsonFields::plainInteger(const char *key) const
{
    // Null is not filtered out here: a missing member reaches jsonStrictInt as null, unlike in
    // optionalPlainInteger.
    return jsonStrictInt(value(key));
}

std::optional<qint64> JsonFields::optionalPlainInteger(const char *key) const
{
    const Json &v = value(key);
    if (v.is_null()) {
        return std::nullopt;
    }
    return jsonStrictInt(v);
}

bool JsonFields::boolean(const char *key, bool fallback) const
{
    return jsonBool(value(key), fallback);
}

bool JsonFields::exactlyTrue(const char *key) const
{
    const Json &v = value(key);
    // The type is tested first because get<bool>() throws on other types. A 1 or a "true" gives
    // false.
    return v.is_boolean() && v.get<bool>();
}

std::optional<QString> JsonFields::optionalText(const char *key) const
{
    const Json &v = value(key);
    if (v.is_null()) {
        return std::nullopt;
    }
    if (!v.is_string()) {
        throw JsonTypeError(keyName(m_recordName, key), QStringLiteral("a text"));
    }
    return QString::fromStdString(v.get<std::string>());
}

QString JsonFields::text(const char *key, const QString &fallback) const
{
    // The fallback replaces only a missing or null member. An empty text is kept, and a number
    // still throws.
    return optionalText(key).value_or(fallback);
}

QString JsonFields::requiredText(const char *key) const
{
    const auto v = optionalText(key);
    // An empty text passes; only a missing or null member is refused.
    if (!v) {
        throw JsonTypeError(keyName(m_recordName, key), QStringLiteral("a text (required)"));
    }
    return *v;
}

std::optional<QString> JsonFields::anyAsText(const char *key) const
{
    const Json &v = value(key);
    if (v.is_null()) {
        return std::nullopt;
    }
    return jsonText(v);
}

void JsonFields::checkBoolOrNull(const char *key) const
{
    const Json &v = value(key);
    if (!v.is_null() && !v.is_boolean()) {
        throw JsonTypeError(keyName(m_recordName, key), QStringLiteral("a boolean"));
    }
}

QList<qint64> JsonFields::integerList(const char *key) const
{
    QList<qint64> out;
    const Json &v = value(key);
    if (!v.is_array()) {
        return out;
    }
    for (const Json &item : v) {
        out.append(jsonInt(item));
    }
    return out;
}

const Json *JsonFields::array(const char *key) const
{
    const Json &v = value(key);
    if (v.is_null()) {
        return nullptr;
    }
    if (!v.is_array()) {
        throw JsonTypeError(keyName(m_recordName, key), QStringLiteral("a list"));
    }
    // Points into the object given to the constructor, so it is valid only while that object lives
    // unchanged.
    return &v;
}

Json jsonOf(const QString &text)
{
    return text.toStdString();
}

Json jsonOf(const std::optional<QString> &text)
{
    // No value is written as null and an empty text as "", so optionalText can tell them apart
    // when reading back.
    return text ? Json(text->toStdString()) : Json();
}

Json jsonOf(const std::optional<qint64> &number)
{
    return number ? Json(*number) : Json();
}

} // namespace lms
