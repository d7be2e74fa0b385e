#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// Tolerant readers for what the server sends as numbers, numeric texts or words.
namespace lms {

using Json = nlohmann::ordered_json;

// Integers as they are, other numbers truncated toward zero; anything else through
// AsciiDigits::parseInt of its text form (so "-5" reads 5 and "3.5" reads 35), else fallback.
qint64 jsonInt(const Json &value, qint64 fallback = 0);

// true/false, 1/0 (also 1.0/0.0) and the texts "1", "0", "true", "false"; else fallback.
bool jsonBool(const Json &value, bool fallback = false);

// The stricter reader of note and support records: integers as they are, other numbers
// truncated, texts parsed as a signed decimal with surrounding white space; else 0.
qint64 jsonStrictInt(const Json &value);

// The text form of a JSON value as records and helpers use it: texts as they are,
// null as "null", numbers and booleans as written, containers as compact JSON.
QString jsonText(const Json &value);

} // namespace lms
