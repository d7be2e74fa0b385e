/*
 * Builds the Persian headings and sentences of the notices. Names from the server go through one
 * cleaning and shortening step and are put in quotation marks before they enter a sentence.
 * Sentences with several values fill them in with a single arg call, so a "%2" inside a course
 * title is not taken for a placeholder.
 */
#include "notifications/NoticeTexts.h"

namespace lms::NoticeTexts {

namespace {

// Counted in QChar units, with the ellipsis of a shortened name included.
constexpr qsizetype kNameLimit = 60;

QString quoted(const QString &serverText)
{
    return QStringLiteral("«%1»").arg(name(serverText));
}

// "the course X" when the meeting belongs to one, else nothing.
QString ofCourse(const QString &courseTitle)
{
    // The leading blank belongs to this phrase, so the meeting templates can write %1%2 without a
    // gap and still read correctly when there is no course.
    return courseTitle.trimmed().isEmpty() ? QString() : QStringLiteral(" دورهٔ %1").arg(quoted(courseTitle));
}

} // namespace

QString name(const QString &serverText)
{
    QString clean;
    clean.reserve(serverText.size());
    for (const QChar c : serverText) {
        const auto category = c.category();
        // The joiner stays: Persian spelling needs it. Other format characters (direction
        // overrides, isolates) could reorder the sentence around the name.
        if (c == QChar(0x200C)) {
            clean += c;
        } else if (c.isSpace() || category == QChar::Other_Control) {
            // Replaced by a blank, not dropped, so that the words around a line break stay apart:
            // "a", newline, "b" becomes "a b".
            clean += QLatin1Char(' ');
        } else if (category != QChar::Other_Format) {
            clean += c;
        }
    }
    // Squeezing comes before the length check, so surplus blanks do not use up the limit.
    clean = clean.simplified();
    if (clean.size() > kNameLimit) {
        // A name of 61 characters keeps its first 59 and gains the ellipsis, 60 in total; one of
        // exactly 60 stays whole. Trimming removes a blank left just before the ellipsis.
        clean = clean.left(kNameLimit - 1).trimmed() + QChar(0x2026);
    }
    return clean;
}

QString supportReplyHeading()
{
    return QStringLiteral("پاسخ پشتیبانی");
}

QString supportReply(const QString &ticketSubject)
{
    return QStringLiteral("پشتیبانی به تیکت %1 پاسخ داد.").arg(quoted(ticketSubject));
}

QString meetingHeading()
{
    return QStringLiteral("جلسهٔ آنلاین");
}

QString meetingSoon(const QString &meetingTitle, const QString &courseTitle, qint64 minutes)
{
    // The floor of 1 keeps the sentence from announcing a start in zero minutes.
    return QStringLiteral("جلسهٔ %1%2 تا %3 دقیقهٔ دیگر شروع می‌شود.")
        .arg(quoted(meetingTitle), ofCourse(courseTitle), QString::number(qMax<qint64>(1, minutes)));
}

QString meetingStarted(const QString &meetingTitle, const QString &courseTitle)
{
    return QStringLiteral("جلسهٔ %1%2 هم‌اکنون شروع شد.")
        .arg(quoted(meetingTitle), ofCourse(courseTitle));
}

QString installmentDueHeading()
{
    return QStringLiteral("یادآوری قسط");
}

QString installmentDue(qint64 sequence, const QString &courseTitle, qint64 daysLeft)
{
    QString when;
    // A negative value also reads as today; 1 reads as tomorrow, and from 2 on the number itself
    // is written.
    if (daysLeft <= 0) {
        when = QStringLiteral("امروز");
    } else if (daysLeft == 1) {
        when = QStringLiteral("فردا");
    } else {
        when = QStringLiteral("%1 روز دیگر").arg(daysLeft);
    }
    return QStringLiteral("قسط %1 دورهٔ %2 %3 سررسید می‌شود.")
        .arg(QString::number(sequence), quoted(courseTitle), when);
}

QString installmentOverdueHeading()
{
    return QStringLiteral("قسط سررسیدگذشته");
}

QString installmentOverdue(qint64 sequence, const QString &courseTitle)
{
    return QStringLiteral(
               "سررسید قسط %1 دورهٔ %2 گذشته است و درس‌های دوره تا پرداخت آن قفل می‌مانند.")
        .arg(QString::number(sequence), quoted(courseTitle));
}

QString paymentHeading()
{
    return QStringLiteral("نتیجهٔ پرداخت");
}

QString coursePaid(const QString &courseTitle)
{
    return QStringLiteral("پرداخت دورهٔ %1 تأیید شد.").arg(quoted(courseTitle));
}

QString coursePaymentFailed(const QString &courseTitle)
{
    return QStringLiteral("پرداخت دورهٔ %1 ناموفق بود.").arg(quoted(courseTitle));
}

QString transferAccepted(const QString &courseTitle)
{
    return QStringLiteral("واریز شبای دورهٔ %1 تأیید شد.").arg(quoted(courseTitle));
}

QString installmentPaid(qint64 sequence, const QString &courseTitle)
{
    return QStringLiteral("پرداخت قسط %1 دورهٔ %2 تأیید شد.").arg(QString::number(sequence), quoted(courseTitle));
}

// The heading is the bare program name, so it does not reveal even the kind of notice being
// replaced.
QString lockedHeading()
{
    return QStringLiteral("Tarnik LMS");
}

QString lockedSentence()
{
    return QStringLiteral("پیام تازه‌ای دارید.");
}

} // namespace lms::NoticeTexts
