#pragma once

#include <QString>

#include <stdexcept>

namespace lms {

// A failure of the program's own state (missing secret, empty response...). Its display
// text reads "Bad state: <message>", which is what pages show for it.
class StateError : public std::runtime_error {
public:
    explicit StateError(const QString &message);
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] QString displayText() const { return QStringLiteral("Bad state: ") + m_message; }

private:
    QString m_message;
};

// Malformed input that could not be read (a certificate, a record).
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString &message);
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] QString displayText() const { return QStringLiteral("FormatException: ") + m_message; }

private:
    QString m_message;
};

// A JSON member of the wrong type in a server answer: the whole record fails to decode.
class JsonTypeError : public std::runtime_error {
public:
    JsonTypeError(const QString &key, const QString &expected);
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] QString displayText() const { return m_message; }

private:
    QString m_message;
};

// Text of any exception for a diagnostic line or an in-place error.
QString describeException(const std::exception_ptr &error);

} // namespace lms
