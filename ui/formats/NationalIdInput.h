#pragma once

#include <QString>

// The Iranian national ID: ten digits whose last one is a check digit.
namespace lms::NationalIdInput {

// ASCII digits for Persian and Arabic-Indic ones, outer white space removed; nothing else changes.
QString digitsOnly(const QString &text);
bool isValid(const QString &text);

} // namespace lms::NationalIdInput
