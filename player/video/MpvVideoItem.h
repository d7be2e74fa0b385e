#pragma once

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace lms {

class MpvEngine;
class MpvRedrawRelay;

// The page's video view: draws an MpvEngine's frames into the Qt Quick scene through mpv's render
// API (OpenGL scene graph only) and tells the engine when it drew the first picture of a media.
// Any other engine leaves it blank.
class MpvVideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *engine READ engine WRITE setEngine NOTIFY engineChanged)

public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    [[nodiscard]] QObject *engine() const;
    void setEngine(QObject *engine);
    [[nodiscard]] MpvEngine *mpvEngine() const;
    [[nodiscard]] std::shared_ptr<MpvRedrawRelay> relay() const { return m_relay; }

    Renderer *createRenderer() const override;

signals:
    void engineChanged();

private:
    friend class MpvRedrawRelay;
    void frameDrawn(quint64 generation);
    void renderContextChanged(bool attached);

    QPointer<QObject> m_engineObject;
    QPointer<MpvEngine> m_engine;
    std::shared_ptr<MpvRedrawRelay> m_relay;
};

} // namespace lms
