/*
 * Turns a parsed answer into records through each Record type's static fromJson. The item and list
 * readers fetch `data` through member() and check its shape first, while the other two leave the
 * record's shape to fromJson.
 */
#pragma once

#include "errors/Errors.h"
#include "text/JsonValues.h"

#include <QList>

// Reading the answer envelopes: `data` holding one record or a list, or the record at top level.
namespace lms::ResponseEnvelope {

const Json &member(const Json &body, const char *key);

template <typename Record> Record dataItem(const Json &body)
{
    const Json &data = member(body, "data");
    if (!data.is_object()) {
        throw JsonTypeError(QStringLiteral("data"), QStringLiteral("an object"));
    }
    return Record::fromJson(data);
}

template <typename Record> QList<Record> dataList(const Json &body)
{
    const Json &data = member(body, "data");
    // An absent `data` reads as null and is refused here, whereas an empty array gives an empty
    // list.
    if (!data.is_array()) {
        throw JsonTypeError(QStringLiteral("data"), QStringLiteral("a list"));
    }
    QList<Record> out;
    for (const Json &item : data) {
        out.append(Record::fromJson(item));
    }
    return out;
}

template <typename Record> Record topLevel(const Json &body)
{
    return Record::fromJson(body);
}

template <typename Record> Record memberItem(const Json &body, const char *key)
{
    return Record::fromJson(member(body, key));
}

} // namespace lms::ResponseEnvelope
