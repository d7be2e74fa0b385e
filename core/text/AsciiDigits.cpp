/*
 * Maps Persian and Arabic-Indic digits to ASCII one UTF-16 unit at a time. Both text functions go
 * through asciiFor, and parseInt reads what digitsOnly leaves, so signs, separators and blanks are
 * gone before a number is parsed.
 */
#include "text/AsciiDigits.h"

namespace lms::AsciiDigits {

namespace {

constexpr char16_t kPersianZero = 0x06F0;
constexpr char16_t kArabicIndicZero = 0x0660;

// Both digit ranges lie in the basic plane, so surrogate halves never match and
// characters outside it are copied through untouched.
char16_t asciiFor(char16_t unit)
{
    if (unit >= kPersianZero && unit <= kPersianZero + 9) {
        // U+06F5 lies 5 above the Persian zero, so it becomes '5'.
        return static_cast<char16_t>(u'0' + (unit - kPersianZero));
    }
    if (unit >= kArabicIndicZero && unit <= kArabicIndicZero + 9) {
        return static_cast<char16_t>(u'0' + (unit - kArabicIndicZero));
    }
    return unit;
}

} // namespace

QString convert(const QString &text)
{
    QString out(text);
    // One unit replaces one unit, so length and positions stay the same.
    for (QChar &c : out) {
        c = QChar(asciiFor(c.unicode()));
    }
    return out;
}

QString digitsOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = asciiFor(c.unicode());
        if (unit >= u'0' && unit <= u'9') {
            out.append(QChar(unit));
        }
    }
    return out;
}

std::optional<qint64> parseInt(const QString &text)
{
    const QString digits = digitsOnly(text);
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    // Only digits get this far, so failure means overflow: 9223372036854775808 gives none.
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

} // namespace lms::AsciiDigits
