#pragma once

#include "formats/CourseProgressText.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

// The texts of the shared components, for QML. Courses and lessons come as their JSON
// records (a JS object or map with the server's member names) or as maps made by the
// C++ helpers below; a value that is not a valid record counts as none.
class UiKitText : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(UiKitText)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString firstGrapheme(const QString &name) const;
    Q_INVOKABLE QString libraryCourseSubtitle(const QVariant &course) const;
    // {visible, percent, percentLabel, progressLine, hasContinuePoint, continueLine, hasPrimaryLesson, actionLabel}
    Q_INVOKABLE QVariantMap courseSummary(const QVariant &course) const;
    // {mark: "completed" | "locked" | "play" | "resume", percentLabel}
    Q_INVOKABLE QVariantMap lessonMark(const QVariant &lesson, bool playable) const;

    // For view models that hold the records themselves.
    static QVariantMap summaryMap(const Course &course);
    static QVariantMap lessonMarkMap(const Lesson &lesson, bool playable);
    static std::optional<Course> courseFrom(const QVariant &value);
    static std::optional<Lesson> lessonFrom(const QVariant &value);
};

} // namespace lms
