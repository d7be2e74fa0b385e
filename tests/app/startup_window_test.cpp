#include "startup/Application.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace lms;

TEST(ApplicationStartup, ShowsTheMainWindowSizedAndTitled)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    Application application(*app);
    ASSERT_TRUE(application.start());
    QQuickWindow *window = application.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Tarnik LMS"));
    EXPECT_EQ(window->size(), QSize(1280, 800));
    EXPECT_EQ(window->minimumSize(), QSize(960, 640));
    EXPECT_EQ(window->windowStates(), Qt::WindowNoState);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Vazirmatn")));
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("Vazirmatn"));
    const QList<int> weights = [] {
        QList<int> found;
        for (const QString &style : QFontDatabase::styles(QStringLiteral("Vazirmatn"))) {
            found << QFontDatabase::weight(QStringLiteral("Vazirmatn"), style);
        }
        std::sort(found.begin(), found.end());
        return found;
    }();
    EXPECT_EQ(weights, (QList<int>{100, 200, 300, 400, 500, 600, 700, 800, 900}));
}
