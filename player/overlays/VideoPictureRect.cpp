/*
 * Fits a picture into an area by comparing their shapes through cross-multiplication and centring
 * the result.
 */
#include "VideoPictureRect.h"

namespace lms {

QRectF videoPictureRect(const QSizeF &area, const QSizeF &picture)
{
    if (area.width() <= 0 || area.height() <= 0 || picture.width() <= 0 || picture.height() <= 0) {
        return QRectF(QPointF(0, 0), area);
    }
    // Multiply before dividing: 1080 × 1000 / 1920 is exactly 562.5.
    const bool widthBound = area.width() * picture.height() <= area.height() * picture.width();
    // 1920 × 1080 in 1000 × 1000 is bound by width: 1000 × 562.5, with 218.75 left above and
    // below.
    const QSizeF shown = widthBound ? QSizeF(area.width(), picture.height() * area.width() / picture.width())
                                    : QSizeF(picture.width() * area.height() / picture.height(), area.height());
    return QRectF(QPointF((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2), shown);
}

} // namespace lms
