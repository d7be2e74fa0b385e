#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace lms {

struct JalaliDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// Dates and times as the student reads them: Jalali calendar, local time, ASCII digits.
class JalaliFormat {
public:
    JalaliFormat() = delete;

    // "—" for a missing or empty text; the text unchanged when it is not an ISO-8601 date-time.
    static QString fromIso(const std::optional<QString> &iso, bool dateOnly = false);
    // "1403/05/09 14:07"
    static QString dateTime(const QDateTime &moment);
    // "1403/05/09"
    static QString day(const QDateTime &moment);
    static JalaliDate fromDateTime(const QDateTime &moment);
    // Zero-padded to at least two characters.
    static QString two(int value);
};

} // namespace lms
