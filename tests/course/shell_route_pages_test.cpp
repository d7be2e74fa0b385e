#include "CourseTestSupport.h"
#include "PageWindowTest.h"
#include "course/CourseDetailViewModel.h"
#include "navigation/AppRouter.h"
#include "support/TicketConversationViewModel.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickWindow>
#include <QTest>

using namespace lms;

namespace {

const char *const kWindow = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tarnik.App

ApplicationWindow {
    id: window
    required property AppServices services
    required property AppRouter router
    visible: true
    height: 900
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    StudentShell {
        anchors.fill: parent
        router: window.router
        services: window.services
        host: window
    }
}
)";

class ShellRoutePagesTest : public test::PageWindowTest {
protected:
    QQuickWindow *showShell()
    {
        return showQml(kWindow, {{QStringLiteral("router"), QVariant::fromValue(router.get())}}, 1100);
    }
};

} // namespace

// The shell makes a page from its route once: while the page fades out the router already holds
// the next route, and the page must keep its own course or ticket instead of being made again
// (for course 0, or the next ticket) behind the new page.
TEST_F(ShellRoutePagesTest, APageKeepsTheModelMadeForItsRouteWhileTheNextPageComes)
{
    struct Case {
        const char *from;
        const char *to;
    };
    const Case cases[] = {{"/courses/1", "/catalog"}, {"/courses/1", "/courses/2"}, {"/support/1", "/support"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        router->go(QString::fromLatin1(c.from));
        ASSERT_NE(showShell(), nullptr);
        QObject *model = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            if (auto *course = pageModel<CourseDetailViewModel>()) {
                model = course;
            } else if (auto *ticket = pageModel<TicketConversationViewModel>()) {
                model = ticket;
            }
            return model != nullptr;
        }));
        const QPointer<QObject> page = model->parent();
        ASSERT_NE(page, nullptr);

        router->go(QString::fromLatin1(c.to));
        // The leaving page is still on screen for its fade; its model is the one it was made with.
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page->property("model").value<QObject *>(), model);
        QTest::qWait(400);
        if (!page.isNull()) {
            EXPECT_EQ(page->property("model").value<QObject *>(), model);
        }
        window.reset();
    }
}
