// The catalogue and a course page in a right-to-left window at two widths, with the real
// embedded server's courses. Writes PNGs for a person to look at when LMS_SCREENSHOT_DIR is set.
#include "ClientAgainstServer.h"
#include "CourseTestSupport.h"
#include "catalog/CatalogViewModel.h"
#include "course/CourseDetailViewModel.h"
#include "startup/AppServices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

#include <memory>

using namespace lms;

namespace {

const char *const kWindow = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tarnik.App
import Tarnik.Ui

ApplicationWindow {
    id: window
    required property AppServices services
    required property string pageName
    required property int courseId
    visible: true
    height: 900
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    font: LmsTheme.bodyMedium

    Loader {
        anchors.fill: parent
        anchors.margins: 16
        sourceComponent: window.pageName === "catalog" ? catalog : course
    }
    Component {
        id: catalog
        CatalogPage { model: window.services.newCatalogViewModel(this) }
    }
    Component {
        id: course
        CourseDetailPage {
            services: window.services
            model: window.services.newCourseDetailViewModel(this, window.courseId, null, null)
        }
    }
}
)";

class CoursePagesLookTest : public test::ClientAgainstServer {
protected:
    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        signIn();
        const QDir fonts(QStringLiteral(LMS_SOURCE_DIR "/assets/fonts"));
        for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        }
        QGuiApplication::setFont(QFont(QStringLiteral("Vazirmatn")));
        // Covers come from the same server, whose CA the plain image client must trust too.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(server->caFile(), QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(ssl);
        services = std::make_unique<AppServices>(*container);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral(LMS_QML_DIR));
    }
    void TearDown() override
    {
        window.reset();
        engine.reset();
        services.reset();
        ClientAgainstServer::TearDown();
    }

    QQuickWindow *show(const QString &pageName, int width, int courseId = 0)
    {
        window.reset();
        QQmlComponent component(engine.get());
        component.setData(kWindow, QUrl(QStringLiteral("file:///course-pages-test/Window.qml")));
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        QObject *made
            = component.createWithInitialProperties({{QStringLiteral("services"), QVariant::fromValue(services.get())},
                                                     {QStringLiteral("pageName"), pageName},
                                                     {QStringLiteral("courseId"), courseId}});
        EXPECT_NE(made, nullptr) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow *>(made));
        if (window) {
            window->resize(width, 900);
        }
        return window.get();
    }

    template <typename T> T *pageModel()
    {
        const QList<T *> found = window->findChildren<T *>();
        return found.isEmpty() ? nullptr : found.first();
    }

    void save(const QString &name)
    {
        const QString dir = qEnvironmentVariable("LMS_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            return;
        }
        QTest::qWait(700); // entrance animations and remote covers
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    static QStringList visibleTexts(QQuickItem *item)
    {
        QStringList texts;
        if (item == nullptr || !item->isVisible()) {
            return texts;
        }
        const QVariant text = item->property("text");
        if (text.isValid() && item->inherits("QQuickText")) {
            texts << text.toString();
        }
        for (QQuickItem *child : item->childItems()) {
            texts << visibleTexts(child);
        }
        return texts;
    }

    std::unique_ptr<AppServices> services;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(CoursePagesLookTest, CatalogueAtTwoWidths)
{
    for (const int width : {650, 900}) {
        QQuickWindow *shown = show(QStringLiteral("catalog"), width);
        ASSERT_NE(shown, nullptr);
        auto *catalog = pageModel<CatalogViewModel>();
        ASSERT_NE(catalog, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return !catalog->loading() && !catalog->empty(); }));
        QTest::qWait(50);
        const QStringList texts = visibleTexts(shown->contentItem());
        EXPECT_TRUE(texts.contains(QStringLiteral("همه")));
        EXPECT_TRUE(texts.contains(QStringLiteral("خرید این دوره")));
        EXPECT_TRUE(texts.contains(QStringLiteral("ادامه یادگیری")));
        save(QStringLiteral("catalog-%1").arg(width));
    }
}

TEST_F(CoursePagesLookTest, CoursePagesAtTwoWidths)
{
    for (const int courseId : {1, 3}) {
        for (const int width : {650, 900}) {
            QQuickWindow *shown = show(QStringLiteral("course"), width, courseId);
            ASSERT_NE(shown, nullptr);
            auto *page = pageModel<CourseDetailViewModel>();
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(test::waitUntil([&] { return page->hasCourse() && page->paymentMethods().has_value(); }));
            QTest::qWait(300);
            const QStringList texts = visibleTexts(shown->contentItem());
            EXPECT_TRUE(texts.contains(page->title()));
            if (courseId == 1) {
                EXPECT_TRUE(texts.contains(QStringLiteral("فایلهای PDF دوره")));
                EXPECT_TRUE(texts.contains(QStringLiteral("پیشرفت دوره")));
            } else {
                EXPECT_FALSE(texts.contains(QStringLiteral("فایلهای PDF دوره")));
            }
            save(QStringLiteral("course-%1-%2").arg(courseId).arg(width));
        }
    }
}
