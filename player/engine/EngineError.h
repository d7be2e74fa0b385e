#pragma once

#include <QString>

#include <stdexcept>

namespace lms {

// A refusal or failure reported by the video engine (a property it does not accept, a command
// on no media, the engine released while waiting), with the engine's own text.
class EngineError : public std::runtime_error {
public:
    explicit EngineError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) { }
    [[nodiscard]] QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace lms
