/*
 * Cleans text in a fixed series of passes: patterns become blanks, control characters are dropped,
 * white space is folded, and the length is cut last. The patterns are compiled once, on first use,
 * and shared by later calls.
 */
#include "text/PlainTextGuard.h"

#include <QRegularExpression>

namespace lms::PlainTextGuard {

namespace {

const QRegularExpression &tagPattern()
{
    // A tag may span lines, since [^>] also matches line feeds.
    static const QRegularExpression pattern(QStringLiteral("<[^>]*>"));
    return pattern;
}

const QRegularExpression &urlPattern()
{
    // The second branch finds bare domains with a listed ending and takes the path along, so
    // "example.com/a" goes as a whole.
    static const QRegularExpression pattern(
        QStringLiteral(R"((https?://|www\.)\S+|\b[\w.-]+\.(com|ir|org|net|io|info|me|co|app)\b\S*)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &codePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((\b(select|insert|update|delete|drop|union|exec|script)\b|--|/\*|\*/|[;{}<>`\$\\]))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool isRemovedControl(char16_t unit)
{
    // Tab, line feed and carriage return are kept.
    return unit <= 0x08 || unit == 0x0B || unit == 0x0C || (unit >= 0x0E && unit <= 0x1F);
}

} // namespace

QString sanitize(const QString &text, qsizetype maxLength)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    static const QRegularExpression manyLineFeeds(QStringLiteral("\\n{3,}"));

    QString out = text;
    // Tags must go before codePattern removes angle brackets, or "<b>" would leave its "b" behind.
    out.replace(tagPattern(), QStringLiteral(" "));
    out.replace(urlPattern(), QStringLiteral(" "));
    out.replace(codePattern(), QStringLiteral(" "));
    out.removeIf([](QChar c) { return isRemovedControl(c.unicode()); });
    // Runs after the replacements because each of them can leave extra blanks.
    out.replace(blanks, QStringLiteral(" "));
    out.replace(manyLineFeeds, QStringLiteral("\n\n"));
    out = out.trimmed();
    // A negative maxLength means no limit.
    if (maxLength >= 0 && out.size() > maxLength) {
        out.truncate(maxLength);
        // Never leave half of a surrogate pair at the cut: it would reach the server as a broken character.
        if (!out.isEmpty() && out.back().isHighSurrogate()) {
            out.chop(1);
        }
    }
    return out;
}

} // namespace lms::PlainTextGuard
