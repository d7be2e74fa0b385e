#pragma once

#include "PageWindowTest.h"
#include "PlayerPageInputs.h"
#include "application/AppServices.h"
#include "records/Course.h"

#include <QObject>
#include <QSslConfiguration>

#include <functional>
#include <memory>
#include <optional>

namespace lms {
class SecurePlayerPageModel;
}

namespace lms::test {

// The application's player parts, but the engine decodes without a picture or sound and the
// proxy trusts the test server's certificate authority (`ssl`).
PlayerParts headlessPlayerParts(const QSslConfiguration &ssl);

// The player page as the course page pushes it, in a real window over the real embedded server,
// stream proxy and libmpv (decoding without a picture or sound).
class PlayerWindowTest : public PageWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the course page hands the player when the first lesson of course 1 that `fits` is
    // opened. `before` runs on that lesson first (for example to give it a watched position);
    // the page is then reloaded until its record of the lesson is `seen`.
    std::optional<PlayerPageInputs> inputsFromCoursePage(const std::function<bool(const Lesson &)> &fits,
                                                         const std::function<void(const Lesson &)> &before = {},
                                                         const std::function<bool(const Lesson &)> &seen = {});
    // Shows the player for `inputs`; the window's `pageClosed` turns true when the page closes.
    QQuickWindow *showPlayer(const PlayerPageInputs &inputs, int width = 1000, int height = 700);
    [[nodiscard]] SecurePlayerPageModel *player();
    // The item that has the keyboard, and its text (a button's label).
    [[nodiscard]] QString focusedText() const;

    // A playable, unfinished lesson long enough to seek in.
    static bool longPlayableLesson(const Lesson &lesson);

    std::unique_ptr<QObject> coursePage;
};

} // namespace lms::test
