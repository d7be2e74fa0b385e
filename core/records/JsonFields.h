#pragma once

#include "errors/Errors.h"
#include "text/JsonValues.h"

#include <QList>
#include <QString>

#include <optional>

namespace lms {

// Reads the members of one server object by the decoding rules every record shares:
// tolerant integers and booleans, type-checked texts, lists that must be arrays.
// A member of the wrong type throws JsonTypeError and the whole record fails.
class JsonFields {
public:
    // Throws JsonTypeError unless `object` is a JSON object.
    explicit JsonFields(const Json &object, const char *recordName = "record");

    [[nodiscard]] const Json &value(const char *key) const;
    [[nodiscard]] bool isAbsent(const char *key) const { return value(key).is_null(); }

    // jsonInt; missing or null gives the fallback.
    [[nodiscard]] qint64 integer(const char *key, qint64 fallback = 0) const;
    // None when missing or null, else jsonInt.
    [[nodiscard]] std::optional<qint64> optionalInteger(const char *key) const;
    // The strict reader of note and support records.
    [[nodiscard]] qint64 plainInteger(const char *key) const;
    [[nodiscard]] std::optional<qint64> optionalPlainInteger(const char *key) const;
    [[nodiscard]] bool boolean(const char *key, bool fallback = false) const;
    // True only for a JSON true.
    [[nodiscard]] bool exactlyTrue(const char *key) const;

    [[nodiscard]] QString text(const char *key, const QString &fallback = {}) const;
    [[nodiscard]] std::optional<QString> optionalText(const char *key) const;
    [[nodiscard]] QString requiredText(const char *key) const;
    // Any value stored as its text form; missing or null gives the fallback.
    [[nodiscard]] std::optional<QString> anyAsText(const char *key) const;

    // Members read for their type only: the record does not keep them.
    void checkText(const char *key) const { (void)optionalText(key); }
    void checkBoolOrNull(const char *key) const;

    // A list of integers read with jsonInt; anything but an array is an empty list.
    [[nodiscard]] QList<qint64> integerList(const char *key) const;
    // Missing or null gives an empty list; another non-array is a type error.
    [[nodiscard]] const Json *array(const char *key) const;

    template <typename Record> [[nodiscard]] QList<Record> records(const char *key) const
    {
        QList<Record> out;
        const Json *items = array(key);
        if (items == nullptr) {
            return out;
        }
        out.reserve(static_cast<qsizetype>(items->size()));
        for (const Json &item : *items) {
            out.append(Record::fromJson(item));
        }
        return out;
    }

    // A non-array is an empty list; elements must still be objects.
    template <typename Record> [[nodiscard]] QList<Record> recordsOrEmpty(const char *key) const
    {
        QList<Record> out;
        const Json &items = value(key);
        if (items.is_array()) {
            for (const Json &item : items) {
                out.append(Record::fromJson(item));
            }
        }
        return out;
    }

    // Lenient lists: a non-array is empty and elements that are not objects are skipped.
    template <typename Record> [[nodiscard]] QList<Record> lenientRecords(const char *key) const
    {
        QList<Record> out;
        const Json &items = value(key);
        if (!items.is_array()) {
            return out;
        }
        for (const Json &item : items) {
            if (item.is_object()) {
                out.append(Record::fromJson(item));
            }
        }
        return out;
    }

private:
    const Json &m_object;
    const char *m_recordName;
};

// Writers for toJson of the cached records.
Json jsonOf(const QString &text);
Json jsonOf(const std::optional<QString> &text);
Json jsonOf(const std::optional<qint64> &number);

} // namespace lms
