/*
 * Reduces the edited text to its ASCII digits and puts the caret behind the last one.
 */
#include "formats/AsciiDigitFormatter.h"

#include "text/AsciiDigits.h"

namespace lms {

AsciiDigitFormatter::Edit AsciiDigitFormatter::apply(const QString &editedText)
{
    Edit edit;
    edit.text = AsciiDigits::digitsOnly(editedText);
    edit.caret = edit.text.size();
    return edit;
}

} // namespace lms
