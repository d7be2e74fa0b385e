#pragma once

#include <QAccessible>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace lms {

// Whether an assistive technology (a screen reader) is reading the window. Controls that hide
// themselves after a while, like the player's control bar, stay shown while it is.
class ScreenReader : public QObject, public QAccessible::ActivationObserver {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    // The one instance QML sees, shared with C++ (so never default-constructed by the engine).
    static ScreenReader *instance();
    static ScreenReader *create(QQmlEngine *, QJSEngine *);
    ~ScreenReader() override;
    ScreenReader(const ScreenReader &) = delete;
    ScreenReader &operator=(const ScreenReader &) = delete;

    // What the last activation notice said. Qt 6.4's QAccessible::isActive() asks the platform's
    // bridge only, so a client that turns accessibility on through QAccessible::setActive (a test,
    // a platform without a bridge) is heard through the notices alone.
    [[nodiscard]] bool active() const { return m_active; }
    void accessibilityActiveChanged(bool active) override;

signals:
    void activeChanged();

private:
    explicit ScreenReader(QObject *parent);

    bool m_active = false;
};

} // namespace lms
