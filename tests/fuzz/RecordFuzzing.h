#pragma once

// Shared by the record fuzzers: a server answer either decodes or fails with the errors a page
// knows how to show (a JSON type error or a format error); anything else escapes and crashes
// the fuzzer. Each record is tried at top level and inside the `data` envelope, alone and as
// a list, as the repository reads them.
#include "errors/Errors.h"
#include "repository/ResponseEnvelope.h"
#include "text/JsonValues.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace lms::fuzzing {

inline std::optional<Json> parseAnswer(const uint8_t *data, size_t size)
{
    Json json = Json::parse(data, data + size, nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    return json;
}

template <typename Call> void expectDecodedOrRefused(Call &&call)
{
    try {
        call();
    } catch (const JsonTypeError &) {
    } catch (const FormatError &) {
    }
}

template <typename Record> void decodeEveryWay(const Json &json)
{
    expectDecodedOrRefused([&] { (void)ResponseEnvelope::topLevel<Record>(json); });
    expectDecodedOrRefused([&] { (void)ResponseEnvelope::dataItem<Record>(json); });
    expectDecodedOrRefused([&] { (void)ResponseEnvelope::dataList<Record>(json); });
}

} // namespace lms::fuzzing
