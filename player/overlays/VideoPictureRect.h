#pragma once

#include <QRectF>
#include <QSizeF>

namespace lms {

// Where a picture of `picture` size is shown inside an area of `area` size: the largest size of
// the picture's aspect ratio that fits, centred. An empty area (or an unknown picture size)
// answers the whole area from (0, 0).
QRectF videoPictureRect(const QSizeF &area, const QSizeF &picture);

} // namespace lms
