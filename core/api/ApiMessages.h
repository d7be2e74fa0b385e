#pragma once

#include "api/ApiException.h"
#include "text/JsonValues.h"

#include <QString>

#include <exception>
#include <optional>

// Every failure the student sees becomes one Persian sentence.
namespace lms::ApiMessages {

QString messageFrom(const ApiException &error);
// ApiException by the rules above; the signing errors (missing install secret or gate secret)
// in their Persian form, other state errors by their own text; answers that could not be
// decoded and other errors without Persian text as a Persian sentence of their own.
QString messageFrom(const std::exception_ptr &error);

QString messageFromValidation(const Json &body);
std::optional<QString> humanizeValidationKey(const QString &text);

QString configurationSentence();

} // namespace lms::ApiMessages
