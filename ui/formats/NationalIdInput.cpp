/*
 * Checks an ID by its last digit, computed from the other nine.
 */
#include "formats/NationalIdInput.h"

#include "text/AsciiDigits.h"

#include <QRegularExpression>

namespace lms::NationalIdInput {

QString digitsOnly(const QString &text)
{
    return AsciiDigits::convert(text).trimmed();
}

bool isValid(const QString &text)
{
    static const QRegularExpression tenDigits(QStringLiteral("^[0-9]{10}$"));
    static const QRegularExpression allSame(QStringLiteral("^(\\d)\\1{9}$"));
    const QString id = digitsOnly(text);
    // Repeated digits need their own rule: 1111111111 sums to 54, remainder 10, and its check
    // digit 1 would pass.
    if (!tenDigits.match(id).hasMatch() || allSame.match(id).hasMatch()) {
        return false;
    }
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        sum += id.at(i).digitValue() * (10 - i);
    }
    const int r = sum % 11;
    const int check = id.at(9).digitValue();
    // 1000000001 has sum 10 and remainder 10, so 11 - 10 = 1 matches.
    return r < 2 ? check == r : check == 11 - r;
}

} // namespace lms::NationalIdInput
