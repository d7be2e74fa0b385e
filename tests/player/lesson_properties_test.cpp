#include "LessonProperties.h"
#include "RecordingEngine.h"
#include "async/BlockingWait.h"

#include <gtest/gtest.h>

using namespace lms;
using lms::test::RecordingEngine;

namespace {

QStringList namesOf(const std::vector<EngineSetting> &settings)
{
    QStringList names;
    for (const auto &setting : settings) {
        names.append(setting.first);
    }
    return names;
}

const QStringList kTuning = namesOf(lessonTuningProperties());
const QStringList kPicture = namesOf(lessonPictureProperties());

} // namespace

TEST(LessonProperties, SetsEveryValueInOrderAndTheLessonsOwnDemuxer)
{
    RecordingEngine ts;
    blockingWait(applyLessonProperties(ts, true));
    ASSERT_EQ(ts.calls.size(), 17);
    EXPECT_EQ(ts.names(), kTuning + kPicture + QStringList{QStringLiteral("demuxer-lavf-format")});
    const QStringList values{"no",      "8388608",       "1.5",     "262144",   "0.5",      "yes", "no", "yes",   "yes",
                             "1048576", "display-vdrop", "decoder", "bilinear", "bilinear", "no",  "no", "mpegts"};
    for (qsizetype i = 0; i < values.size(); ++i) {
        EXPECT_EQ(ts.calls[i].value, values[i]) << ts.calls[i].name.toStdString();
    }

    // An MP4 lesson names its own demuxer, even on an engine a MPEG-TS lesson had set.
    RecordingEngine mp4;
    blockingWait(applyLessonProperties(mp4, false));
    EXPECT_EQ(mp4.names(), kTuning + kPicture + QStringList{QStringLiteral("demuxer-lavf-format")});
    EXPECT_EQ(mp4.calls.back().value, QStringLiteral("mp4"));
}

// Which names the engine refuses, and which names it is then asked to set.
struct RefusalCase {
    const char *label;
    QString refused;
    bool isMpegTs;
    QStringList expected;
};

class LessonPropertyRefusals : public ::testing::TestWithParam<RefusalCase> { };

TEST_P(LessonPropertyRefusals, StopTheirListSilently)
{
    const RefusalCase &c = GetParam();
    RecordingEngine engine;
    engine.refused.insert(c.refused);
    EXPECT_NO_THROW(blockingWait(applyLessonProperties(engine, c.isMpegTs)));
    EXPECT_EQ(engine.names(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LessonPropertyRefusals,
    ::testing::Values(
        // The first tuning property refused: nothing else of either list, but the demuxer still.
        RefusalCase{
            "first", QStringLiteral("cache"), true, {QStringLiteral("cache"), QStringLiteral("demuxer-lavf-format")}},
        // A middle tuning property: the ones before it, then the demuxer only.
        RefusalCase{"middle", QStringLiteral("hr-seek"), true,
                    kTuning.mid(0, 7) + QStringList{QStringLiteral("demuxer-lavf-format")}},
        RefusalCase{"lastTuningMp4", QStringLiteral("framedrop"), false,
                    kTuning + QStringList{QStringLiteral("demuxer-lavf-format")}},
        // An optional one ends the optional ones only.
        RefusalCase{"optional", QStringLiteral("cscale"), true,
                    kTuning + kPicture.mid(0, 2) + QStringList{QStringLiteral("demuxer-lavf-format")}},
        // The demuxer's refusal is ignored.
        RefusalCase{"demuxer", QStringLiteral("demuxer-lavf-format"), true,
                    kTuning + kPicture + QStringList{QStringLiteral("demuxer-lavf-format")}}),
    [](const ::testing::TestParamInfo<RefusalCase> &param) { return std::string(param.param.label); });
