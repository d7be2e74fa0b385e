#pragma once

#include "api/ApiException.h"
#include "text/JsonValues.h"

#include <QString>

#include <exception>
#include <optional>

// Every failure the student sees becomes one Persian sentence.
namespace lms::ApiMessages {

QString messageFrom(const ApiException &error);
// ApiException by the rules above; other errors by their own text, with the signing
// errors (missing install secret or gate secret) in their Persian form.
QString messageFrom(const std::exception_ptr &error);

QString messageFromValidation(const Json &body);
std::optional<QString> humanizeValidationKey(const QString &text);

QString configurationSentence();

} // namespace lms::ApiMessages
