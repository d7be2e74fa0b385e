/*
 * Feeds generated pictures through ImageUploadOptimizer::optimizeRawBytes and decodes the result
 * to check its format and size. encoded() and filled() make the input bytes in memory, and
 * decode() reads the output back, so no files are needed.
 */
#include "services/ImageUploadOptimizer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

using namespace lms;

namespace {

QByteArray encoded(const QImage &image, const char *format, QImageIOHandler::Transformations transformation = {})
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // For JPEG the transformation is stored as metadata and the pixels stay as they are, which is
    // what the orientation test needs.
    writer.setTransformation(transformation);
    EXPECT_TRUE(writer.write(image));
    return out;
}

struct Decoded {
    QByteArray format;
    QSize size;
};

Decoded decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies any orientation left in the metadata, so the size is what a viewer sees, however the
    // turn is stored.
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    return {format, reader.read().size()};
}

QImage filled(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(18, 148, 242));
    return image;
}

} // namespace

TEST(ImageUploadOptimizer, ShrinksToTheLongestSideAndReencodesAsJpeg)
{
    struct Case {
        QSize source;
        const char *format;
        QSize expected;
    };
    // The longest side is limited to 512: 4000 x 3000 is scaled by 512 / 4000 = 0.128 to 512 x
    // 384. Smaller pictures are not enlarged and 512 itself is within the limit, but these come
    // out as JPEG too.
    const Case cases[] = {
        {{4000, 3000}, "png", {512, 384}},
        {{3000, 4000}, "jpeg", {384, 512}},
        {{300, 200}, "png", {300, 200}},
        {{512, 512}, "bmp", {512, 512}},
    };
    for (const auto &c : cases) {
        const QByteArray out
            = ImageUploadOptimizer::optimizeRawBytes(encoded(filled(c.source.width(), c.source.height()), c.format));
        const Decoded result = decode(out);
        EXPECT_EQ(result.format, "jpeg") << c.format;
        EXPECT_EQ(result.size, c.expected) << c.source.width() << "x" << c.source.height();
    }
}

TEST(ImageUploadOptimizer, AppliesOrientationAndPassesOtherBytesThrough)
{
    // Stored 1000 x 600 with "rotate 90" in its metadata: the student sees it 600 x 1000.
    const QByteArray rotated = encoded(filled(1000, 600), "jpeg", QImageIOHandler::TransformationRotate90);
    // The turn counts before scaling: 600 x 1000 times 0.512 gives 307 x 512.
    EXPECT_EQ(decode(ImageUploadOptimizer::optimizeRawBytes(rotated)).size, QSize(307, 512));

    const QByteArray notAnImage("%PDF-1.7 not an image");
    // Bytes that can't be read as an image come back unchanged, and empty input stays empty.
    EXPECT_EQ(ImageUploadOptimizer::optimizeRawBytes(notAnImage), notAnImage);
    EXPECT_EQ(ImageUploadOptimizer::optimizeRawBytes(QByteArray()), QByteArray());
}
