/*
 * Mirrors Qt's accessibility state for QML and C++: one shared object starts from
 * QAccessible::isActive(), then follows the activation notices and signals only real changes.
 */
#include "kit/ScreenReader.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>

namespace lms {

ScreenReader::ScreenReader(QObject *parent) : QObject(parent), m_active(QAccessible::isActive())
{
    QAccessible::installActivationObserver(this);
}

ScreenReader::~ScreenReader()
{
    // Qt keeps a bare pointer to the observer, so it must be withdrawn before the object goes.
    QAccessible::removeActivationObserver(this);
}

ScreenReader *ScreenReader::instance()
{
    static ScreenReader *shared = new ScreenReader(QCoreApplication::instance());
    return shared;
}

ScreenReader *ScreenReader::create(QQmlEngine *, QJSEngine *)
{
    ScreenReader *reader = instance();
    // Owned by the application object, never by an engine.
    QJSEngine::setObjectOwnership(reader, QJSEngine::CppOwnership);
    return reader;
}

void ScreenReader::accessibilityActiveChanged(bool active)
{
    if (active != m_active) {
        m_active = active;
        emit activeChanged();
    }
}

} // namespace lms
