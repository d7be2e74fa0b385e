#include "SvgPicture.h"

#include <QPainter>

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
    m_renderer.load(svg.toUtf8());
    update();
    emit svgChanged();
}

void SvgPicture::paint(QPainter *painter)
{
    if (!m_renderer.isValid()) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    m_renderer.render(painter, QRectF(0, 0, width(), height()));
}

} // namespace lms
