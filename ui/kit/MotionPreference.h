#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace lms {

// Whether the platform asks for reduced motion. The host reads the system setting and calls
// setReduced(); endless decorative animations stand still while it is true.
class MotionPreference : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduced READ reduced WRITE setReduced NOTIFY reducedChanged)

public:
    // The one instance QML sees, shared with C++ (so never default-constructed by the engine).
    static MotionPreference *instance();
    static MotionPreference *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] bool reduced() const { return m_reduced; }
    void setReduced(bool reduced);

signals:
    void reducedChanged();

private:
    explicit MotionPreference(QObject *parent);

    bool m_reduced = false;
};

} // namespace lms
