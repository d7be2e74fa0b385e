/*
 * Checks AppSecrets, the sealed per-namespace store, mostly through the files it leaves on disk.
 * Tests plant a vault, key or install id file, call read, write or remove through QCoro, and
 * compare the answer with the bytes, modes and names in the namespace folder. They cover the
 * current sealed form, the older forms that are rewritten on reading, the order of queued writes,
 * failed writes and helper processes killed at work. One object serves a namespace and caches its
 * key, so a test that changes the key file calls forgetCachedKey before it relies on the new
 * content.
 */
#include "StorageTestSupport.h"
#include "crypto/Crypto.h"
#include "errors/Errors.h"
#include "lms/BuildConfig.h"
#include "paths/AppPaths.h"
#include "storage/AppSecrets.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lms;
using namespace lms::test;

namespace {

// Builds a vault file of any version under any key, to plant older or foreign files. The members
// go in as v, n, c, the order that isCurrentForm expects. The version is only written into the
// file and takes no part in the encryption here.
Json sealed(int version, const QByteArray &key, const Json &entries)
{
    // GCM's usual nonce length is 12 bytes, and it must be fresh for each sealing under the same
    // key.
    const QByteArray nonce = crypto::randomBytes(12);
    const QByteArray data = crypto::aes256GcmSeal(key, nonce, QByteArray::fromStdString(entries.dump()));
    return Json{{"v", version}, {"n", crypto::toHex(nonce).toStdString()}, {"c", crypto::toHex(data).toStdString()}};
}

// Blocks until the read is done while the event loop keeps running, so the read can wait for
// processes and queued work.
std::optional<QString> readKey(AppSecrets &vault, const QString &key)
{
    return QCoro::waitFor(vault.read(key));
}

// Accepts exactly three members in the order v, n, c, with version 3 and a nonce of 24 hexadecimal
// digits (12 bytes). It looks at the outer form only; whether the content opens is checked
// separately with openSealed.
bool isCurrentForm(const Json &file)
{
    if (!file.is_object() || file.size() != 3) {
        return false;
    }
    auto it = file.begin();
    // The size check above guarantees three members, so stepping the iterator twice stays in
    // range.
    const bool order = it.key() == "v" && (++it).key() == "n" && (++it).key() == "c";
    return order && file.at("v") == 3 && file.at("n").get<std::string>().size() == 24;
}

// New files get exactly the mode their creator asks for, so a file created world-readable
// would show it.
class VaultTest : public ::testing::Test {
protected:
    // The mask belongs to the whole process and is inherited by the helper processes some tests
    // start, so their files are held to the same rule. TearDown has to put the old one back.
    void SetUp() override { savedUmask = ::umask(0); }
    void TearDown() override { ::umask(savedUmask); }
    mode_t savedUmask = 0;
};

} // namespace

TEST_F(VaultTest, FirstRunReadCreatesNothingThenFirstWriteCreatesOwnerOnlyKeyAndVault)
{
    auto &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    const QString bundle = QString::fromUtf8(build::bundleId.data(), qsizetype(build::bundleId.size()));
    EXPECT_EQ(vault.vaultFile(),
              qEnvironmentVariable("HOME") + QStringLiteral("/Library/Application Support/") + bundle
                  + QStringLiteral("/user/secrets.json"));
    EXPECT_EQ(vault.keyFile(), QFileInfo(vault.vaultFile()).absolutePath() + QStringLiteral("/vault.key"));
    EXPECT_EQ(vault.installIdFile(), QFileInfo(vault.vaultFile()).absolutePath() + QStringLiteral("/install.id"));
    {
        // Without HOME the root falls back to the platform's application-support folder.
        const QByteArray home = qgetenv("HOME");
        // An empty HOME counts as missing. It is restored before the vault is used, since
        // stableRoot() follows the variable.
        qputenv("HOME", "");
        const QString fallback = AppPaths::applicationSupport() + QLatin1Char('/') + bundle;
        EXPECT_EQ(AppSecrets::stableRoot(), fallback);
        qputenv("HOME", home);
    }

    EXPECT_EQ(readKey(vault, QStringLiteral("token")), std::nullopt);
    // Not even the root folder may appear: a read with nothing stored makes no folder, key or
    // vault file.
    EXPECT_FALSE(QFileInfo::exists(AppSecrets::stableRoot()));

    QCoro::waitFor(vault.write(QStringLiteral("token"), QStringLiteral("t-1")));
    const QString folder = QFileInfo(vault.vaultFile()).absolutePath();
    const std::map<QString, unsigned> expected{{QStringLiteral("secrets.json"), 0600u},
                                               {QStringLiteral("vault.key"), 0600u}};
    // The comparison covers the complete listing, so a leftover temporary file or an unneeded
    // install.id would fail it as well.
    EXPECT_EQ(modesIn(folder), expected);

    const QByteArray keyText = readBytes(vault.keyFile());
    // A key of 32 bytes as hexadecimal gives 64 digits; the next check rules out upper-case digits
    // and a closing newline.
    EXPECT_EQ(keyText.size(), 64);
    EXPECT_EQ(keyText, keyText.toLower().trimmed());

    const Json file = parse(readBytes(vault.vaultFile()));
    EXPECT_TRUE(isCurrentForm(file)) << file.dump();
    EXPECT_EQ(openSealed(file, keyOf(vault)), (Json{{"token", "t-1"}}));
    EXPECT_EQ(readKey(vault, QStringLiteral("token")), QStringLiteral("t-1"));
}

// The temporary files a write goes through must be owner-only from creation, not tightened
// later. Under umask 0 a file created with a wider mode keeps it until changed, and any
// change of mode shows up as IN_ATTRIB; so no IN_ATTRIB plus mode 600 at the end means 600
// from the first byte.
TEST_F(VaultTest, TemporaryFilesAreNeverChangedAfterCreation)
{
    auto &vault = AppSecrets::forNamespace(QStringLiteral("watched"));
    const QString folder = QFileInfo(vault.vaultFile()).absolutePath();
    // inotify can only watch a folder that exists, so it is made before the first write would make
    // it.
    ASSERT_TRUE(QDir().mkpath(folder));

    // Non-blocking, because the loop below reads until nothing is left; a blocking read would then
    // hang the test.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO),
              0);

    // The first write has to create the key as well as the vault file. The later write and the
    // removal each replace the vault file as a whole.
    QCoro::waitFor(vault.write(QStringLiteral("a"), QStringLiteral("1")));
    QCoro::waitFor(vault.write(QStringLiteral("b"), QStringLiteral("2")));
    QCoro::waitFor(vault.remove(QStringLiteral("a")));

    QStringList created;
    QStringList changed;
    QStringList movedIn;
    // The kernel fills the buffer with inotify_event records, so it needs their alignment for the
    // cast below.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        // An empty queue shows up as a negative result on the non-blocking descriptor and ends the
        // loop.
        if (length <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            // An event about the watched folder itself carries no name, and then len is zero.
            const QString name = event->len ? QString::fromLocal8Bit(event->name) : QString();
            if (event->mask & IN_CREATE) {
                created << name;
            }
            if (event->mask & IN_ATTRIB) {
                changed << name;
            }
            if (event->mask & IN_MOVED_TO) {
                movedIn << name;
            }
            // Records vary in size: a 16-byte header is followed by the name, padded with zero
            // bytes. For "vault.key" the padded name takes 16 bytes, so the next record starts 32
            // bytes further on.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);

    // The key file once, the vault file three times; each through its own temporary file.
    EXPECT_EQ(created.size(), 4) << created.join(QLatin1Char(' ')).toStdString();
    for (const QString &name : created) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("vault.key.tmp-"))
                    || name.startsWith(QStringLiteral("secrets.json.tmp-")))
            << name.toStdString();
    }
    // The order matters too: the key is in place before the first vault file sealed under it, so a
    // run that stops between the two leaves no vault without its key.
    EXPECT_EQ(movedIn,
              (QStringList{QStringLiteral("vault.key"), QStringLiteral("secrets.json"), QStringLiteral("secrets.json"),
                           QStringLiteral("secrets.json")}));
    EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char(' ')).toStdString();
    const std::map<QString, unsigned> expected{{QStringLiteral("secrets.json"), 0600u},
                                               {QStringLiteral("vault.key"), 0600u}};
    EXPECT_EQ(modesIn(folder), expected);
}

TEST_F(VaultTest, PlainFormsAreReadAsTextAndRewrittenSealed)
{
    // The content is the file as planted; the entries are what it must read as, with each value
    // turned into text.
    struct Case {
        const char *content;
        Json entries;
    };
    // Strings keep their text and other values become their compact JSON, so 2.5 reads as "2.5"
    // and the list as [1,"y"]. The last two cases resemble a sealed file but have one member of
    // the wrong type, so they count as plain entries.
    const Case cases[] = {
        {R"({"zuvo_lms_token":1})", Json{{"zuvo_lms_token", "1"}}},
        {R"({"b":"x","a":true,"n":null,"f":2.5,"l":[1,"y"],"o":{"k":1}})",
         Json{{"b", "x"}, {"a", "true"}, {"n", "null"}, {"f", "2.5"}, {"l", R"([1,"y"])"}, {"o", R"({"k":1})"}}},
        {R"({})", Json::object()},
        // Not a sealed form: `v` must be the number, `n` and `c` texts.
        {R"({"v":"3","n":"00","c":"00"})", Json{{"v", "3"}, {"n", "00"}, {"c", "00"}}},
        {R"({"v":3,"n":5,"c":"00"})", Json{{"v", "3"}, {"n", "5"}, {"c", "00"}}},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        // Each case gets a namespace of its own, plain-0, plain-1 and so on, so no key or file
        // from an earlier case plays a part.
        auto &vault = AppSecrets::forNamespace(QStringLiteral("plain-%1").arg(index++));
        writeBytes(vault.vaultFile(), c.content);

        // For the empty object this is the only read, so asking for an absent name is enough to
        // get the file rewritten.
        EXPECT_EQ(readKey(vault, QStringLiteral("absent")), std::nullopt);
        for (const auto &[name, value] : c.entries.items()) {
            EXPECT_EQ(readKey(vault, QString::fromStdString(name)), QString::fromStdString(value.get<std::string>()));
        }
        const Json file = parse(readBytes(vault.vaultFile()));
        ASSERT_TRUE(isCurrentForm(file)) << file.dump();
        // Comparing the dumps shows that the rewrite also kept the entries in their old order.
        EXPECT_EQ(openSealed(file, keyOf(vault)).dump(), c.entries.dump());
        EXPECT_EQ(modeOf(vault.vaultFile()), 0600u);
    }
}

// Plants damaged versions of a vault that was good under the current key. Each must read as empty
// without being rewritten, because a rewrite would replace the damaged content for good.
TEST_F(VaultTest, UnreadableFilesReadEmptyAndStayUntouched)
{
    auto &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    QCoro::waitFor(vault.write(QStringLiteral("token"), QStringLiteral("secret-token")));
    const Json good = parse(readBytes(vault.vaultFile()));

    struct Case {
        const char *name;
        std::function<QByteArray()> content;
    };
    // Copies the good file and replaces one member, so a case fails for that member alone.
    const auto withMember = [&](const char *member, const std::string &value) {
        Json changed = good;
        changed[member] = value;
        return QByteArray::fromStdString(changed.dump());
    };
    const std::string cipher = good.at("c").get<std::string>();
    const Case cases[] = {
        {"tag altered",
         [&] {
             std::string c = cipher;
             // Switches between two valid digits, so the text is sure to change and is still
             // proper hexadecimal; only the authentication can refuse it.
             c.back() = c.back() == '0' ? '1' : '0';
             return withMember("c", c);
         }},
        {"ciphertext altered",
         [&] {
             std::string c = cipher;
             c[0] = c[0] == '0' ? '1' : '0';
             return withMember("c", c);
         }},
        {"tag only (16 bytes)", [&] { return withMember("c", cipher.substr(cipher.size() - 32)); }},
        {"odd hexadecimal", [&] { return withMember("c", cipher.substr(1)); }},
        {"not hexadecimal", [&] { return withMember("c", "zz" + cipher.substr(2)); }},
        {"short nonce", [&] { return withMember("n", "00112233"); }},
        {"truncated file", [&] { return QByteArray::fromStdString(good.dump()).chopped(5); }},
        {"not an object", [] { return QByteArray("[\"token\"]"); }},
        {"empty file", [] { return QByteArray(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray content = c.content();
        writeBytes(vault.vaultFile(), content);
        EXPECT_EQ(readKey(vault, QStringLiteral("token")), std::nullopt);
        // Byte for byte the same, so the failed read wrote nothing back.
        EXPECT_EQ(readBytes(vault.vaultFile()), content);
    }

    // The next write starts over with only what it stores.
    QCoro::waitFor(vault.write(QStringLiteral("other"), QStringLiteral("x")));
    EXPECT_EQ(readKey(vault, QStringLiteral("token")), std::nullopt);
    EXPECT_EQ(readKey(vault, QStringLiteral("other")), QStringLiteral("x"));
}

// Plants a version 2 file sealed under the key derived from the label, the namespace and the
// machine text. Reading it must derive the same key, open the file and seal the entries again
// under the random key from the key file.
TEST_F(VaultTest, VersionTwoFileOpensWithLegacyKeyAndIsRewritten)
{
    auto &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    // Without a platform identifier the install id is the machine-specific part of the key.
    const QByteArray installId = crypto::toHex(crypto::randomBytes(32));
    // The newline is in the file but not in the text hashed below, so the id has to be trimmed
    // before it goes into the key.
    writeBytes(vault.installIdFile(), installId + "\n");
    // The hashed text is the label's 19 bytes, then |user| and the 64 digits of the id. SHA-256
    // gives 32 bytes, the length of an AES-256 key.
    const QByteArray legacyKey = crypto::sha256(QByteArray(AppSecrets::kLegacyLabel.data(), 19) + "|user|" + installId);
    const Json entries{{"zuvo_lms_token", "old-token"}, {"zuvo_lms_refresh", "old-refresh"}};
    writeBytes(vault.vaultFile(), QByteArray::fromStdString(sealed(2, legacyKey, entries).dump()));

    EXPECT_EQ(readKey(vault, QStringLiteral("zuvo_lms_token")), QStringLiteral("old-token"));
    const Json file = parse(readBytes(vault.vaultFile()));
    ASSERT_TRUE(isCurrentForm(file)) << file.dump();
    EXPECT_EQ(openSealed(file, keyOf(vault)), entries);
    // Sealing again under the derived key would also give a readable file, so the test makes sure
    // that the key really changed.
    EXPECT_NE(keyOf(vault), legacyKey);
    EXPECT_EQ(readBytes(vault.installIdFile()), installId + "\n");

    // The rewritten vault keeps working through the current form.
    QCoro::waitFor(vault.write(QStringLiteral("zuvo_lms_token"), QStringLiteral("new-token")));
    EXPECT_EQ(readKey(vault, QStringLiteral("zuvo_lms_token")), QStringLiteral("new-token"));
    EXPECT_EQ(readKey(vault, QStringLiteral("zuvo_lms_refresh")), QStringLiteral("old-refresh"));
}

// Both the machine text and the namespace go into the version 2 key. The test changes one at a
// time and expects the file not to open.
TEST_F(VaultTest, VersionTwoFileOfAnotherNamespaceOrMachineReadsEmpty)
{
    auto &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    const QByteArray otherMachine = crypto::toHex(crypto::randomBytes(32));
    const QByteArray keyOfOther
        = crypto::sha256(QByteArray(AppSecrets::kLegacyLabel.data(), 19) + "|user|" + otherMachine);
    const QByteArray content = QByteArray::fromStdString(sealed(2, keyOfOther, Json{{"zuvo_lms_token", "t"}}).dump());
    writeBytes(vault.vaultFile(), content);

    // No install id yet: one is created, owner-only, and it does not open the file.
    EXPECT_EQ(readKey(vault, QStringLiteral("zuvo_lms_token")), std::nullopt);
    // A file that does not open is left as it was, so it can still be opened where its key can be
    // derived.
    EXPECT_EQ(readBytes(vault.vaultFile()), content);
    const QByteArray installId = readBytes(vault.installIdFile());
    EXPECT_EQ(installId.size(), 64);
    EXPECT_EQ(modeOf(vault.installIdFile()), 0600u);

    // The same machine text under another namespace's label does not open it either.
    auto &shared = AppSecrets::instance();
    // With the same id in both folders, only the namespace part of the key differs: |user| in the
    // planted file and |shared| in what this vault derives.
    writeBytes(shared.installIdFile(), installId);
    const QByteArray keyOfUser = crypto::sha256(QByteArray(AppSecrets::kLegacyLabel.data(), 19) + "|user|" + installId);
    writeBytes(shared.vaultFile(), QByteArray::fromStdString(sealed(2, keyOfUser, Json{{"k", "v"}}).dump()));
    EXPECT_EQ(readKey(shared, QStringLiteral("k")), std::nullopt);
    EXPECT_EQ(readKey(vault, QStringLiteral("zuvo_lms_token")), std::nullopt);
}

// Starts six operations before waiting for the first. Each changes the whole file, so two that
// overlapped could lose each other's entries.
TEST_F(VaultTest, QueuedWritesLandInCallOrder)
{
    auto &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    std::vector<QCoro::Task<void>> pending;
    pending.push_back(vault.write(QStringLiteral("first"), QStringLiteral("1")));
    pending.push_back(vault.write(QStringLiteral("second"), QStringLiteral("2")));
    pending.push_back(vault.write(QStringLiteral("first"), QStringLiteral("1b")));
    pending.push_back(vault.write(QStringLiteral("third"), QStringLiteral("3")));
    pending.push_back(vault.remove(QStringLiteral("second")));
    pending.push_back(vault.write(QStringLiteral("second"), QStringLiteral("2b")));
    for (auto &task : pending) {
        QCoro::waitFor(task);
    }
    const Json stored = openSealed(parse(readBytes(vault.vaultFile())), keyOf(vault));
    // Overwriting "first" keeps its place, while "second" was removed and added again and so moves
    // to the end. Run in any other order, the calls could leave a different text.
    EXPECT_EQ(stored.dump(), (Json{{"first", "1b"}, {"third", "3"}, {"second", "2b"}}).dump());
}

TEST_F(VaultTest, NamespacesAreTrimmedAndBlankMeansShared)
{
    // Compares addresses: names that are equal after trimming must give the same object, since two
    // objects on one file would each have their own queue and cached key.
    EXPECT_EQ(&AppSecrets::forNamespace(QStringLiteral("  \t ")), &AppSecrets::forNamespace(QStringLiteral("shared")));
    EXPECT_EQ(&AppSecrets::forNamespace(QString()), &AppSecrets::instance());
    EXPECT_EQ(AppSecrets::instance().ns(), QStringLiteral("shared"));
    auto &user = AppSecrets::forNamespace(QStringLiteral(" user "));
    EXPECT_EQ(&user, &AppSecrets::forNamespace(QStringLiteral("user")));
    EXPECT_EQ(user.ns(), QStringLiteral("user"));

    QCoro::waitFor(user.write(QStringLiteral("k"), QStringLiteral("user-value")));
    EXPECT_EQ(readKey(AppSecrets::instance(), QStringLiteral("k")), std::nullopt);
    QCoro::waitFor(AppSecrets::instance().write(QStringLiteral("k"), QStringLiteral("shared-value")));
    EXPECT_EQ(readKey(user, QStringLiteral("k")), QStringLiteral("user-value"));
    // Each namespace has its own random key, so the vault file of one cannot be opened with the
    // key of the other.
    EXPECT_NE(keyOf(user), keyOf(AppSecrets::instance()));
}

TEST_F(VaultTest, LegacyFileIsCopiedOwnerOnlyWhenTheVaultFileIsMissing)
{
    const QString legacy = AppSecrets::legacyVaultFile();
    EXPECT_EQ(legacy, AppPaths::applicationSupport() + QStringLiteral("/secrets.json"));
    writeBytes(legacy, R"({"zuvo_lms_token":"from-legacy"})");
    // Mode 0644, so a copy that took over the source's mode would be readable by others and fail
    // the checks below.
    ASSERT_TRUE(QFile::setPermissions(
        legacy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    auto &user = AppSecrets::forNamespace(QStringLiteral("user"));
    EXPECT_EQ(readKey(user, QStringLiteral("zuvo_lms_token")), QStringLiteral("from-legacy"));
    EXPECT_TRUE(isCurrentForm(parse(readBytes(user.vaultFile()))));
    EXPECT_EQ(modeOf(user.vaultFile()), 0600u);
    // The legacy file is copied, not moved, and stays as it was. A second namespace without a file
    // can therefore still start from it, as the last part of this test does.
    EXPECT_EQ(readBytes(legacy), R"({"zuvo_lms_token":"from-legacy"})");

    // Once the namespace has its own file the legacy one is no longer looked at.
    QCoro::waitFor(user.write(QStringLiteral("zuvo_lms_token"), QStringLiteral("mine")));
    EXPECT_EQ(readKey(user, QStringLiteral("zuvo_lms_token")), QStringLiteral("mine"));

    // A copy that is never rewritten (it reads empty) is owner-only too, whatever the
    // legacy file's own mode.
    auto &other = AppSecrets::forNamespace(QStringLiteral("other"));
    writeBytes(legacy, "[1,2,3]");
    EXPECT_EQ(readKey(other, QStringLiteral("zuvo_lms_token")), std::nullopt);
    // The copy is made before the content is understood, so even content that reads as empty
    // arrives unchanged.
    EXPECT_EQ(readBytes(other.vaultFile()), "[1,2,3]");
    EXPECT_EQ(modeOf(other.vaultFile()), 0600u);
    EXPECT_EQ(modeOf(legacy), 0644u);
}

TEST_F(VaultTest, LosingTheKeyFileStartsAFreshVault)
{
    auto &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    QCoro::waitFor(vault.write(QStringLiteral("a"), QStringLiteral("1")));
    const QByteArray oldKey = keyOf(vault);

    ASSERT_TRUE(QFile::remove(vault.keyFile()));
    // The object would otherwise go on using the key in memory and still open the vault, hiding
    // the loss of the file.
    vault.forgetCachedKey();
    EXPECT_EQ(readKey(vault, QStringLiteral("a")), std::nullopt);

    // The old entries cannot be opened any more, so this write makes a new key and starts with an
    // empty map.
    QCoro::waitFor(vault.write(QStringLiteral("b"), QStringLiteral("2")));
    EXPECT_NE(keyOf(vault), oldKey);
    // Makes the next reads use the key from disk, which shows that the new key was really stored
    // and fits the new vault.
    vault.forgetCachedKey();
    EXPECT_EQ(readKey(vault, QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(readKey(vault, QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(modeOf(vault.keyFile()), 0600u);
}

TEST_F(VaultTest, KeyFileOfWrongLengthIsReplaced)
{
    auto &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    // One digit short: 63 instead of 64.
    const QByteArray shortKey = crypto::toHex(crypto::randomBytes(32)).chopped(1);
    writeBytes(vault.keyFile(), shortKey);
    QCoro::waitFor(vault.write(QStringLiteral("a"), QStringLiteral("1")));
    const QByteArray keyText = readBytes(vault.keyFile());
    EXPECT_EQ(keyText.size(), 64);
    // The replacement must be a new key and not the short one padded with one more digit.
    EXPECT_FALSE(keyText.startsWith(shortKey));

    // Surrounding white space is allowed around a key of the right length.
    writeBytes(vault.keyFile(), "  " + keyText + "\n");
    // Without this the read would use the cached key and not touch the file with the white space.
    vault.forgetCachedKey();
    EXPECT_EQ(readKey(vault, QStringLiteral("a")), QStringLiteral("1"));
}

TEST_F(VaultTest, FailedWriteReachesItsCallerAndLaterWritesStillRun)
{
    auto &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    QCoro::waitFor(vault.write(QStringLiteral("a"), QStringLiteral("1")));
    // A folder where the vault file should be: the rename over it fails.
    ASSERT_TRUE(QFile::remove(vault.vaultFile()));
    // Renaming a file over a folder is refused, so this write gets as far as its temporary file
    // and then fails. The key already exists, so the failure cannot come from there.
    ASSERT_TRUE(QDir().mkpath(vault.vaultFile()));

    // The test counts on this call reaching its failed rename before it returns, because the next
    // line already removes the obstacle.
    auto failing = vault.write(QStringLiteral("b"), QStringLiteral("2"));
    ASSERT_TRUE(QDir(vault.vaultFile()).removeRecursively());
    auto next = vault.write(QStringLiteral("c"), QStringLiteral("3"));
    // The failure is kept in the task and appears only when the task is waited for; it neither
    // stops the queue nor shows up in the next write.
    const auto failure = failureOf(failing);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(describeException(failure).contains(QStringLiteral("cannot replace")))
        << describeException(failure).toStdString();
    QCoro::waitFor(next);
    EXPECT_EQ(readKey(vault, QStringLiteral("c")), QStringLiteral("3"));
    EXPECT_EQ(readKey(vault, QStringLiteral("b")), std::nullopt);

    // No temporary file is left behind by the failed writes.
    const std::map<QString, unsigned> expected{{QStringLiteral("secrets.json"), 0600u},
                                               {QStringLiteral("vault.key"), 0600u}};
    EXPECT_EQ(modesIn(QFileInfo(vault.vaultFile()).absolutePath()), expected);
}

// When the rewrite of an older form fails, the entries that were read are still answered and
// the older file stays as it was, to be rewritten later.
TEST_F(VaultTest, FailedRewriteOfAnOlderFormKeepsItsEntries)
{
    auto &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    const QByteArray plain = R"({"zuvo_lms_refresh":"r"})";
    writeBytes(vault.vaultFile(), plain);
    // A folder where the key file should be: no key can be created.
    ASSERT_TRUE(QDir().mkpath(vault.keyFile()));

    EXPECT_EQ(readKey(vault, QStringLiteral("zuvo_lms_refresh")), QStringLiteral("r"));
    auto write = vault.write(QStringLiteral("zuvo_lms_token"), QStringLiteral("t"));
    // The write needs a key to seal with and cannot get one, so it must fail. Storing the entries
    // unsealed, or dropping the older one, would be worse than an error.
    EXPECT_TRUE(failureOf(write));
    EXPECT_EQ(readBytes(vault.vaultFile()), plain);

    // With the folder gone a key can be made, and the same write now succeeds. It also seals the
    // older entry, which stays in front of the new one.
    ASSERT_TRUE(QDir(vault.keyFile()).removeRecursively());
    QCoro::waitFor(vault.write(QStringLiteral("zuvo_lms_token"), QStringLiteral("t")));
    EXPECT_EQ(storedEntries(vault).dump(), (Json{{"zuvo_lms_refresh", "r"}, {"zuvo_lms_token", "t"}}).dump());
}

// A process killed in the middle of a write leaves the old or the new vault, never an empty
// or torn one. The helper writes in a loop; each round kills it after a few more writes.
TEST_F(VaultTest, VaultSurvivesAWriterKilledMidWrite)
{
    auto &vault = AppSecrets::forNamespace(QStringLiteral("killed"));
    // A large entry makes each write long, so kills land inside writes.
    const QString payload = QString(QStringLiteral("0123456789abcdef")).repeated(16 * 1024);
    QCoro::waitFor(vault.write(QStringLiteral("anchor"), QStringLiteral("kept")));
    // The text has 16 x 16384 = 262144 characters. Sealed and written as hexadecimal it takes at
    // least twice that, over half a million digits in each version of the file.
    QCoro::waitFor(vault.write(QStringLiteral("payload"), payload));
    QCoro::waitFor(vault.write(QStringLiteral("counter"), QStringLiteral("0")));

    qint64 stored = 0;
    // Zero kills the helper right after its start, without waiting for any confirmed write; the
    // other rounds let it get further.
    for (const int writesBeforeKill : {0, 1, 2, 3, 5, 8, 13}) {
        SCOPED_TRACE(writesBeforeKill);
        QProcess writer;
        writer.setProgram(QStringLiteral(LMS_VAULT_WRITE_LOOP));
        // The helper counts on from the number after the last stored one, so the counter only
        // grows from round to round.
        writer.setArguments({vault.ns(), QString::number(stored + 1)});
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start();
        ASSERT_TRUE(writer.waitForStarted());
        qint64 confirmed = stored;
        // The helper reports counter values as lines. With stored at 4 and three writes wanted,
        // lines are read until one says 7 or more.
        while (confirmed < stored + writesBeforeKill) {
            // Lines already in the buffer are used up first, because waitForReadyRead waits for
            // new data and would overlook them.
            if (!writer.canReadLine()) {
                ASSERT_TRUE(writer.waitForReadyRead(120000)) << "the writer stopped";
                continue;
            }
            confirmed = writer.readLine().trimmed().toLongLong();
        }
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished());
        // QProcess reports death by a signal as a crash exit, so this rules out a helper that had
        // already ended by itself.
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);

        const auto counter = readKey(vault, QStringLiteral("counter"));
        ASSERT_TRUE(counter.has_value());
        // Not an exact match: the helper may have finished more writes before the kill, including
        // one whose line was not read. A lower number would mean that a confirmed write was lost.
        EXPECT_GE(counter->toLongLong(), confirmed);
        EXPECT_EQ(readKey(vault, QStringLiteral("anchor")), QStringLiteral("kept"));
        EXPECT_EQ(readKey(vault, QStringLiteral("payload")), payload);
        // Takes the number from the file and not the last one confirmed, so the next round starts
        // from what is really stored.
        stored = counter->toLongLong();
    }

    // Whatever was left behind (the vault, its key, temporary files of interrupted writes)
    // is owner-only.
    int interrupted = 0;
    for (const auto &[name, mode] : modesIn(QFileInfo(vault.vaultFile()).absolutePath())) {
        EXPECT_EQ(mode, 0600u) << name.toStdString();
        interrupted += name.contains(QStringLiteral(".tmp-")) ? 1 : 0;
    }
    // Only recorded and not checked, since it depends on timing whether a kill lands between
    // creating a temporary file and renaming it.
    RecordProperty("writes_interrupted_by_kill", interrupted);
}

// A run killed between creating a temporary file and renaming it leaves the file behind, with a
// sealed copy of the secrets; the next run's first write removes such files, so that they
// neither pile up nor outlive a sign-out.
TEST_F(VaultTest, NextRunRemovesTemporaryFilesOfWritesCutShort)
{
    auto &vault = AppSecrets::forNamespace(QStringLiteral("leftovers"));
    QCoro::waitFor(vault.write(QStringLiteral("counter"), QStringLiteral("0")));
    const QDir folder = QFileInfo(vault.vaultFile()).absoluteDir();
    // The names follow the pattern of real temporary files, the target's name with .tmp- and a
    // suffix, one for each kind of file.
    const QStringList planted{QStringLiteral("secrets.json.tmp-0a1b2c3d4e5f"),
                              QStringLiteral("vault.key.tmp-00ff00ff00ff")};
    for (const QString &name : planted) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("sealed copy");
    }
    // The cleanup must go by the name pattern and leave other files in the folder alone.
    QFile unrelated(folder.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();

    // A separate process is needed: this one has already made its first write, before the files
    // were planted.
    QProcess writer;
    writer.setProgram(QStringLiteral(LMS_VAULT_WRITE_LOOP));
    writer.setArguments({vault.ns(), QStringLiteral("1")});
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start();
    ASSERT_TRUE(writer.waitForStarted());
    // The first line confirms the first write, and the cleanup belongs to that write, so the
    // helper may be killed from here on.
    while (!writer.canReadLine()) {
        ASSERT_TRUE(writer.waitForReadyRead(120000)) << "the writer stopped";
    }
    writer.kill();
    writer.waitForFinished();

    // Only the planted names are checked, because the kill may leave a new temporary file of the
    // helper's own.
    for (const QString &name : planted) {
        EXPECT_FALSE(folder.exists(name)) << name.toStdString();
    }
    EXPECT_TRUE(folder.exists(QStringLiteral("notes.txt")));
    EXPECT_TRUE(readKey(vault, QStringLiteral("counter")).has_value());
}

namespace {

// A stand-in for the macOS registry tool on PATH: answers the platform UUID for exactly the
// expected arguments. The first call answers late, so the read that starts it finishes after
// writes queued behind it.
class MachineIdVaultTest : public VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        ASSERT_TRUE(tools.isValid());
        savedPath = qgetenv("PATH");
        // Put in front of the old PATH, so the script is found before any real tool, while the
        // shell commands it uses can still be found.
        qputenv("PATH", QFile::encodeName(tools.path()) + ':' + savedPath);
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        VaultTest::TearDown();
    }

    // Writes the shell script under the tool's name. Without the execute permission it could not
    // be started and the vault would go on as if there were no such tool.
    void installIoreg(const QByteArray &body)
    {
        const QString path = tools.filePath(QStringLiteral("ioreg"));
        writeBytes(path, "#!/bin/sh\n" + body);
        ASSERT_TRUE(
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    // The version 2 key as the tests expect it. The material is the machine's part, either the
    // platform UUID or the install id, and must match what the vault uses to the byte.
    static QByteArray legacyKey(const QByteArray &ns, const QByteArray &material)
    {
        return crypto::sha256(QByteArray(AppSecrets::kLegacyLabel.data(), 19) + '|' + ns + '|' + material);
    }

    QTemporaryDir tools;
    QByteArray savedPath;
};

// Makes the script's body: it exits with 1 unless the three arguments match, runs the given
// commands, then prints the answer. The serial number and the other UUID are there to be ignored,
// so a reader that takes the first quoted value or any UUID gets a wrong key.
QByteArray answeringIoreg(const QByteArray &beforeAnswer = {})
{
    return R"([ "$#" = 3 ] && [ "$1" = "-rd1" ] && [ "$2" = "-c" ] && [ "$3" = "IOPlatformExpertDevice" ] || exit 1
)" + beforeAnswer
        + R"(
echo '+-o Mac  <class IOPlatformExpertDevice, id 0x100000, registered>'
echo '    "IOPlatformSerialNumber" = "C02XX"'
echo '    "IOPlatformUUID" = "4C4C4544-0042-3510-8052-B4C04F4A4E32"'
echo '    "OtherUUID" = "ignored"'
)";
}

} // namespace

TEST_F(MachineIdVaultTest, VersionTwoKeyUsesThePlatformUuid)
{
    installIoreg(answeringIoreg());
    auto &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    // The UUID is hashed as printed, with its capitals and hyphens but without the quotation marks
    // around it.
    const QByteArray key = legacyKey("user", "4C4C4544-0042-3510-8052-B4C04F4A4E32");
    writeBytes(vault.vaultFile(), QByteArray::fromStdString(sealed(2, key, Json{{"zuvo_lms_token", "mac"}}).dump()));

    EXPECT_EQ(readKey(vault, QStringLiteral("zuvo_lms_token")), QStringLiteral("mac"));
    EXPECT_TRUE(isCurrentForm(parse(readBytes(vault.vaultFile()))));
    // With a platform identifier no install id is needed.
    EXPECT_FALSE(QFileInfo::exists(vault.installIdFile()));
}

// A read that rewrites an older form waits for the machine identifier; writes queued meanwhile
// must not be overwritten by the map that read decoded before them.
TEST_F(MachineIdVaultTest, MigratingReadNeverUndoesWritesThatLandedWhileItWaited)
{
    // The first call (the read's) holds its answer until the test releases it.
    installIoreg(answeringIoreg(R"(if mkdir "$(dirname "$0")/first-call" 2>/dev/null; then
    while [ ! -e "$(dirname "$0")/release" ]; do sleep 0.02; done
fi)"));
    auto &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    const QByteArray key = legacyKey("user", "4C4C4544-0042-3510-8052-B4C04F4A4E32");
    writeBytes(vault.vaultFile(), QByteArray::fromStdString(sealed(2, key, Json{{"old", "o"}}).dump()));

    auto read = vault.read(QStringLiteral("old"));
    // The folder first-call shows that the script is running and the read is held. mkdir succeeds
    // only once, so later calls of the script skip the wait and answer at once.
    for (int polls = 0; !QFileInfo::exists(tools.filePath(QStringLiteral("first-call"))); ++polls) {
        ASSERT_LT(polls, 6000) << "the read never asked for the machine identifier";
        // Waiting through the event loop lets the read go on and start the tool; a plain sleep
        // would hold it up. 6000 polls of 10 ms allow about a minute.
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(10)));
    }
    auto first = vault.write(QStringLiteral("first"), QStringLiteral("1"));
    auto second = vault.write(QStringLiteral("second"), QStringLiteral("2"));
    // Both writes must end while the read is still held. They have to open the old file on their
    // own, through a later call of the script, and leave it in the current form.
    QCoro::waitFor(first);
    QCoro::waitFor(second);
    // The read now gets its identifier, with the map it decoded older than what the file holds.
    writeBytes(tools.filePath(QStringLiteral("release")), {});
    EXPECT_EQ(QCoro::waitFor(read), QStringLiteral("o"));

    // Writing back the read's own map would leave only "old" here; all three entries show that it
    // did not replace the newer file.
    EXPECT_EQ(storedEntries(vault).dump(), (Json{{"old", "o"}, {"first", "1"}, {"second", "2"}}).dump());
}

TEST_F(MachineIdVaultTest, IoregThatNeverAnswersFallsBackToTheInstallId)
{
    // exec replaces the shell with sleep, so stopping the started process stops the sleep itself
    // and leaves no child behind.
    installIoreg("exec sleep 60\n");
    auto &vault = AppSecrets::forNamespace(QStringLiteral("user"));
    const QByteArray installId = crypto::toHex(crypto::randomBytes(32));
    writeBytes(vault.installIdFile(), installId);
    // Sealed under a key made from the install id, so the entry can be read only if the vault
    // gives up on the tool and uses that id instead.
    writeBytes(vault.vaultFile(),
               QByteArray::fromStdString(sealed(2, legacyKey("user", installId), Json{{"k", "v"}}).dump()));

    EXPECT_EQ(readKey(vault, QStringLiteral("k")), QStringLiteral("v"));
}
