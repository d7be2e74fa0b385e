#pragma once

#include <QString>

namespace lms {

// Amounts in toman with "," between groups of three digits.
class TomanFormat {
public:
    TomanFormat() = delete;

    static QString grouped(qint64 toman);
    // grouped followed by " تومان"
    static QString labeled(qint64 toman);
};

} // namespace lms
