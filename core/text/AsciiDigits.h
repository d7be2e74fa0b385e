#pragma once

#include <QString>

#include <optional>

// Persian (U+06F0..U+06F9) and Arabic-Indic (U+0660..U+0669) digits, as a Persian keyboard
// types them, turned into ASCII before numbers are sent or compared.
namespace lms::AsciiDigits {

QString convert(const QString &text);
QString digitsOnly(const QString &text);
// The integer written by digitsOnly(text); none when empty or outside a signed 64-bit integer.
std::optional<qint64> parseInt(const QString &text);

} // namespace lms::AsciiDigits
