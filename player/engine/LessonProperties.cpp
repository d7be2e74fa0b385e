#include "LessonProperties.h"

#include "PlaybackEngine.h"
#include "PlayerLogging.h"

#include <exception>

namespace lms {

namespace {

// Sets the list in order and answers false at the first refusal (the rest stay unset).
QCoro::Task<bool> setInOrder(PlaybackEngine &engine, const std::vector<EngineSetting> &settings)
{
    for (const auto &[name, value] : settings) {
        bool accepted = true;
        try {
            QCoro::Task<void> set = engine.setProperty(name, value);
            co_await set;
        } catch (const std::exception &e) {
            qCInfo(lcPlayer) << "engine property" << name << "refused:" << e.what();
            accepted = false;
        }
        if (!accepted) {
            co_return false;
        }
    }
    co_return true;
}

} // namespace

const std::vector<EngineSetting> &lessonTuningProperties()
{
    static const std::vector<EngineSetting> list{
        {QStringLiteral("cache"), QStringLiteral("no")},
        {QStringLiteral("demuxer-max-bytes"), QStringLiteral("8388608")},
        {QStringLiteral("demuxer-readahead-secs"), QStringLiteral("1.5")},
        {QStringLiteral("demuxer-lavf-probesize"), QStringLiteral("262144")},
        {QStringLiteral("demuxer-lavf-analyzeduration"), QStringLiteral("0.5")},
        {QStringLiteral("force-seekable"), QStringLiteral("yes")},
        {QStringLiteral("hr-seek"), QStringLiteral("no")},
        {QStringLiteral("hr-seek-framedrop"), QStringLiteral("yes")},
        {QStringLiteral("demuxer-seekable-cache"), QStringLiteral("yes")},
        {QStringLiteral("stream-buffer-size"), QStringLiteral("1048576")},
        {QStringLiteral("video-sync"), QStringLiteral("display-vdrop")},
        {QStringLiteral("framedrop"), QStringLiteral("decoder")},
    };
    return list;
}

const std::vector<EngineSetting> &lessonPictureProperties()
{
    static const std::vector<EngineSetting> list{
        {QStringLiteral("scale"), QStringLiteral("bilinear")},
        {QStringLiteral("cscale"), QStringLiteral("bilinear")},
        {QStringLiteral("dither"), QStringLiteral("no")},
        {QStringLiteral("deband"), QStringLiteral("no")},
    };
    return list;
}

QCoro::Task<void> applyLessonProperties(PlaybackEngine &engine, bool isMpegTs)
{
    // Awaited tasks are named locals: GCC 12 mishandles temporaries inside co_await expressions.
    QCoro::Task<bool> tuning = setInOrder(engine, lessonTuningProperties());
    const bool tuned = co_await tuning;
    if (tuned) {
        QCoro::Task<bool> picture = setInOrder(engine, lessonPictureProperties());
        co_await picture;
    }
    // A forced demuxer skips probing at every open. The engine outlives a lesson switch, so an
    // MP4 lesson names its own (an empty name is not "probe" to the engine but an unknown format):
    // an MP4 read as MPEG-TS does not open.
    try {
        const QString name = QStringLiteral("demuxer-lavf-format");
        const QString value = isMpegTs ? QStringLiteral("mpegts") : QStringLiteral("mp4");
        QCoro::Task<void> set = engine.setProperty(name, value);
        co_await set;
    } catch (const std::exception &e) {
        qCInfo(lcPlayer) << "engine property demuxer-lavf-format refused:" << e.what();
    }
}

} // namespace lms
