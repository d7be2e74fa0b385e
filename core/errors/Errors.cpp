/*
 * Builds the program's own exception types and turns a caught exception back into text; each
 * constructor keeps the QString message beside the UTF-8 copy handed to std::runtime_error for
 * what().
 */
#include "errors/Errors.h"

namespace lms {

StateError::StateError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) { }

FormatError::FormatError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) { }

JsonTypeError::JsonTypeError(const QString &key, const QString &expected)
    : std::runtime_error(QStringLiteral("type error: '%1' is not %2").arg(key, expected).toStdString()),
      m_message(QStringLiteral("type error: '%1' is not %2").arg(key, expected))
{
}

QString describeException(const std::exception_ptr &error)
{
    if (!error) {
        return {};
    }
    try {
        // Rethrowing recovers the stored type. The specific types are caught before
        // std::exception, their base, which would otherwise win and lose prefixes such as "Bad
        // state: ".
        std::rethrow_exception(error);
    } catch (const StateError &e) {
        return e.displayText();
    } catch (const FormatError &e) {
        return e.displayText();
    } catch (const JsonTypeError &e) {
        return e.displayText();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace lms
