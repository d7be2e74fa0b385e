/*
 * Turns course and lesson records, lock codes and slot times into the Persian lines, file names
 * and day groups the pages show. The two meta lines share `countParts` and differ in the hours
 * word and in what an empty list gives. Lock texts build on each other: `isLocked` decides,
 * `lockReasonText` picks the sentence, and `isInstalmentLocked` and `lessonSubtitle` read that
 * sentence. The functions keep no state besides constant tables and patterns. The QML class at the
 * end trims its input and hands it to the same free functions.
 */
#include "course/CourseTexts.h"

#include "formats/JalaliFormat.h"
#include "records/ProgressFormat.h"
#include "text/IsoDateTime.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QTextDocumentFragment>

namespace lms::CourseTexts {

namespace {

// Parts with nothing to count are left out, so a course without chapters starts with its lessons.
// Hours are rounded up: 60 seconds give (60 + 3599) / 3600 = 1 hour, 3600 still give 1 and 3601
// give 2. Under a minute there is no hours part at all.
QStringList countParts(const Course &course, const QString &hoursWord)
{
    QStringList parts;
    if (course.faslCount >= 1) {
        parts << QStringLiteral("%1 فصل").arg(course.faslCount);
    }
    if (course.lessonCount >= 1) {
        parts << QStringLiteral("%1 جلسه").arg(course.lessonCount);
    }
    if (course.durationSeconds >= 60) {
        const qint64 hours = (course.durationSeconds + 3599) / 3600;
        parts << QStringLiteral("%1 %2").arg(hours).arg(hoursWord);
    }
    return parts;
}

const QString kSeparator = QStringLiteral(" · ");

// Tests one UTF-16 unit. Spaces, dots, slashes, the zero-width non-joiner (U+200C) and both halves
// of a surrogate pair fall outside these ranges.
bool allowedInFileName(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-'
        || (c >= 0x0600 && c <= 0x06FF);
}

// Longer names are cut so the name stays within the file systems' 255-byte limit.
constexpr qsizetype kMaxNameChars = 100;

const QString kBuyToWatch = QStringLiteral("برای دیدن این درس دوره را بخرید.");
// `isInstalmentLocked` searches the sentence for the word "قسط", so a new wording must keep it or
// instalment codes stop being recognised.
const QString kAfterInstalment
    = QStringLiteral("این جلسه پس از پرداخت قسط بعدی باز می‌شود.");

// Lock codes some servers send instead of a sentence, spelled in lower case with "_".
QString sentenceForCode(const QString &code)
{
    static const QHash<QString, QString> sentences{
        {QStringLiteral("not_purchased"), kBuyToWatch},
        {QStringLiteral("not_owned"), kBuyToWatch},
        {QStringLiteral("purchase_required"), kBuyToWatch},
        {QStringLiteral("installment_unpaid"), kAfterInstalment},
        {QStringLiteral("instalment_unpaid"), kAfterInstalment},
        {QStringLiteral("installment_due"), kAfterInstalment},
        {QStringLiteral("installment_required"), kAfterInstalment},
        {QStringLiteral("needs_full_payment"), kAfterInstalment},
        {QStringLiteral("full_payment_required"), kAfterInstalment},
        {QStringLiteral("access_expired"), QStringLiteral("دسترسی شما به این دوره به پایان رسیده است.")},
        {QStringLiteral("expired"), QStringLiteral("دسترسی شما به این دوره به پایان رسیده است.")},
        {QStringLiteral("not_released"), QStringLiteral("این جلسه هنوز منتشر نشده است.")},
        {QStringLiteral("not_published"), QStringLiteral("این جلسه هنوز منتشر نشده است.")},
        {QStringLiteral("coming_soon"), QStringLiteral("این جلسه هنوز منتشر نشده است.")},
    };
    // Spelling variants meet in one key: " Not-Purchased " and "not purchased" both become
    // "not_purchased".
    QString key = code.trimmed().toLower();
    key.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    // An unknown code gives an empty string, which `lockReasonText` replaces with its default.
    return sentences.value(key);
}

} // namespace

// 3 chapters, 12 lessons and 5400 seconds give "3 فصل · 12 جلسه · 2 ساعت آموزشی", as 8999 / 3600
// is 2.
QString catalogMetaLine(const Course &course)
{
    const QStringList parts = countParts(course, QStringLiteral("ساعت آموزشی"));
    return parts.isEmpty() ? QStringLiteral("دوره آموزشی Tarnik") : parts.join(kSeparator);
}

QString heroMetaLine(const Course &course)
{
    return countParts(course, QStringLiteral("ساعت")).join(kSeparator);
}

// The letter must follow "<" directly, so "a < b > c" stays plain text, and so does a text whose
// only tag is a closing one such as "</p>".
bool looksLikeHtml(const QString &text)
{
    static const QRegularExpression tag(QStringLiteral("<[a-zA-Z][^>]*>"));
    return tag.match(text).hasMatch();
}

// The pixel margins are em values times 14: 0.55 gives 7.7, 1.2 gives 16.8 and 0.25 gives 3.5.
// Another body text size needs them worked out again.
QString richDescription(const QString &html)
{
    const QString trimmed = html.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    // Qt's renderer reads the margins in pixels; the em values are for the 14-pixel body text.
    return QStringLiteral("<html><head><style>"
                          "p { margin-top: 0px; margin-right: 0px; margin-bottom: 7.7px; margin-left: 0px; }"
                          "ul, ol { margin-top: 0px; margin-right: 0px; margin-bottom: 7.7px; margin-left: 16.8px;"
                          " padding: 0px; }"
                          "li { margin-top: 0px; margin-right: 0px; margin-bottom: 3.5px; margin-left: 0px; }"
                          "</style></head><body dir=\"rtl\">")
        + trimmed + QStringLiteral("</body></html>");
}

// Either flag opens the lesson, so a free one stays open in a course that is not bought.
bool isLocked(const Lesson &lesson)
{
    return !lesson.isUnlocked && !lesson.isFree;
}

QString lockReasonText(const Lesson &lesson, bool courseOwned)
{
    const QString fallback = courseOwned ? QStringLiteral("قفل") : kBuyToWatch;
    const QString reason = lesson.lockReason.value_or(QString()).trimmed();
    if (reason.isEmpty()) {
        return fallback;
    }
    // The server's own sentence is read as it is; a text without a Persian letter is a code.
    static const QRegularExpression persianLetter(QStringLiteral("(?=\\p{Arabic})\\p{L}"));
    // The lookahead asks for Arabic script and `\p{L}` for a letter, so a reason of Persian digits
    // alone still goes through the code table.
    if (reason.contains(persianLetter)) {
        return *lesson.lockReason;
    }
    const QString sentence = sentenceForCode(reason);
    return sentence.isEmpty() ? fallback : sentence;
}

// Works on the resolved sentence, so a code such as "installment_due" and a server sentence naming
// the instalment are both found. Passing true only selects the short default "قفل", which does not
// contain the word.
bool isInstalmentLocked(const Lesson &lesson)
{
    return isLocked(lesson) && lockReasonText(lesson, true).contains(QStringLiteral("قسط"));
}

// The order of the checks is the order on screen. The percentage is dropped for a completed
// lesson, where the completed label already stands.
QString lessonSubtitle(const Lesson &lesson, bool courseOwned)
{
    QStringList parts;
    if (lesson.isCompleted) {
        parts << QStringLiteral("تکمیل‌شده");
    }
    if (lesson.canResume()) {
        parts << ProgressFormat::continueFrom(lesson.positionSeconds);
    }
    if (!lesson.isCompleted && lesson.progressPercent > 0) {
        parts << ProgressFormat::percentLabel(lesson.progressPercent);
    }
    if (lesson.isFree) {
        parts << QStringLiteral("رایگان");
    }
    if (isLocked(lesson)) {
        parts << lockReasonText(lesson, courseOwned);
    }
    if (lesson.durationSeconds > 0) {
        parts << ProgressFormat::clock(lesson.durationSeconds);
    }
    // An empty part from one of the formatters would leave two separators side by side.
    parts.removeAll(QString());
    return parts.join(kSeparator);
}

// "C++ / Qt!" becomes "C_Qt_.pdf": the five characters between "C" and "Qt" form one run. An
// underscore of the title itself is an allowed character and ends the run, so "a_ b" gives "a__b".
QString pdfFileName(const QString &title)
{
    QString name;
    bool inRun = false;
    for (const QChar c : title) {
        if (allowedInFileName(c.unicode())) {
            name.append(c);
            inRun = false;
        } else if (!inRun) {
            name.append(QLatin1Char('_'));
            inRun = true;
        }
    }
    // Only an empty title gets here, since a title of nothing but replaced characters already gave
    // one "_".
    if (name.isEmpty()) {
        name = QStringLiteral("_");
    }
    // Allowed characters take at most two bytes in UTF-8, so 100 of them and ".pdf" need no more
    // than 204 bytes.
    return name.left(kMaxNameChars) + QStringLiteral(".pdf");
}

QList<QPair<QString, QStringList>> groupSlotsByDay(const QStringList &slotTexts)
{
    // The map sorts its keys as text, which matches the calendar only because month and day are
    // padded: "2024-09-30" comes before "2024-10-01", while "2024-9-30" would come after it.
    QMap<QString, QStringList> days;
    for (const QString &slot : slotTexts) {
        const QDateTime moment = parseIsoDateTime(slot);
        if (!moment.isValid()) {
            continue;
        }
        // The day is taken after the change to local time: 22:00 UTC at an offset of +03:30 is
        // 01:30 of the next day.
        const QDate day = moment.toLocalTime().date();
        const QString key = QStringLiteral("%1-%2-%3")
                                .arg(day.year(), 4, 10, QLatin1Char('0'))
                                .arg(day.month(), 2, 10, QLatin1Char('0'))
                                .arg(day.day(), 2, 10, QLatin1Char('0'));
        // The original text is kept, so a caller can still pass it to `timeOnly`.
        days[key].append(slot);
    }
    QList<QPair<QString, QStringList>> out;
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        out.append({it.key(), it.value()});
    }
    return out;
}

// Uses the same local conversion as `groupSlotsByDay`, so the time fits the day its slot is
// grouped under.
QString timeOnly(const QString &slotText)
{
    const QDateTime moment = parseIsoDateTime(slotText);
    if (!moment.isValid()) {
        return JalaliFormat::fromIso(slotText);
    }
    const QTime time = moment.toLocalTime().time();
    return JalaliFormat::two(time.hour()) + QLatin1Char(':') + JalaliFormat::two(time.minute());
}

} // namespace lms::CourseTexts

namespace lms {

bool CourseTextQml::looksLikeHtml(const QString &text) const
{
    return CourseTexts::looksLikeHtml(text.trimmed());
}

// "empty" looks at the raw text: "<p></p>" counts as not empty although it shows no words.
QVariantMap CourseTextQml::description(const QString &text) const
{
    const QString trimmed = text.trimmed();
    const bool html = CourseTexts::looksLikeHtml(trimmed);
    return {{QStringLiteral("empty"), trimmed.isEmpty()},
            {QStringLiteral("html"), html},
            {QStringLiteral("text"), html ? CourseTexts::richDescription(trimmed) : trimmed}};
}

} // namespace lms

namespace lms {

// Plain text skips the HTML parser, which would fold its line breaks into spaces. The second trim
// removes blank space the markup leaves at the ends.
QString CourseTextQml::plainText(const QString &text) const
{
    const QString trimmed = text.trimmed();
    return CourseTexts::looksLikeHtml(trimmed) ? QTextDocumentFragment::fromHtml(trimmed).toPlainText().trimmed()
                                               : trimmed;
}

} // namespace lms
