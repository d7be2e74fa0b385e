/*
 * Holds a drawing as SVG text and parses it afresh on each paint, stretched to the item's bounds;
 * text that gives no valid drawing paints nothing.
 */
#include "SvgPicture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace lms {

SvgPicture::SvgPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SvgPicture::setSvg(const QString &svg)
{
    if (svg == m_svg) {
        return;
    }
    m_svg = svg;
    update();
    emit svgChanged();
}

void SvgPicture::paint(QPainter *painter)
{
    QSvgRenderer renderer(m_svg.toUtf8());
    if (!renderer.isValid()) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    renderer.render(painter, QRectF(0, 0, width(), height()));
}

} // namespace lms
