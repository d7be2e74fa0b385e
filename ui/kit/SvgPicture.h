#pragma once

#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lms {

// A vector drawing given as SVG text, painted smooth into the item's own texture. The kit's icons
// and spinner draw through it: unlike shapes in a multisampled layer it needs no extra render
// pass or shader, which software OpenGL pays for dearly at start-up.
class SvgPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString svg READ svg WRITE setSvg NOTIFY svgChanged)

public:
    explicit SvgPicture(QQuickItem *parent = nullptr);

    [[nodiscard]] QString svg() const { return m_svg; }
    void setSvg(const QString &svg);

    // The text is read here, when the item is drawn: a hidden icon is never parsed, and several
    // changes between two frames (a colour animation) are parsed once.
    void paint(QPainter *painter) override;

signals:
    void svgChanged();

private:
    QString m_svg;
};

} // namespace lms
