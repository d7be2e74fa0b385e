#pragma once

#include "AppExport.h"
#include "records/Course.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lms {

// The texts the catalogue and course pages derive from records.
namespace CourseTexts {

// One line under a catalogue card's title: chapters, lessons, whole hours, else a fixed line.
LMS_APP_EXPORT QString catalogMetaLine(const Course &course);
// The same parts in the course header, with no fixed line and the hours word alone.
LMS_APP_EXPORT QString heroMetaLine(const Course &course);

// A "<" followed by an ASCII letter and then any characters up to the next ">".
LMS_APP_EXPORT bool looksLikeHtml(const QString &text);
// The description as rich text for Qt's renderer: right to left, with the paragraph and
// list margins set per tag. Empty for a blank text.
LMS_APP_EXPORT QString richDescription(const QString &html);

// Lock state of a lesson row.
LMS_APP_EXPORT bool isLocked(const Lesson &lesson);
LMS_APP_EXPORT bool isInstalmentLocked(const Lesson &lesson);
// Why a locked lesson is locked, as a screen reader reads it: the server's Persian sentence as it
// is; a code (a text without a Persian letter) as the sentence it stands for, or else the default
// ("قفل" for an owned course, the buying sentence otherwise).
LMS_APP_EXPORT QString lockReasonText(const Lesson &lesson, bool courseOwned);
LMS_APP_EXPORT QString lessonSubtitle(const Lesson &lesson, bool courseOwned);

// The saved file's name: every run of characters other than ASCII letters, digits, "_",
// "-" and the Arabic script block becomes one "_", then ".pdf". Never a path.
LMS_APP_EXPORT QString pdfFileName(const QString &title);

// Slot texts by local day ("yyyy-MM-dd"), days in ascending order, slots in input order;
// texts that are not date-times are left out.
LMS_APP_EXPORT QList<QPair<QString, QStringList>> groupSlotsByDay(const QStringList &slotTexts);
// "HH:mm" in local time, or the Jalali form of a text that is not a date-time.
LMS_APP_EXPORT QString timeOnly(const QString &slotText);

} // namespace CourseTexts

// The description helpers for QML (`HtmlDescription`).
class LMS_APP_EXPORT CourseTextQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CourseText)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE bool looksLikeHtml(const QString &text) const;
    // {empty, html (bool), text}: the trimmed text, as rich text when it looks like HTML.
    Q_INVOKABLE QVariantMap description(const QString &text) const;
    // The words of a description without its tags, for screen readers.
    Q_INVOKABLE QString plainText(const QString &text) const;
};

} // namespace lms
