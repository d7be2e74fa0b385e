/*
 * Decodes an image, shrinks it if needed and re-encodes it as JPEG, all in memory. If decoding or
 * writing fails, the original bytes are returned. An image already within the limit is still
 * re-encoded.
 */
#include "services/ImageUploadOptimizer.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace lms::ImageUploadOptimizer {

QByteArray optimizeRawBytes(const QByteArray &bytes)
{
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // Applied during read(), so the width and height below are those of the upright picture.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        return bytes;
    }
    if (image.width() > kLongestSide || image.height() > kLongestSide) {
        // 4000 x 3000 becomes 512 x 384 (3000 * 512 / 4000), and 3000 x 4000 becomes 384 x 512.
        // Dividing first would lose the ratio to integer rounding.
        const QSize target = image.height() > image.width()
            ? QSize(image.width() * kLongestSide / image.height(), kLongestSide)
            : QSize(kLongestSide, image.height() * kLongestSide / image.width());
        // Smooth scaling averages the source pixels when shrinking.
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray out;
    QBuffer output(&out);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(kJpegQuality);
    // JPEG has no alpha channel, so the pixels go to an opaque format first.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
        return bytes;
    }
    return out;
}

} // namespace lms::ImageUploadOptimizer
