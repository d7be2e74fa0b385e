// The player in a real window over a link that drops: the quiet waiting sentence over the
// picture, then the error with its retry action, reached and pressed with the keyboard alone.
#include "CourseTestSupport.h"
#include "LinkShaper.h"
#include "PlayerServer.h"
#include "PlayerWindowTest.h"
#include "SecurePlayerPageModel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace lms;

namespace {

const char *const kLinkPlayerWindow = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tarnik.App
import Tarnik.Player

ApplicationWindow {
    id: window
    required property AppServices services
    required property SecurePlayerPageModel pageModel
    required property playerPageInputs inputs
    visible: true
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    SecurePlayerPage {
        id: player
        anchors.fill: parent
        model: window.pageModel
        marks: window.services.newForensicMarks(player, window.inputs)
    }
}
)";

class PlayerLinkWindowTest : public test::PlayerWindowTest {
protected:
    ApiClientOptions clientOptions() const override
    {
        if (!shaper) {
            shaper = std::make_unique<test::LinkShaper>(test::portOf(server->origin()));
        }
        ApiClientOptions options = PlayerWindowTest::clientOptions();
        options.baseUrl = QUrl(shaper->origin());
        return options;
    }

    void TearDown() override
    {
        if (shaper) {
            shaper->restore();
        }
        window.reset();
        model.reset();
        PlayerWindowTest::TearDown();
        shaper.reset();
    }

    // The player page over the link, with a short wait for a lost link.
    SecurePlayerPageModel *playingLesson()
    {
        std::optional<PlayerPageInputs> inputs = inputsFromCoursePage(longPlayableLesson);
        if (!inputs) {
            return nullptr;
        }
        inputs->seekSeconds = 0;
        StreamProxyOptions proxy = test::headlessPlayerParts(PlayerWindowTest::clientOptions().ssl.value()).proxy;
        proxy.stallNotice = std::chrono::milliseconds{1'500};
        PlayerPageOptions options;
        options.linkLossLimit = std::chrono::seconds{12};
        model = std::make_unique<SecurePlayerPageModel>(
            std::make_shared<PlayerServer>(container->repository(), container->apiClient(), proxy), *inputs,
            test::headlessPlayerParts({}).engine, options);
        QQuickWindow *shown = showQml(kLinkPlayerWindow,
                                      {{QStringLiteral("inputs"), QVariant::fromValue(*inputs)},
                                       {QStringLiteral("pageModel"), QVariant::fromValue<QObject *>(model.get())}},
                                      1000, 700);
        if (shown == nullptr || !QTest::qWaitForWindowExposed(shown)) {
            return nullptr;
        }
        shown->requestActivate();
        const bool playing = test::waitUntil(
            [&] { return !model->loading() && model->playing() && model->positionMs() > 3'000; }, 60'000);
        return playing ? model.get() : nullptr;
    }

    QQuickItem *named(const char *objectName) const
    {
        return itemNamed(window->contentItem(), QString::fromLatin1(objectName));
    }

    mutable std::unique_ptr<test::LinkShaper> shaper;
    std::unique_ptr<SecurePlayerPageModel> model;
};

} // namespace

TEST_F(PlayerLinkWindowTest, ADroppedLinkShowsAQuietSentenceThenTheErrorWhoseRetryTheKeyboardPresses)
{
    shaper->setShape({600, 20});
    SecurePlayerPageModel *page = playingLesson();
    ASSERT_NE(page, nullptr);

    shaper->refuse();
    ASSERT_TRUE(test::waitUntil([&] { return page->waitingForLink(); }, 20'000));
    QQuickItem *waiting = named("waitingForLink");
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waiting->isVisible());
    // Announced as a notification with the sentence itself (a screen reader reads a notification
    // that becomes shown, and passes over an alert); nothing else of the page changes.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(waiting);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::Notification);
    EXPECT_EQ(spoken->text(QAccessible::Name), SecurePlayerPageModel::waitingText());
    EXPECT_FALSE(page->hasError());
    save(QStringLiteral("player-waiting-for-link"));

    // The link stays down past the page's limit: the error, with the retry action focused.
    ASSERT_TRUE(test::waitUntil([&] { return page->hasError(); }, 30'000));
    EXPECT_TRUE(page->errorRetryable());
    QQuickItem *retry = named("retryLesson");
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return retry->isVisible() && retry->hasActiveFocus(); }, 5'000));
    EXPECT_EQ(accessibleName(retry),
              QStringLiteral("پخش دوبارهٔ درس از همان‌جایی که بود"));
    EXPECT_EQ(page->errorText(), SecurePlayerPageModel::linkLostText());
    save(QStringLiteral("player-link-lost"));

    // Round the page with Tab, the button comes back; Enter presses it.
    QTest::keyClick(window.get(), Qt::Key_Tab);
    EXPECT_FALSE(retry->hasActiveFocus());
    for (int tabs = 0; tabs < 12 && !retry->hasActiveFocus(); ++tabs) {
        QTest::keyClick(window.get(), Qt::Key_Tab);
    }
    EXPECT_TRUE(retry->hasActiveFocus());
    // Back faster than it went, so a loaded machine does not decide the case; the position is
    // judged once the engine reports one.
    shaper->setShape({4'000, 20});
    shaper->restore();
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil(
        [&] { return !page->hasError() && !page->loading() && page->playing() && page->positionMs() > 0; }, 60'000));
    EXPECT_GE(page->positionMs(), 2'000) << "plays on where it stood, not from the start";
}
