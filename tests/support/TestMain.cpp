#include "TestMain.h"

#include "PrivateHome.h"
#include "storage/AppSecrets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

QString g_home;

bool hasFlag(int argc, char **argv, const char *flag)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

QString lms::test::homeDir()
{
    return g_home;
}

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/lms-test-home-XXXXXX"));
    if (!home.isValid()) {
        return 2;
    }
    g_home = home.path();
    lms::test::usePrivateHome(g_home);
    // A temporary folder of this process's own: tests that look at what was left in it do not see
    // the files of suites running beside them.
    const QString temp = g_home + QStringLiteral("/tmp");
    if (!QDir().mkpath(temp)) {
        return 2;
    }
    qputenv("TMPDIR", temp.toLocal8Bit());

    // The suites' vaults keep their keys in files of their temporary homes, never in the keychain
    // of the person running them; the keychain tests run the vault in processes of their own.
    lms::AppSecrets::setKeychainEnabled(false);

    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (hasFlag(argc, argv, "--gui")) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
            // Suites that draw video use the X display when there is one (Xvfb in CI).
            const bool x11 = hasFlag(argc, argv, "--x11") && !qEnvironmentVariableIsEmpty("DISPLAY");
            qputenv("QT_QPA_PLATFORM", x11 ? "xcb" : "offscreen");
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
