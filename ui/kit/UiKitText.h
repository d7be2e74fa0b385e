#pragma once

#include "formats/CourseProgressText.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lms {

// The texts of the shared components: the avatar's letter for QML, and the display maps that
// view models hand their delegates.
class UiKitText : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(UiKitText)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString firstGrapheme(const QString &name) const;

    // {visible, percent, percentLabel, progressLine, hasContinuePoint, continueLine, hasPrimaryLesson, actionLabel}
    static QVariantMap summaryMap(const Course &course);
    // {mark: "completed" | "locked" | "play" | "resume", percentLabel}
    static QVariantMap lessonMarkMap(const Lesson &lesson, bool playable);
};

} // namespace lms
