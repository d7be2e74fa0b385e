/*
 * Runs two calculations against results worked out beforehand: turning a number into ten palette
 * indices and their colours, and fitting a picture centred inside an area. Table rows feed
 * parameterised fixtures that hold no state. The colour test checks encodeColors against
 * encodeIndices, so it relies on the index table.
 */
#include "LeakColorCode.h"
#include "VideoPictureRect.h"

#include <gtest/gtest.h>

using namespace lms;

namespace {

struct IndexCase {
    qint64 id;
    QList<int> indices;
};

class LeakColorIndices : public ::testing::TestWithParam<IndexCase> { };

TEST_P(LeakColorIndices, EncodeHeaderSevenLowDigitsAndCheckDigit)
{
    EXPECT_EQ(LeakColorCode::encodeIndices(GetParam().id), GetParam().indices);
}

// 1234 is 0x4D2: after 14 and 1 come its hex digits from the lowest up, 2, 13, 4 and four zeros.
// The last index is the digits' sum modulo 16, here 19, which leaves 3. A negative id gives the
// same row as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeakColorIndices,
    ::testing::Values(IndexCase{1234, {14, 1, 2, 13, 4, 0, 0, 0, 0, 3}}, IndexCase{0, {14, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
                      IndexCase{-7, {14, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
                      // 16^7 - 1: seven digits 15, sum 105 → 9.
                      IndexCase{268'435'455, {14, 1, 15, 15, 15, 15, 15, 15, 15, 9}},
                      // 16^7 keeps only its lowest seven digits (all zero); 16^7 + 0x21 keeps 1, 2.
                      IndexCase{268'435'456, {14, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
                      IndexCase{268'435'456 + 0x21, {14, 1, 1, 2, 0, 0, 0, 0, 0, 3}},
                      IndexCase{std::numeric_limits<qint64>::max(), {14, 1, 15, 15, 15, 15, 15, 15, 15, 9}}));

TEST(LeakColorCode, ColoursFollowThePaletteInOrder)
{
    const QList<QColor> zero = LeakColorCode::encodeColors(0);
    ASSERT_EQ(zero.size(), LeakColorCode::kLength);
    EXPECT_EQ(zero[0], QColor(0x33, 0x41, 0x55));
    EXPECT_EQ(zero[1], QColor(0x16, 0xA3, 0x4A));
    // For id 0 the seven digits and the check digit are 0, so positions 2 to 9 share palette entry
    // 0.
    for (int i = 2; i < 10; ++i) {
        EXPECT_EQ(zero[i], QColor(0x25, 0x63, 0xEB)) << i;
    }
    const QList<QColor> colours = LeakColorCode::encodeColors(1234);
    const QList<int> indices = LeakColorCode::encodeIndices(1234);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(colours[i], LeakColorCode::palette().at(static_cast<std::size_t>(indices[i])));
    }
    EXPECT_EQ(LeakColorCode::palette().at(13).name(), QStringLiteral("#a3e635"));
    EXPECT_EQ(LeakColorCode::palette().at(15).name(), QStringLiteral("#f59e0b"));
}

struct RectCase {
    const char *label;
    QSizeF area;
    QSizeF picture;
    QRectF expected;
};

class VideoPictureRects : public ::testing::TestWithParam<RectCase> { };

TEST_P(VideoPictureRects, FitCentredKeepingTheAspectRatio)
{
    const RectCase &c = GetParam();
    const QRectF rect = videoPictureRect(c.area, c.picture);
    EXPECT_DOUBLE_EQ(rect.x(), c.expected.x());
    EXPECT_DOUBLE_EQ(rect.y(), c.expected.y());
    EXPECT_DOUBLE_EQ(rect.width(), c.expected.width());
    EXPECT_DOUBLE_EQ(rect.height(), c.expected.height());
}

// 1920x1080 in 1000x1000 is limited by width: the height becomes 1000 * 1080 / 1920 = 562.5, and
// half of the remaining 437.5 gives y = 218.75. An area or picture without a usable size yields
// the area itself. Labels become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoPictureRects,
    ::testing::Values(RectCase{"wideInSquare", {1000, 1000}, {1920, 1080}, {0, 218.75, 1000, 562.5}},
                      RectCase{"defaultPictureInSquare", {1000, 1000}, {32, 18}, {0, 218.75, 1000, 562.5}},
                      RectCase{"tallInWide", {1600, 900}, {1080, 1920}, {546.875, 0, 506.25, 900}},
                      RectCase{"sameAspect", {640, 360}, {320, 180}, {0, 0, 640, 360}},
                      RectCase{"smallPictureGrows", {400, 400}, {10, 20}, {100, 0, 200, 400}},
                      RectCase{"emptyArea", {0, 500}, {1920, 1080}, {0, 0, 0, 500}},
                      RectCase{"negativeArea", {800, -1}, {1920, 1080}, {0, 0, 800, -1}},
                      RectCase{"unknownPicture", {800, 600}, {0, 0}, {0, 0, 800, 600}}),
    [](const ::testing::TestParamInfo<RectCase> &param) { return std::string(param.param.label); });

} // namespace
