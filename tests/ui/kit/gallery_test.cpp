/*
 * Builds one window with the shared components side by side and checks them together. The scene
 * starts with empty image addresses; the test sets them once the window is exposed, waits until
 * the local ImageServer holds each request, then answers three with pictures and one with a 404.
 * When no view is loading any more it counts pictures and fallbacks, checks the font of the
 * visible texts and grabs the window. If LMS_SCREENSHOT_DIR is set, it also saves the picture
 * there.
 */
#include "ImageServer.h"
#include "kit/RemoteImageView.h"
#include "storage/MediaCacheStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace lms;
using lms::test::ImageServer;
using lms::test::solidPng;

namespace {

// Every shared component in one right-to-left window, as the pages combine them.
const char *const kGallery = R"(
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.Ui

Window {
    id: window
    width: 1100
    height: 1300
    visible: true
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    property string coverUrl
    property string avatarUrl
    property string thumbUrl
    property string brokenUrl

    GridLayout {
        anchors.fill: parent
        anchors.margins: 28
        columns: 2
        columnSpacing: 28
        rowSpacing: 28

        LmsCard {
            Layout.fillWidth: true
            Layout.preferredHeight: 300
            ColumnLayout {
                width: parent.width
                spacing: 14
                Text { text: "ورود به حساب"; font: LmsTheme.titleLarge; color: LmsTheme.text; Layout.fillWidth: true }
                AppErrorText { message: "کد واردشده درست نیست."; Layout.fillWidth: true }
                PrimaryButton { text: "دریافت کد"; callback: function() {} }
                PrimaryButton { text: "ورود"; loading: true; callback: function() {} }
                PrimaryButton { text: "بدون عمل"; callback: null }
            }
        }

        LmsCard {
            Layout.fillWidth: true
            Layout.preferredHeight: 300
            ColumnLayout {
                width: parent.width
                spacing: 14
                Text { text: "پرداخت"; font: LmsTheme.titleLarge; color: LmsTheme.text }
                Text { text: TomanFormat.labeled(1500000) + " · " + JalaliFormat.fromIso("2024-07-30T14:07:00"); font: LmsTheme.bodyMedium; color: LmsTheme.secondaryText }
                SweepBorderButton { text: "پرداخت آنلاین"; callback: function() {}; staticBorder: true }
                SweepBorderButton { text: "کارت به کارت"; filled: false; staticBorder: true; callback: function() {} }
                SweepBorderButton { text: "در حال انتقال"; busy: true; staticBorder: true; callback: function() {} }
            }
        }

        LmsCard {
            Layout.fillWidth: true
            Layout.preferredHeight: 260
            ColumnLayout {
                width: parent.width
                spacing: 12
                CourseCoverFrame { Layout.preferredWidth: 280; url: window.coverUrl; cornerRadius: 16 }
                RowLayout {
                    spacing: 12
                    CourseCoverFrame { Layout.preferredWidth: 140; cornerRadius: 12 }
                    CourseCoverFrame { Layout.preferredWidth: 140; url: window.brokenUrl; cornerRadius: 12 }
                }
            }
        }

        LmsCard {
            Layout.fillWidth: true
            Layout.preferredHeight: 260
            ColumnLayout {
                width: parent.width
                spacing: 12
                RowLayout {
                    spacing: 12
                    LmsAvatar { name: "زهرا کریمی"; radius: 24 }
                    LmsAvatar { name: ""; radius: 24 }
                    LmsAvatar { name: "👍🏽 تیم"; radius: 24 }
                    LmsAvatar { name: "علی"; url: window.avatarUrl; radius: 24 }
                    LmsAvatar { name: "مریم"; url: window.brokenUrl; radius: 24 }
                }
                RowLayout {
                    spacing: 12
                    LessonThumbFrame { url: window.thumbUrl }
                    LessonThumbFrame {
                        fallback: Rectangle {
                            radius: 8
                            color: LmsTheme.primary
                            Text { anchors.centerIn: parent; text: "3"; color: "white"; font.family: LmsTheme.fontFamily; font.weight: Font.Bold }
                        }
                    }
                    LessonProgressTrailing { mark: "completed"; percentLabel: "" }
                    LessonProgressTrailing { mark: "locked"; percentLabel: "" }
                    LessonProgressTrailing { mark: "play"; percentLabel: "" }
                    LessonProgressTrailing { mark: "resume"; percentLabel: "40٪" }
                }
                Text {
                    Layout.fillWidth: true
                    text: "42٪ · 5 از 12 جلسه · ادامه از 5:12 · حلقه‌ها"
                    font: LmsTheme.bodySmall
                    color: LmsTheme.secondaryText
                }
            }
        }

        LmsCard {
            Layout.fillWidth: true
            Layout.preferredHeight: 320
            CourseProgressSummary {
                width: parent.width
                continueAction: function() {}
                summary: ({visible: true, percent: 42, percentLabel: "42٪", progressLine: "5 از 12 جلسه",
                           hasContinuePoint: true, continueLine: "ادامه از 5:12 · نصب ابزارها",
                           hasPrimaryLesson: true, actionLabel: "ادامه دوره"})
            }
        }

        LmsCard {
            Layout.fillWidth: true
            Layout.preferredHeight: 320
            ColumnLayout {
                width: parent.width
                spacing: 10
                CourseProgressBar { Layout.fillWidth: true; percent: -5 }
                CourseProgressBar { Layout.fillWidth: true; percent: 42 }
                CourseProgressBar { Layout.fillWidth: true; percent: 130 }
                CourseProgressBar { Layout.fillWidth: true; percent: 70; barHeight: 3 }
                Text { text: "یادداشت‌ها"; font: LmsTheme.titleMedium; color: LmsTheme.text }
                LmsTextField { Layout.fillWidth: true; label: "شماره موبایل"; digitsOnly: true; text: "09121234567" }
                LmsTextField { Layout.fillWidth: true; label: "کد ملی"; hasError: true }
                RowLayout {
                    LmsSwitch { text: "روشن"; checked: true }
                    LmsSwitch { text: "خاموش" }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 220
            radius: LmsTheme.cardRadius
            color: "white"
            EmptyState { anchors.fill: parent; message: "هنوز یادداشتی ثبت نکرده‌اید"; icon: "inbox" }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 220
            radius: LmsTheme.cardRadius
            color: "white"
            PageBodyLoading { anchors.fill: parent }
        }
    }

    LmsSnackBar { id: snack }
    Component.onCompleted: snack.show("تغییرات ذخیره شد", 0)
}
)";

// Registers each bundled .ttf with the font database and then makes Vazirmatn the application
// font. The order matters: the family has to be registered before a QFont that names it can
// resolve to the bundled files.
void loadBundledFonts()
{
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    }
    QGuiApplication::setFont(QFont(QStringLiteral("Vazirmatn")));
}

} // namespace

TEST(UiKitGallery, LaysOutEveryComponentRightToLeft)
{
    loadBundledFonts();
    // Starts with a fresh media cache, since a picture already held there would be shown without a
    // request and the wait for a pending request below would time out.
    MediaCacheStore::resetInstance();
    // Declared before the engine and the scene, so it is destroyed after them and outlives the
    // views that load from it.
    ImageServer server;

    QQmlEngine engine;
    // The component and the scene are declared after the engine, so they are destroyed before it,
    // as QML objects must be.
    QQmlComponent component(&engine);
    // The text comes from kGallery; the URL only gives the scene a base address and a name in
    // error messages, and no such file has to exist.
    component.setData(kGallery, QUrl(QStringLiteral("file:///uikit-test/Gallery.qml")));
    std::unique_ptr<QObject> root(component.create());
    // create() returns null when the QML has an error, such as an unknown type or property, and
    // errorString() then names the place.
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The scene's images are bound to these window properties, so setting them starts the loads.
    // One property can feed several views: brokenUrl is used by a cover frame and by an avatar.
    root->setProperty("coverUrl", server.url(QStringLiteral("/cover.png")));
    root->setProperty("avatarUrl", server.url(QStringLiteral("/avatar.png")));
    root->setProperty("thumbUrl", server.url(QStringLiteral("/thumb.png")));
    root->setProperty("brokenUrl", server.url(QStringLiteral("/broken.png")));
    // answer() silently does nothing for a path without a waiting request. Each path must
    // therefore be pending first, or its answer would be lost and the view would stay loading.
    for (const char *path : {"/cover.png", "/avatar.png", "/thumb.png", "/broken.png"}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPending(QString::fromLatin1(path)); })) << path;
    }
    server.answer(QStringLiteral("/cover.png"), 200, solidPng(QColor(0x1E, 0x29, 0x3B), 320, 180));
    server.answer(QStringLiteral("/avatar.png"), 200, solidPng(QColor(0xF5, 0x9E, 0x0B), 48, 48));
    server.answer(QStringLiteral("/thumb.png"), 200, solidPng(QColor(0x22, 0xC5, 0x5E), 96, 54));
    // One answer is enough for both views that use the broken address, as views of one URL share a
    // download.
    server.answer(QStringLiteral("/broken.png"), 404, "gone");

    // Collected only after the addresses are set: an avatar replaces its RemoteImageView when its
    // URL changes, so raw pointers taken earlier could dangle.
    const auto views = root->findChildren<RemoteImageView *>();
    // A view stops loading on success and on failure alike, so this waits for the 404 as well as
    // for the pictures. An empty list would pass here, but the counts below would then fail.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(views.cbegin(), views.cend(), [](RemoteImageView *v) { return !v->loading(); }); }));
    int pictures = 0;
    int fallbacks = 0;
    for (RemoteImageView *view : views) {
        pictures += view->hasImage() ? 1 : 0;
        // Views without an address also show a fallback, such as the cover frame and the avatars
        // that set no url. They are left out so that only failed loads are counted.
        fallbacks += view->showsFallback() && !view->url().isEmpty() ? 1 : 0;
    }
    // The three pictures are the cover, the avatar and the lesson thumb. The two fallbacks are the
    // cover frame and the avatar bound to brokenUrl.
    EXPECT_EQ(pictures, 3);
    EXPECT_EQ(fallbacks, 2);

    // Every text of the kit is set in Vazirmatn.
    for (QQuickItem *item : window->contentItem()->findChildren<QQuickItem *>()) {
        // Matching on the class keeps to real text items, since controls such as buttons have a
        // "text" property too. Hidden items are skipped.
        if (item->inherits("QQuickText") && item->isVisible()) {
            const QFont font = item->property("font").value<QFont>();
            // QFontInfo reports the font that is really used, while QFont::family() would only
            // repeat the requested name even if another font had been substituted.
            EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Vazirmatn"))
                << item->property("text").toString().toStdString();
        }
    }

    const QImage shot = window->grabWindow();
    EXPECT_FALSE(shot.isNull());
    // Unset and empty both mean that no file is written, so a normal run leaves nothing behind.
    const QString dir = qEnvironmentVariable("LMS_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QTest::qWait(600); // let the loading block finish its entrance
        QDir().mkpath(dir);
        // Grabs the window again instead of saving the earlier shot, which was taken before the
        // wait and may show the loading block half way through its entrance.
        EXPECT_TRUE(window->grabWindow().save(dir + QStringLiteral("/uikit-gallery.png")));
    }
}
