#include "MpvLibrary.h"
#include "PlaybackShutdown.h"
#include "application/AppServices.h"
#include "application/Application.h"
#include "services/DialogFilePicker.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace lms;

namespace {

QGuiApplication &guiApp()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (app == nullptr) {
        throw std::runtime_error("GUI test suite without QGuiApplication");
    }
    return *app;
}

// Saves what the window shows when LMS_SCREENSHOT_DIR is set, for a person to look at.
void saveScreenshot(QQuickWindow &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("LMS_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(200);
        window.grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}

bool libmpvMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmpv");
}

QStringList visibleTexts(QQuickItem *item)
{
    QStringList texts;
    if (item == nullptr) {
        return texts;
    }
    const QVariant text = item->property("text");
    if (text.isValid() && item->isVisible()) {
        texts << text.toString();
    }
    for (QQuickItem *child : item->childItems()) {
        texts << visibleTexts(child);
    }
    return texts;
}

} // namespace

TEST(ApplicationStartup, ShowsTheMainWindowSizedAndTitled)
{
    Application application(guiApp(), [] { return true; });
    ASSERT_TRUE(application.start());
    QQuickWindow *window = application.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Tarnik LMS"));
    EXPECT_EQ(window->size(), QSize(1280, 800));
    EXPECT_EQ(window->minimumSize(), QSize(960, 640));
    EXPECT_EQ(window->windowStates(), Qt::WindowNoState);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
    saveScreenshot(*window, QStringLiteral("startup-main-window"));

    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("Vazirmatn"));
    QList<int> weights;
    for (const QString &style : QFontDatabase::styles(QStringLiteral("Vazirmatn"))) {
        weights << QFontDatabase::weight(QStringLiteral("Vazirmatn"), style);
    }
    std::sort(weights.begin(), weights.end());
    // The weights the pages use, from regular to black; the lighter ones are not bundled.
    EXPECT_EQ(weights, (QList<int>{400, 500, 600, 700, 800, 900}));
}

TEST(ApplicationStartup, UnsupportedComputerShowsOnlyTheRefusal)
{
    Application application(guiApp(), [] { return false; });
    EXPECT_FALSE(application.start());
    QQuickWindow *window = application.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
    EXPECT_TRUE(window->title().isEmpty());
    EXPECT_EQ(
        visibleTexts(window->contentItem()),
        QStringList{QStringLiteral(
            "این برنامه فقط روی ویندوز و مک (ARM64 و x64) پشتیبانی می‌شود.")});
    EXPECT_NE(window->size(), QSize(1280, 800));
    saveScreenshot(*window, QStringLiteral("startup-unsupported"));
}

TEST(ApplicationStartup, InitialRouteComesFromTheCommandLine)
{
    EXPECT_EQ(Application::initialRoute({QStringLiteral("Tarnik_LMS")}), QStringLiteral("/"));
    EXPECT_EQ(Application::initialRoute({QStringLiteral("Tarnik_LMS"), QStringLiteral("--location"),
                                         QStringLiteral("/courses/12?lesson=345&t=90")}),
              QStringLiteral("/courses/12?lesson=345&t=90"));
    EXPECT_EQ(Application::initialRoute({QStringLiteral("Tarnik_LMS"), QStringLiteral("--location=/support/new")}),
              QStringLiteral("/support/new"));
}

// Qt's own texts, as the standard components show them, after start-up.
TEST(ApplicationStartup, QtsOwnTextsArePersian)
{
    Application application(guiApp(), [] { return true; });
    ASSERT_TRUE(application.start());
    EXPECT_EQ(QLocale().name(), QStringLiteral("fa_IR"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);

    struct Case {
        const char *context;
        const char *source;
        const char *persian;
    };
    // The file dialog's buttons come from qtbase; the others prove each catalogue is loaded.
    const Case cases[] = {
        {"QPlatformTheme", "Open", "بازکردن"},
        {"QPlatformTheme", "Cancel", "انصراف"},
        {"QQmlComponent", "Invalid empty URL", nullptr},
        {"QMediaPlayer", "Attempting to play invalid Qt resource", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        const QString text = QCoreApplication::translate(c.context, c.source);
        if (c.persian != nullptr) {
            EXPECT_EQ(text, QString::fromUtf8(c.persian));
        } else {
            EXPECT_TRUE(std::any_of(text.cbegin(), text.cend(), [](QChar ch) {
                return ch.script() == QChar::Script_Arabic;
            })) << text.toStdString();
        }
    }
}

TEST(ApplicationStartup, TheFileDialogOfSettingsSpeaksPersian)
{
    Application application(guiApp(), [] { return true; });
    ASSERT_TRUE(application.start());
    QQuickWindow *window = application.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));

    // The settings page asks for a picture; the window makes its dialog on that first request.
    QCoro::Task<std::optional<PickedFile>> pick = application.services()->filePicker()->pickImageFile(QString());
    QObject *dialog = nullptr;
    for (QObject *child : window->findChildren<QObject *>()) {
        if (QByteArray(child->metaObject()->className()).contains("FileDialog")
            && child->metaObject()->indexOfMethod("open()") >= 0) {
            dialog = child;
            break;
        }
    }
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "open"));
    QStringList texts;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            texts = visibleTexts(window->contentItem());
            return texts.contains(QStringLiteral("بازکردن"));
        },
        5000))
        << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("انصراف")));
    saveScreenshot(*window, QStringLiteral("startup-file-dialog"));
    // Cancelled, the settings page's request ends with no file.
    QMetaObject::invokeMethod(dialog, "reject");
    EXPECT_TRUE(QTest::qWaitFor([&] { return pick.isReady(); }, 5000));
}

// Closing the window ends the event loop, but only once the open lesson has ended its session.
TEST(ApplicationStartup, ClosingTheLastWindowEndsTheProgramAfterThePlayersShutdown)
{
    Application application(guiApp(), [] { return true; });
    ASSERT_TRUE(application.start());
    QPointer<QQuickWindow> window = application.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));

    QTimer release;
    release.setSingleShot(true);
    bool shutdownEnded = false;
    bool openWhileShuttingDown = false;
    const int owner = 0;
    PlaybackShutdown::setActiveHook(&owner, [&]() -> QCoro::Task<void> {
        co_await qCoro(&release, &QTimer::timeout);
        shutdownEnded = true;
    });
    QTimer::singleShot(0, window, [&] {
        window->close();
        QTimer::singleShot(0, [&] {
            openWhileShuttingDown = window && window->isVisible();
            release.start(0);
        });
    });
    // A program that never ends fails here instead of hanging the suite.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    const int result = QGuiApplication::exec();
    PlaybackShutdown::clearActiveHook(&owner);

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(openWhileShuttingDown);
    EXPECT_TRUE(shutdownEnded);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
}

// libmpv and its tree of codec libraries cost every run tens of MiB: a student who only signs in
// and browses never has them loaded; a course page, the only way to the player, loads them in
// the background so that the first lesson finds them ready.
TEST(ApplicationStartup, LoadsTheVideoEngineOnlyOnceACoursePageOpens)
{
    if (MpvLibrary::loadRequested()) {
        GTEST_SKIP() << "an earlier test in this process asked for libmpv";
    }
    Application application(guiApp(), [] { return true; });
    ASSERT_TRUE(application.start());
    QQuickWindow *window = application.window();
    ASSERT_NE(window, nullptr);
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames >= 2; }, 10000)) << "the window drew no frames";
    QCoreApplication::processEvents();
    EXPECT_FALSE(MpvLibrary::loadRequested());
    EXPECT_FALSE(libmpvMapped());

    QObject page;
    ASSERT_NE(application.services()->newCourseDetailViewModel(&page, 1), nullptr);
    EXPECT_TRUE(MpvLibrary::loadRequested());
    EXPECT_TRUE(QTest::qWaitFor([] { return MpvLibrary::isLoaded(); }, 20000));
    EXPECT_TRUE(libmpvMapped());
}
