/*
 * Looks up one key of an answer object.
 */
#include "repository/ResponseEnvelope.h"

namespace lms::ResponseEnvelope {

const Json &member(const Json &body, const char *key)
{
    // Static, so the reference returned for an absent key outlives the call.
    static const Json null;
    if (!body.is_object()) {
        throw JsonTypeError(QStringLiteral("answer"), QStringLiteral("an object"));
    }
    const auto it = body.find(key);
    return it == body.end() ? null : *it;
}

} // namespace lms::ResponseEnvelope
