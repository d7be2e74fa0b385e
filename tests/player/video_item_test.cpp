/*
 * Plays a lesson into a real Qt Quick window and checks what reaches the screen, then creates the
 * same item from QML. The first test takes one engine through its life in order: view attached,
 * media opened, first frame counted, pixels sampled, media reopened, engine disposed. The second
 * uses null outputs and checks only how the item holds its engine.
 */
#include "EngineTestSupport.h"
#include "MpvVideoItem.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin has to be named in the program; otherwise the import in the
// second test could fail to find its module.
Q_IMPORT_QML_PLUGIN(Tarnik_Player_VideoPlugin)

using namespace lms;
using namespace lms::test;
using namespace std::chrono_literals;

namespace {

// The share of pixels that are neither near black nor near white: the test picture is colourful.
double colourfulShare(const QImage &image)
{
    qint64 colourful = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 2) {
        for (int x = 0; x < rgb.width(); x += 2) {
            const QColor c = rgb.pixelColor(x, y);
            if (c.hsvSaturation() > 80 && c.value() > 60) {
                ++colourful;
            }
        }
    }
    // The loops start at 0 and step by 2, so the sample count rounds up: a 480 by 270 image gives
    // 240 * 135 = 32400 samples. An empty image gives 0.0 / 0, which is NaN and compares false
    // with the threshold, so polling goes on.
    return static_cast<double>(colourful) / (((rgb.width() + 1) / 2) * ((rgb.height() + 1) / 2));
}

class VideoItemAgainstServer : public PlayerAgainstServer { };

} // namespace

TEST_F(VideoItemAgainstServer, DrawsTheLessonAndReportsItsFirstFrame)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "video needs an X display (run under xvfb-run)";
    }
    // Qt honours this choice only before the first QQuickWindow is constructed, so it comes ahead
    // of the window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    MpvEngineOptions options;
    options.videoOutput = QStringLiteral("libmpv");
    options.audioOutput = QStringLiteral("null");
    MpvEngine engine(options);
    int firstFrames = 0;
    QObject::connect(&engine, &PlaybackEngine::firstFrameReady, [&firstFrames] { ++firstFrames; });
    QStringList errors;
    QObject::connect(&engine, &PlaybackEngine::errorOccurred, [&errors](const QString &text) { errors.append(text); });

    auto window = std::make_unique<QQuickWindow>();
    window->resize(480, 270);
    auto *video = new MpvVideoItem(window->contentItem());
    video->setSize(QSizeF(480, 270));
    video->setEngine(&engine);
    window->show();
    ASSERT_TRUE(spinUntil([&engine] { return engine.viewAttached(); }, 20s)) << "no render context";

    const QUrl url = proxyFor(kLessonTs40s);
    blockingWait(engine.open(url, true));
    // An error also ends the wait, so a failed open is reported by the next assertion at once
    // instead of after 60 seconds.
    ASSERT_TRUE(spinUntil([&] { return firstFrames > 0 || !errors.isEmpty(); }, 60s));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(firstFrames, 1);
    EXPECT_TRUE(engine.firstFrameRendered());
    // mpv may report the picture's size just after drawing it.
    EXPECT_TRUE(spinUntil([&engine] { return engine.videoWidth() == 320 && engine.videoHeight() == 180; }, 10s));

    // The picture is on screen: the test pattern's colours fill most of the view.
    EXPECT_TRUE(spinUntil([&window] { return colourfulShare(window->grabWindow()) > 0.3; }, 10s))
        << colourfulShare(window->grabWindow());

    // A new media is a new first frame.
    blockingWait(engine.open(url, true));
    // The URL is the same as before, yet opening it must clear the flag; the count going from 1 to
    // 2 shows the second frame was signalled separately.
    EXPECT_FALSE(engine.firstFrameRendered());
    EXPECT_TRUE(spinUntil([&] { return firstFrames == 2; }, 60s));

    // Released while shown: the view frees its render context, which lets the handle go.
    engine.dispose();
    // The window is still alive here, so this checks that dispose alone detaches the view, without
    // help from the item's destruction.
    EXPECT_TRUE(spinUntil([&engine] { return !engine.viewAttached(); }, 10s));
    window.reset();
}

TEST(MpvVideoItemModule, IsAvailableToQmlWithAnEngineProperty)
{
    QQmlEngine qml;
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nimport Tarnik.Player.Video\nMpvVideoItem { width: 16; height: 9 }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *video = qobject_cast<MpvVideoItem *>(object.get());
    ASSERT_NE(video, nullptr);
    MpvEngineOptions options;
    options.videoOutput = QStringLiteral("null");
    options.audioOutput = QStringLiteral("null");
    MpvEngine engine(options);
    EXPECT_TRUE(object->setProperty("engine", QVariant::fromValue(static_cast<QObject *>(&engine))));
    EXPECT_EQ(video->mpvEngine(), &engine);
    // Any other object is held but draws nothing.
    QObject other;
    video->setEngine(&other);
    EXPECT_EQ(video->engine(), &other);
    EXPECT_EQ(video->mpvEngine(), nullptr);
}
