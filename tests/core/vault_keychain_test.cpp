// The vault key in the system's keychain: the program's vault in processes of its own, on a
// private session bus with a Secret Service (gnome-keyring, unlocked with a test password) or
// without one.
#include "SpinWait.h"
#include "lms/BuildConfig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Passed to the probe as its first argument and used as the last folder in vaultFolder(); both
// have to name the same vault.
const QString kNamespace = QStringLiteral("user");

// A session bus of the test's own; it activates nothing, so it has a Secret Service only when
// the test starts one on it.
class PrivateBus {
public:
    // Writes a bus configuration into the folder, starts dbus-daemon on it and takes the bus
    // address from the first line the daemon prints.
    explicit PrivateBus(const QString &folder)
    {
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        // The listen entry names a folder, so the daemon picks a fresh socket name in it and two
        // buses can run side by side in one folder. The open policy lets the keyring daemon claim
        // its service name.
        file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                       .arg(folder)
                       .toUtf8());
        file.close();
        // With --nofork the daemon stays the direct child of this QProcess, so the destructor can
        // stop it; --print-address=1 sends the address to standard output, where it is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        // If the daemon does not start within 5 seconds or prints nothing within 10, the address
        // stays empty. environment() takes an empty address to mean no session bus at all.
        if (m_daemon.waitForStarted(5000)
            && lms::test::spinUntil([&] { return m_daemon.canReadLine() || m_daemon.waitForReadyRead(100); },
                                    std::chrono::milliseconds(10000))) {
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        }
    }
    // Waits for the daemon to end, so that it is not still running when its QProcess is destroyed
    // and the folder with its socket is removed.
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    QString address;

private:
    QProcess m_daemon;
};

// gnome-keyring's Secret Service on a bus, its login keyring made and unlocked with a test password.
class TestKeyring {
public:
    // The environment has to carry the same bus address as the second argument: the daemon claims
    // its name on the bus from the environment, while the readiness check asks the bus given here.
    TestKeyring(const QProcessEnvironment &environment, const QString &bus)
    {
        m_daemon.setProcessEnvironment(environment);
        // The daemon stays in the foreground as a direct child, so stop() reaches it, and --unlock
        // makes it take the password from standard input.
        m_daemon.start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!m_daemon.waitForStarted(5000)) {
            return;
        }
        m_daemon.write("test-password");
        // The end of input tells the daemon that the password is complete.
        m_daemon.closeWriteChannel();
        // A started process is not yet a usable service, so the bus is asked again and again until
        // org.freedesktop.secrets has an owner, for at most 15 seconds.
        ready = lms::test::spinUntil(
            [&] {
                QProcess ask;
                ask.start(QStringLiteral("dbus-send"),
                          {QStringLiteral("--bus=") + bus, QStringLiteral("--print-reply"),
                           QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                           QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                           QStringLiteral("string:org.freedesktop.secrets")});
                ask.waitForFinished(5000);
                // A failed or unfinished dbus-send prints no such reply, which counts as not ready
                // yet and leads to another try.
                return ask.readAllStandardOutput().contains("boolean true");
            },
            std::chrono::milliseconds(15000));
    }
    ~TestKeyring() { stop(); }
    TestKeyring(const TestKeyring &) = delete;
    TestKeyring &operator=(const TestKeyring &) = delete;

    // May be called twice: a test stops the keyring early and the destructor calls this again,
    // which then finds nothing running. A daemon that ignores the polite request for 5 seconds is
    // killed.
    void stop()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000)) {
                m_daemon.kill();
                m_daemon.waitForFinished(5000);
            }
        }
    }

    // Stays false when the daemon did not start or its name did not appear in time; tests check it
    // before they rely on the keychain.
    bool ready = false;

private:
    QProcess m_daemon;
};

// Gives each test its own home and runtime folder and runs the vault in separate probe processes.
// A key cached in memory therefore cannot carry over from one step to the next; what a later probe
// reads must come from the disk or the keychain.
class VaultKeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The keychain of macOS and Windows is the system's own; these tests need Linux's tools.
        for (const char *tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                // GTEST_SKIP returns from SetUp, and the test body is not run.
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        ASSERT_TRUE(folder.isValid());
        home = folder.path() + QStringLiteral("/home");
        runtime = folder.path() + QStringLiteral("/run");
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(runtime));
        // XDG_RUNTIME_DIR has to belong to its user alone, mode 0700.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts from the real environment, so that PATH and library settings stay, and redirects what
    // could lead a child process to the user's own files, keyring or session bus.
    [[nodiscard]] QProcessEnvironment environment(const QString &bus) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        // Besides the address variable, a D-Bus client may look for a bus socket in this folder;
        // pointing it at the test's own keeps the real session bus out of reach.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // Turns on the info messages of the vault's logging category, which the tests search for
        // in Run::log.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lms.vault.info=true"));
        // Without a display, D-Bus libraries cannot launch a session bus through X11 by
        // themselves.
        env.remove(QStringLiteral("DISPLAY"));
        if (bus.isEmpty()) {
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        } else {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        }
        return env;
    }

    struct Run {
        int exitCode = -1;
        QString out;
        QString log;
    };

    // Runs the probe once, waits up to a minute and collects what it printed. The namespace goes
    // first, so {"read", "token"} becomes the arguments user, read, token. The output is trimmed,
    // so no output and a blank line both give an empty text.
    Run probe(const QString &bus, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment(bus));
        process.start(QStringLiteral(LMS_VAULT_PROBE), QStringList{kNamespace} + arguments);
        process.waitForFinished(60000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Rebuilds the vault's path from the test's home instead of asking AppSecrets, whose paths in
    // this process would follow the real HOME. It has to match the layout that AppSecrets uses.
    [[nodiscard]] QString vaultFolder() const
    {
        const std::string_view id = lms::build::bundleId;
        return home + QStringLiteral("/Library/Application Support/")
            + QString::fromUtf8(id.data(), qsizetype(id.size())) + QLatin1Char('/') + kNamespace;
    }
    [[nodiscard]] QString keyFile() const { return vaultFolder() + QStringLiteral("/vault.key"); }

    // The vault file keeps its form whichever place holds the key.
    void expectSealedVault() const
    {
        QFile file(vaultFolder() + QStringLiteral("/secrets.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_EQ(object.value(QStringLiteral("v")).toInt(), 3);
        // A 12-byte nonce written as hexadecimal has 24 digits.
        EXPECT_EQ(object.value(QStringLiteral("n")).toString().size(), 24);
        EXPECT_TRUE(object.value(QStringLiteral("c")).isString());
        EXPECT_EQ(object.size(), 3);
    }

    // Unix socket paths are limited to about 108 bytes on Linux, and the bus puts its socket in
    // here, so the folder's path has to stay short.
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/keychain-XXXXXX")};
    QString home;
    QString runtime;
};

} // namespace

TEST_F(VaultKeychainTest, TheKeyLivesInTheKeychainAndNoKeyFileRemains)
{
    PrivateBus bus(folder.path());
    ASSERT_FALSE(bus.address.isEmpty());
    // Declared after the bus, so it is destroyed first and the daemon ends while its bus still
    // runs.
    TestKeyring keyring(environment(bus.address), bus.address);
    ASSERT_TRUE(keyring.ready) << "gnome-keyring-daemon did not come up on the private bus";

    const Run write = probe(bus.address, {QStringLiteral("write"), QStringLiteral("token"), QStringLiteral("tok-1")});
    ASSERT_EQ(write.exitCode, 0) << write.log.toStdString();
    EXPECT_FALSE(QFile::exists(keyFile())) << write.log.toStdString();
    expectSealedVault();
    // This is a new process, so the key it used was kept by the keychain and not by the writer's
    // memory.
    EXPECT_EQ(probe(bus.address, {QStringLiteral("read"), QStringLiteral("token")}).out, QStringLiteral("tok-1"));

    // Without the keychain nothing on disk opens the vault: the key was only there.
    keyring.stop();
    PrivateBus bare(folder.path());
    const Run without = probe(bare.address, {QStringLiteral("read"), QStringLiteral("token")});
    EXPECT_EQ(without.out, QString()) << without.log.toStdString();
}

TEST_F(VaultKeychainTest, AKeyFileMovesIntoTheKeychainAndTheSessionStays)
{
    {
        // An earlier run where no keychain answered: the key went to its file, as before.
        PrivateBus bare(folder.path());
        const Run write
            = probe(bare.address, {QStringLiteral("write"), QStringLiteral("token"), QStringLiteral("tok-2")});
        ASSERT_EQ(write.exitCode, 0) << write.log.toStdString();
        ASSERT_TRUE(QFile::exists(keyFile())) << write.log.toStdString();
    }
    PrivateBus bus(folder.path());
    TestKeyring keyring(environment(bus.address), bus.address);
    ASSERT_TRUE(keyring.ready);
    const Run moved = probe(bus.address, {QStringLiteral("read"), QStringLiteral("token")});
    // Only the old key opens the vault, so getting tok-2 back shows that this very key was moved
    // and no new one was made in its place.
    EXPECT_EQ(moved.out, QStringLiteral("tok-2")) << moved.log.toStdString();
    EXPECT_TRUE(moved.log.contains(QStringLiteral("moved from its file into the keychain"))) << moved.log.toStdString();
    EXPECT_FALSE(QFile::exists(keyFile()));

    // The next runs find the key in the keychain, and write under it.
    const Run write = probe(bus.address, {QStringLiteral("write"), QStringLiteral("refresh"), QStringLiteral("ref-2")});
    ASSERT_EQ(write.exitCode, 0) << write.log.toStdString();
    // The write above sealed the whole vault again; the older token can still be read, so it was
    // carried along under the moved key.
    EXPECT_EQ(probe(bus.address, {QStringLiteral("read"), QStringLiteral("token")}).out, QStringLiteral("tok-2"));
    EXPECT_EQ(probe(bus.address, {QStringLiteral("read"), QStringLiteral("refresh")}).out, QStringLiteral("ref-2"));
    EXPECT_FALSE(QFile::exists(keyFile()));
    expectSealedVault();
}

TEST_F(VaultKeychainTest, WithoutAKeychainTheKeyFileIsUsedAndTheLogSaysWhy)
{
    struct Case {
        const char *name;
        bool privateBus;
    };
    for (const Case c : {Case{"a session bus without a Secret Service", true}, Case{"no session bus", false}}) {
        // Clears the key and vault of the previous round, so the key file found below was made in
        // this one.
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        PrivateBus bus(folder.path());
        // The bus runs in both rounds, but in the second its address is withheld, and
        // environment() then removes the variable.
        const QString address = c.privateBus ? bus.address : QString();
        const Run write = probe(address, {QStringLiteral("write"), QStringLiteral("token"), QStringLiteral("tok-3")});
        ASSERT_EQ(write.exitCode, 0) << c.name << write.log.toStdString();
        EXPECT_TRUE(QFile::exists(keyFile())) << c.name;
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        // On Unix, QFile also reports flags for the current user, so a plain comparison would
        // fail. The mask leaves those out: mode 0600 gives exactly owner read and write, while
        // 0640 would leave ReadGroup over and fail.
        EXPECT_EQ(QFile::permissions(keyFile()) & (others | QFile::ReadOwner | QFile::WriteOwner),
                  QFile::ReadOwner | QFile::WriteOwner)
            << c.name;
        EXPECT_TRUE(write.log.contains(QStringLiteral("no keychain for the vault key")))
            << c.name << write.log.toStdString();
        expectSealedVault();
        EXPECT_EQ(probe(address, {QStringLiteral("read"), QStringLiteral("token")}).out, QStringLiteral("tok-3"))
            << c.name;
    }
}
