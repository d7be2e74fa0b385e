#pragma once

#include <QString>

// Cleans free text (ticket subjects and messages) before it is sent: tags, web addresses
// and code-like fragments become blanks, control characters go, white space is folded.
namespace lms::PlainTextGuard {

inline constexpr qsizetype kDefaultMaxLength = 5000;

QString sanitize(const QString &text, qsizetype maxLength = kDefaultMaxLength);

} // namespace lms::PlainTextGuard
