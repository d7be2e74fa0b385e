/*
 * Keeps one flag for the whole process that QML and C++ share: the first call to instance() builds
 * it and seeds it from the environment, and later changes go through setReduced().
 */
#include "kit/MotionPreference.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>

namespace lms {

MotionPreference::MotionPreference(QObject *parent) : QObject(parent) { }

MotionPreference *MotionPreference::instance()
{
    static MotionPreference *shared = [] {
        auto *preference = new MotionPreference(QCoreApplication::instance());
        // An unset or non-numeric variable reads as 0, so the flag stays false; a non-zero integer
        // turns it on.
        preference->setReduced(qEnvironmentVariableIntValue("LMS_REDUCE_MOTION") != 0);
        return preference;
    }();
    return shared;
}

MotionPreference *MotionPreference::create(QQmlEngine *, QJSEngine *)
{
    MotionPreference *preference = instance();
    // Owned by the application object, never by an engine.
    QJSEngine::setObjectOwnership(preference, QJSEngine::CppOwnership);
    return preference;
}

void MotionPreference::setReduced(bool reduced)
{
    if (m_reduced == reduced) {
        return;
    }
    m_reduced = reduced;
    emit reducedChanged();
}

} // namespace lms
