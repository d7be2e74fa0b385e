/*
 * Checks the settings page: saving the name, changing the picture, and the shortcuts to payments
 * and sign-out. A test signs an account in through signInAs(), builds a SettingsViewModel on that
 * session, scripts the server's reply and then waits for one of the run... coroutines. The results
 * are read from the view model, the session state and the requests sent. ScriptedPicker takes the
 * place of the file dialog, so picking a file needs no window.
 */
#include "PlatformFixture.h"
#include "async/BlockingWait.h"
#include "navigation/AppRouter.h"
#include "services/DesktopFilePicker.h"
#include "session/SessionNotifier.h"
#include "settings/SettingsViewModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace lms;

namespace {

// The desktop's file dialog, answered by the test.
class ScriptedPicker : public DesktopFilePicker {
public:
    QCoro::Task<std::optional<PickedFile>> pickImageFile(QString startFolder) override
    {
        // Notes the folder the dialog would open in, then answers at once. An answer left empty
        // stands for a cancelled dialog.
        folders.append(startFolder);
        co_return answer;
    }
    std::optional<PickedFile> answer;
    QStringList folders;
};

class SettingsViewModelTest : public test::PlatformFixture {
protected:
    // The order matters: the sign-in and the account reply must be in place before bootstrap()
    // asks for them. The tests call this before building the view model, so the session's user is
    // there for its name and phone.
    void signInAs(const Json &account)
    {
        signIn();
        onJson("GET /api/auth/me", Json{{"user", account}});
        blockingWait(container->session().bootstrap());
    }

    const Json user = Json{{"id", 7}, {"role", "student"}, {"name", "سارا"}, {"phone", "09120000000"}};
    // The view model works with this very object, since answers set after its construction still
    // take effect. As a member of the fixture it outlives the view models in the test bodies.
    ScriptedPicker picker;
};

} // namespace

TEST_F(SettingsViewModelTest, SavesTheTrimmedNameIntoTheSession)
{
    signInAs(user);
    AppRouter router(container->session(), QStringLiteral("/settings"));
    SettingsViewModel settings(container->session(), container->repository(), picker, &router);
    EXPECT_EQ(settings.name(), QStringLiteral("سارا"));
    EXPECT_EQ(settings.phone(), QStringLiteral("09120000000"));

    // The reply has a name but no phone, and the user in the session takes its name from it. The
    // spaces around the typed name are gone in the request already.
    onJson("PUT /api/auth/profile", Json{{"user", Json{{"id", 7}, {"role", "student"}, {"name", "سارا رضایی"}}}});
    settings.setName(QStringLiteral("  سارا رضایی "));
    blockingWait(settings.runSaveName());
    EXPECT_EQ(sentJson("PUT /api/auth/profile").dump(), R"({"name":"سارا رضایی"})");
    EXPECT_EQ(container->session().state().user->name, QStringLiteral("سارا رضایی"));
    EXPECT_EQ(settings.name(), QStringLiteral("سارا رضایی"));
    EXPECT_FALSE(settings.busy());
    EXPECT_TRUE(settings.errorText().isEmpty());
}

TEST_F(SettingsViewModelTest, BlankNameIsSentEmptyAndAServerRefusalKeepsTheTypedName)
{
    signInAs(user);
    SettingsViewModel settings(container->session(), container->repository(), picker, nullptr);
    onJson("PUT /api/auth/profile", Json{{"errors", Json{{"name", Json::array({"نام الزامی است."})}}}}, 422);
    settings.setName(QStringLiteral("   "));
    blockingWait(settings.runSaveName());
    // Three spaces are trimmed to an empty name, which is still sent: refusing it is left to the
    // server. The refusal changes neither the text in the field nor the name in the session.
    EXPECT_EQ(sentJson("PUT /api/auth/profile").dump(), R"({"name":""})");
    EXPECT_EQ(settings.errorText(), QStringLiteral("نام الزامی است."));
    EXPECT_EQ(settings.name(), QStringLiteral("   "));
    EXPECT_EQ(container->session().state().user->name, QStringLiteral("سارا"));
    EXPECT_FALSE(settings.busy());
}

TEST_F(SettingsViewModelTest, UserWithoutANameShowsTheProductName)
{
    signInAs(Json{{"id", 7}, {"role", "student"}});
    SettingsViewModel settings(container->session(), container->repository(), picker, nullptr);
    // Only the name shown with the avatar falls back to the product name. The editable name stays
    // empty, so the fallback can't be saved as the student's own.
    EXPECT_EQ(settings.avatarName(), QStringLiteral("Tarnik LMS"));
    EXPECT_EQ(settings.name(), QString());
    EXPECT_EQ(settings.phone(), QString());
}

TEST_F(SettingsViewModelTest, PictureIsReadFromThePickedPathAndUploaded)
{
    signInAs(user);
    SettingsViewModel settings(container->session(), container->repository(), picker, nullptr);
    // The inner scope closes the file, so its bytes are written out before the view model reads
    // them.
    const QString path = QDir::home().filePath(QStringLiteral("me.png"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These bytes are no picture, yet the upload still goes out.
        file.write(QByteArray("not-really-a-png"));
    }
    picker.answer = PickedFile{path, {}};
    onJson("POST /api/auth/avatar",
           Json{{"user", Json{{"id", 7}, {"role", "student"}, {"name", "سارا"}, {"avatar_url", "https://x/new.jpg"}}}});
    blockingWait(settings.runChangePicture());
    ASSERT_EQ(sent("POST /api/auth/avatar").size(), 1);
    // The picture travels as a form part named "avatar", and the new address is taken from the
    // user in the reply.
    EXPECT_TRUE(sent("POST /api/auth/avatar").constFirst().body.contains("name=\"avatar\""));
    EXPECT_EQ(settings.avatarUrl(), QStringLiteral("https://x/new.jpg"));
    EXPECT_TRUE(settings.errorText().isEmpty());
    EXPECT_FALSE(settings.busy());
}

TEST_F(SettingsViewModelTest, CancelledOrUnreadablePickShowsTheFileAccessSentence)
{
    signInAs(user);
    SettingsViewModel settings(container->session(), container->repository(), picker, nullptr);
    const QString sentence = QStringLiteral("نتوانستیم انتخاب تصویر را باز کنیم. دسترسی فایل را بررسی کنید.");
    // A cancelled dialog, a path of spaces only and a file that doesn't exist all end in the same
    // sentence, with the page no longer busy and nothing uploaded.
    const std::optional<PickedFile> answers[] = {
        std::nullopt,
        PickedFile{QStringLiteral("   "), {}},
        PickedFile{QDir::home().filePath(QStringLiteral("missing.png")), {}},
    };
    for (const auto &answer : answers) {
        picker.answer = answer;
        blockingWait(settings.runChangePicture());
        EXPECT_EQ(settings.errorText(), sentence);
        EXPECT_FALSE(settings.busy());
    }
    EXPECT_TRUE(sent("POST /api/auth/avatar").isEmpty());
}

TEST_F(SettingsViewModelTest, PickerStartsInDownloadsElseDocuments)
{
    signInAs(user);
    SettingsViewModel settings(container->session(), container->repository(), picker, nullptr);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // With the downloads folder gone, the picker has to start in the documents folder. The picker
    // has no answer here, so both runs end without an upload and only the recorded folders count.
    QDir(downloads).removeRecursively();
    blockingWait(settings.runChangePicture());
    ASSERT_EQ(picker.folders.size(), 1);
    EXPECT_EQ(picker.folders.last(), documents);

    // The same view model now starts in downloads, so the folder is looked up at each pick and not
    // once at construction.
    ASSERT_TRUE(QDir().mkpath(downloads));
    blockingWait(settings.runChangePicture());
    EXPECT_EQ(picker.folders.last(), downloads);
}

TEST_F(SettingsViewModelTest, ShortcutsGoToPaymentsAndSignOut)
{
    signInAs(user);
    AppRouter router(container->session(), QStringLiteral("/settings"));
    SettingsViewModel settings(container->session(), container->repository(), picker, &router);
    settings.openPayments();
    EXPECT_EQ(router.location(), QStringLiteral("/payments"));
    onJson("POST /api/auth/logout", Json::object());
    // logout() can't be waited for here, so the loop below keeps the event loop running until the
    // router has moved to the login page, for about 5 seconds at most (100 times 50 ms).
    settings.logout();
    for (int i = 0; i < 100 && router.location() != QStringLiteral("/login"); ++i) {
        QTest::qWait(50);
    }
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
}
