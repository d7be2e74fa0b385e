#pragma once

#include <QDateTime>
#include <QString>

namespace lms {

// The moment an ISO-8601 text names, in the forms servers write ("Z" or an offset, a blank
// instead of "T", fractions of a second beyond milliseconds, a date alone at local midnight).
// Invalid when the text names none; a text without offset is local time.
QDateTime parseIsoDateTime(const QString &iso);

} // namespace lms
