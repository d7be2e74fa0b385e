#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <variant>

namespace lms {

// A JSON body serialised once: these exact bytes are hashed for the signature and sent.
struct JsonBody {
    QByteArray text;
};

struct FormField {
    QString name;
    QString value;
};

struct FormFile {
    QString name;
    QByteArray bytes;
    QString fileName;
    QString contentType;
};

// A multipart form in form order: plain fields, then file parts.
struct MultipartForm {
    QList<FormField> fields;
    QList<FormFile> files;
};

using RequestBody = std::variant<std::monostate, JsonBody, MultipartForm>;

} // namespace lms
