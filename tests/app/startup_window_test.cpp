#include "startup/Application.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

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
    EXPECT_EQ(weights, (QList<int>{100, 200, 300, 400, 500, 600, 700, 800, 900}));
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
