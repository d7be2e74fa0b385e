/*
 * Offers the formatters to QML as methods on objects. The methods forward to the plain C++
 * classes, where the rules live, and turn structs into maps with named entries that QML can read.
 */
#include "kit/FormatsQml.h"

#include "formats/AsciiDigitFormatter.h"
#include "formats/JalaliFormat.h"
#include "formats/TomanFormat.h"

namespace lms {

QString JalaliFormatQml::fromIso(const QVariant &iso, bool dateOnly) const
{
    // QML's undefined arrives as an invalid variant and its null as a null one; both are passed on
    // as a missing text.
    if (!iso.isValid() || iso.isNull()) {
        return JalaliFormat::fromIso(std::nullopt, dateOnly);
    }
    return JalaliFormat::fromIso(iso.toString(), dateOnly);
}

QString JalaliFormatQml::dateTime(const QDateTime &moment) const
{
    return JalaliFormat::dateTime(moment);
}

QString JalaliFormatQml::day(const QDateTime &moment) const
{
    return JalaliFormat::day(moment);
}

QVariantMap JalaliFormatQml::fromDateTime(const QDateTime &moment) const
{
    const JalaliDate date = JalaliFormat::fromDateTime(moment);
    return {
        {QStringLiteral("year"), date.year}, {QStringLiteral("month"), date.month}, {QStringLiteral("day"), date.day}};
}

QString TomanFormatQml::grouped(qint64 toman) const
{
    return TomanFormat::grouped(toman);
}

QString TomanFormatQml::labeled(qint64 toman) const
{
    return TomanFormat::labeled(toman);
}

QVariantMap AsciiDigitFormatterQml::apply(const QString &editedText) const
{
    const AsciiDigitFormatter::Edit edit = AsciiDigitFormatter::apply(editedText);
    // The caret is narrowed to int, the type QML uses for cursor positions.
    return {{QStringLiteral("text"), edit.text}, {QStringLiteral("caret"), static_cast<int>(edit.caret)}};
}

} // namespace lms
