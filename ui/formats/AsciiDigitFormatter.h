#pragma once

#include <QString>

namespace lms {

// The edit rule of every digit field: after each edit the field holds only ASCII digits
// (Persian and Arabic-Indic ones converted) and the caret sits at the end, nothing selected.
class AsciiDigitFormatter {
public:
    struct Edit {
        QString text;
        qsizetype caret = 0;
    };

    AsciiDigitFormatter() = delete;

    static Edit apply(const QString &editedText);
};

} // namespace lms
