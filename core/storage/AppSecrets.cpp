/*
 * Stores named texts per namespace in a JSON file sealed with AES-256-GCM. A change passes through
 * the write queue, reads the whole map, applies the change and replaces the file; reads do not
 * queue. The key is loaded on demand through a queue of its own and cached in memory, coming from
 * the key file or the keychain. Older vault forms, plain or sealed with a machine-derived key, are
 * still read and then rewritten in the present form.
 */
#include "storage/AppSecrets.h"

#include "crypto/Crypto.h"
#include "errors/Errors.h"
#include "lms/BuildConfig.h"
#include "paths/AppPaths.h"
#include "storage/AtomicWrite.h"
#include "storage/VaultKeychain.h"

#include <QCoroProcess>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace lms {

Q_LOGGING_CATEGORY(lcVault, "lms.vault")

namespace {

// Shared by the vaults of all namespaces and consulted when a key is loaded; a key already cached
// stays in use.
bool g_keychainEnabled = true;

// Stands for every way in which the machine's identifier cannot be had; _stableMachineMaterial
// then falls back to the install id.
const QString kUnknownMachine = QStringLiteral("unknown-machine");

QString bundleId()
{
    return QString::fromUtf8(build::bundleId.data(), qsizetype(build::bundleId.size()));
}

// Holds pointers, so references given out by forNamespace stay valid when the map grows.
QHash<QString, AppSecrets *> &instances()
{
    // Vaults live for the whole run; never destroyed, so no queued write outlives its vault.
    static auto *map = new QHash<QString, AppSecrets *>();
    return *map;
}

std::optional<QByteArray> readFile(const QString &path)
{
    // None means the file could not be opened; an empty file gives an empty array instead.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

void makeDirectory(const QString &path)
{
    if (!QDir().mkpath(path)) {
        throw StateError(QStringLiteral("cannot create folder %1").arg(path));
    }
}

// `v` equal to version with texts in `n` and `c`.
bool isSealed(const Json &object, int version)
{
    const auto v = object.find("v");
    const auto n = object.find("n");
    const auto c = object.find("c");
    // Each end check precedes the dereference. The type checks let hexBytes take n and c as
    // strings without a type error.
    return v != object.end() && v->is_number() && *v == version && n != object.end() && n->is_string()
        && c != object.end() && c->is_string();
}

// The members of a JSON object as a map of texts, in their order.
Json textEntries(const Json &object)
{
    Json map = Json::object();
    for (const auto &[name, value] : object.items()) {
        // Every value becomes a string here, which read() relies on when it takes the entry as
        // one.
        map[name] = jsonText(value).toStdString();
    }
    return map;
}

QByteArray hexBytes(const Json &text)
{
    const auto bytes = crypto::fromHex(QByteArray::fromStdString(text.get<std::string>()));
    if (!bytes) {
        throw FormatError(QStringLiteral("vault: not hexadecimal"));
    }
    return *bytes;
}

} // namespace

AppSecrets::AppSecrets(QString ns) : m_namespace(std::move(ns)) { }

// One object per namespace matters because the queues and the cached key belong to the object. The
// name is trimmed first, so an empty name and " shared " both lead to the shared vault.
AppSecrets &AppSecrets::forNamespace(const QString &ns)
{
    QString normalised = ns.trimmed();
    if (normalised.isEmpty()) {
        normalised = QStringLiteral("shared");
    }
    auto &map = instances();
    auto found = map.constFind(normalised);
    if (found != map.constEnd()) {
        return **found;
    }
    auto *vault = new AppSecrets(normalised);
    map.insert(normalised, vault);
    return *vault;
}

AppSecrets &AppSecrets::instance()
{
    return forNamespace(QStringLiteral("shared"));
}

QString AppSecrets::stableRoot()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty()) {
        return home + QStringLiteral("/Library/Application Support/") + bundleId();
    }
    return AppPaths::applicationSupport() + QLatin1Char('/') + bundleId();
}

// Lies directly in the application support folder, with neither bundle nor namespace in its path.
QString AppSecrets::legacyVaultFile()
{
    return AppPaths::applicationSupport() + QStringLiteral("/secrets.json");
}

// The vault, its key and the install id of a namespace share one folder: for shared, the vault is
// shared/secrets.json below stableRoot().
QString AppSecrets::_file(const QString &name) const
{
    return stableRoot() + QLatin1Char('/') + m_namespace + QLatin1Char('/') + name;
}

QString AppSecrets::vaultFile() const
{
    return _file(QStringLiteral("secrets.json"));
}
QString AppSecrets::keyFile() const
{
    return _file(QStringLiteral("vault.key"));
}
QString AppSecrets::installIdFile() const
{
    return _file(QStringLiteral("install.id"));
}

QCoro::Task<std::optional<QString>> AppSecrets::read(QString key)
{
    const Json map = co_await _readAll();
    const auto found = map.find(key.toStdString());
    if (found == map.end()) {
        co_return std::nullopt;
    }
    co_return QString::fromStdString(found->get<std::string>());
}

QCoro::Task<void> AppSecrets::write(QString key, QString value)
{
    return update({{std::move(key), std::move(value)}});
}

// A change without a value stands for removal; removing a key that is not there is no error.
QCoro::Task<void> AppSecrets::remove(QString key)
{
    return update({{std::move(key), std::nullopt}});
}

QCoro::Task<void> AppSecrets::update(Changes changes)
{
    // The job owns the changes until its turn comes, and _update takes its own copy, so nothing
    // depends on the caller's variables.
    return _enqueue([this, changes = std::move(changes)]() { return _update(changes); });
}

void AppSecrets::forgetCachedKey()
{
    // The next access loads the key again. An operation caught between loading and using it gets a
    // StateError from _cachedKey().
    m_cachedKey.reset();
}

void AppSecrets::setKeychainEnabled(bool enabled)
{
    g_keychainEnabled = enabled;
}

QCoro::Task<void> AppSecrets::_enqueue(std::function<QCoro::Task<void>()> job)
{
    return m_queue.enqueue<void>(std::move(job));
}

QCoro::Task<void> AppSecrets::_update(Changes changes)
{
    // Reading inside the queued job lets each update build on the result of the one before it.
    Json map = co_await _readAll();
    for (const auto &[key, value] : changes) {
        if (value) {
            map[key.toStdString()] = value->toStdString();
        } else {
            map.erase(key.toStdString());
        }
    }
    // Needed although _readAll also loads the key: with no vault file it returns before doing so,
    // and it only logs a failure. Here a failure ends the update before anything is written.
    co_await _ensureKey();
    _writeAll(map, _cachedKey());
}

QCoro::Task<Json> AppSecrets::_readAll()
{
    // Must come before the existence check, since it may create the very file that is looked for.
    _migrateLegacyIfNeeded();
    const QString path = vaultFile();
    if (!QFileInfo::exists(path)) {
        co_return Json::object();
    }
    // The key is loaded before the file is read: a sealed vault whose key cannot be had reads
    // as empty, older forms still read and stay as they are.
    try {
        co_await _ensureKey();
    } catch (...) {
        qCWarning(lcVault) << "the vault key cannot be had";
    }
    for (;;) {
        // Waiting for the key gave others time to run, so the file is looked for again.
        if (!QFileInfo::exists(path)) {
            co_return Json::object();
        }
        Json map;
        QByteArray bytes;
        try {
            const auto read = readFile(path);
            if (!read) {
                co_return Json::object();
            }
            bytes = *read;
            const Json object = Json::parse(bytes.constBegin(), bytes.constEnd());
            if (!object.is_object()) {
                co_return Json::object();
            }
            if (isSealed(object, 3)) {
                // The present form needs no rewriting. If the key could not be loaded,
                // _cachedKey() throws and the handler below returns an empty map.
                co_return _decryptMap(object, _cachedKey());
            }
            if (isSealed(object, 2)) {
                const QByteArray legacyKey = co_await _legacyVaultKey();
                map = _decryptMap(object, legacyKey);
            } else {
                // Neither sealed form matches, so the object itself is taken as the map, as in
                // {"name":"text"}.
                map = textEntries(object);
            }
        } catch (...) {
            co_return Json::object();
        }
        // Building the legacy key waits; if a write replaced the file meanwhile, start over
        // rather than overwrite it with what was read before.
        if (readFile(path) != bytes) {
            continue;
        }
        try {
            // The first attempt may have failed, or the key may have been dropped during the wait
            // for the legacy key.
            co_await _ensureKey();
            _writeAll(map, _cachedKey());
        } catch (...) {
            // The entries were read; the older form stays and is rewritten on a later call.
            qWarning().noquote() << "lms vault: cannot rewrite" << path << describeException(std::current_exception());
        }
        co_return map;
    }
}

void AppSecrets::_writeAll(const Json &map, const QByteArray &key)
{
    const QString folder = QFileInfo(vaultFile()).absolutePath();
    makeDirectory(folder);
    if (!m_interruptedWritesRemoved) {
        // Set before the clean-up, which thus runs at most once per vault object, before its first
        // write.
        m_interruptedWritesRemoved = true;
        removeInterruptedWrites(folder);
    }
    const Json sealed = _encryptMap(map, key);
    writeFileAtomically(vaultFile(), QByteArray::fromStdString(sealed.dump()), FileAccess::OwnerOnly);
}

Json AppSecrets::_encryptMap(const Json &map, const QByteArray &key)
{
    // GCM must not see the same nonce twice under one key, so each write draws a new one and
    // stores it beside the data.
    const QByteArray nonce = crypto::randomBytes(crypto::kAesGcmNonceSize);
    const QByteArray sealed = crypto::aes256GcmSeal(key, nonce, QByteArray::fromStdString(map.dump()));
    return Json{{"v", 3}, {"n", crypto::toHex(nonce).toStdString()}, {"c", crypto::toHex(sealed).toStdString()}};
}

Json AppSecrets::_decryptMap(const Json &object, const QByteArray &key)
{
    const QByteArray nonce = hexBytes(object.at("n"));
    const QByteArray data = hexBytes(object.at("c"));
    // The data is ciphertext plus tag. Even an empty map seals the two bytes {}, so what
    // _encryptMap wrote is longer than the tag.
    if (data.size() <= crypto::kAesGcmTagSize) {
        return Json::object();
    }
    const auto plaintext = crypto::aes256GcmOpen(key, nonce, data);
    // A wrong key or altered bytes both end here; nothing is parsed before authentication
    // succeeds.
    if (!plaintext) {
        throw StateError(QStringLiteral("vault authentication failed"));
    }
    const Json decoded = Json::parse(plaintext->constBegin(), plaintext->constEnd());
    return decoded.is_object() ? textEntries(decoded) : Json::object();
}

QCoro::Task<void> AppSecrets::_ensureKey()
{
    if (!m_cachedKey) {
        // Several callers may find no key at the same moment. Each queues a load, and _loadKey
        // looks at the cache again, so later ones take the key that the first obtained.
        co_await m_keyQueue.enqueue<void>([this] { return _loadKey(); });
    }
}

QByteArray AppSecrets::_cachedKey() const
{
    if (!m_cachedKey) {
        throw StateError(QStringLiteral("vault key dropped while it was in use"));
    }
    // Returns a copy, so a later forgetCachedKey() does not affect an encryption that has its key.
    return *m_cachedKey;
}

QString AppSecrets::_keychainAccount() const
{
    // The vault's folder names its key, so vaults of different homes never share one.
    return QFileInfo(vaultFile()).absolutePath();
}

QCoro::Task<void> AppSecrets::_loadKey()
{
    // Every local of this coroutine has a name of its own: GCC 12 mixes up same-named locals of
    // different scopes in a coroutine frame.
    if (m_cachedKey) {
        co_return;
    }
    // A key file takes precedence over the keychain: as long as it exists, it holds the key in
    // force.
    if (const auto fileKey = _readFileBackedKeyIfPresent()) {
        if (!g_keychainEnabled) {
            m_cachedKey = fileKey;
            co_return;
        }
        // This caches the key before its first wait and leaves it cached even when the move fails.
        co_await _moveKeyFileIntoKeychain(*fileKey);
        co_return;
    }
    if (!g_keychainEnabled) {
        _fileBackedFallbackKey(crypto::randomBytes(crypto::kAesGcmKeySize));
        co_return;
    }
    const QString account = _keychainAccount();
    const VaultKeychain::Answer stored = co_await VaultKeychain::read(account);
    // The wait may have let another path fill the cache; that key must not be replaced by a second
    // one.
    if (m_cachedKey) {
        co_return;
    }
    if (stored.status == VaultKeychain::Status::found) {
        m_cachedKey = stored.key;
        co_return;
    }
    if (stored.status == VaultKeychain::Status::unavailable) {
        qCInfo(lcVault).noquote() << "no keychain for the vault key, it stays in the key file:" << stored.why;
        _fileBackedFallbackKey(crypto::randomBytes(crypto::kAesGcmKeySize));
        co_return;
    }
    // A first run: a new key, kept in the keychain once it reads back from there.
    const QByteArray fresh = crypto::randomBytes(crypto::kAesGcmKeySize);
    const std::optional<QString> refused = co_await VaultKeychain::write(account, fresh);
    if (refused) {
        qCInfo(lcVault).noquote() << "the keychain did not take the vault key, it goes to the key file:" << *refused;
        _fileBackedFallbackKey(fresh);
        co_return;
    }
    const VaultKeychain::Answer back = co_await VaultKeychain::read(account);
    // The key is trusted to the keychain only if the same bytes come back. Otherwise the same
    // fresh key goes to the file, so it survives the run.
    if (back.status != VaultKeychain::Status::found || back.key != fresh) {
        qCInfo(lcVault).noquote() << "the vault key did not read back from the keychain, it goes to the key file:"
                                  << (back.why.isEmpty() ? QStringLiteral("another key") : back.why);
        _fileBackedFallbackKey(fresh);
        co_return;
    }
    m_cachedKey = fresh;
}

QCoro::Task<void> AppSecrets::_moveKeyFileIntoKeychain(QByteArray fileKey)
{
    // The key file stays the key until the keychain holds the same key and gives it back.
    m_cachedKey = fileKey;
    const QString account = _keychainAccount();
    const std::optional<QString> refused = co_await VaultKeychain::write(account, fileKey);
    // The file is untouched at this point, so the next key load finds it and tries the move again.
    if (refused) {
        qCInfo(lcVault).noquote() << "no keychain for the vault key, it stays in the key file:" << *refused;
        co_return;
    }
    const VaultKeychain::Answer back = co_await VaultKeychain::read(account);
    if (back.status != VaultKeychain::Status::found || back.key != fileKey) {
        qCInfo(lcVault).noquote() << "the vault key did not read back from the keychain, the key file stays:"
                                  << (back.why.isEmpty() ? QStringLiteral("another key") : back.why);
        co_return;
    }
    // A key file that changed meanwhile (another copy wrote one) is not this key: keep it.
    if (_readFileBackedKeyIfPresent() == fileKey) {
        if (QFile::remove(keyFile())) {
            qCInfo(lcVault) << "the vault key moved from its file into the keychain";
        } else {
            qCWarning(lcVault) << "the vault key is in the keychain but its file could not be removed";
        }
    }
    co_return;
}

std::optional<QByteArray> AppSecrets::_readFileBackedKeyIfPresent() const
{
    const auto text = readFile(keyFile());
    if (!text) {
        return std::nullopt;
    }
    const QByteArray trimmed = text->trimmed();
    // Two hexadecimal characters per byte: a 32-byte key takes 64, and a trailing newline has been
    // trimmed. Any other length counts as no key.
    if (trimmed.size() != 2 * crypto::kAesGcmKeySize) {
        return std::nullopt;
    }
    return crypto::fromHex(trimmed);
}

QByteArray AppSecrets::_fileBackedFallbackKey(const QByteArray &bytes)
{
    QByteArray key;
    // A valid key already in the file wins over the bytes passed in, so callers must use the
    // returned or cached key, not their argument.
    if (auto existing = _readFileBackedKeyIfPresent()) {
        key = *existing;
    } else {
        makeDirectory(QFileInfo(keyFile()).absolutePath());
        writeFileAtomically(keyFile(), crypto::toHex(bytes), FileAccess::OwnerOnly);
        key = bytes;
    }
    // Cached only after the file is written: if writing throws, no vault gets sealed with a key
    // that would be lost at exit.
    m_cachedKey = key;
    return key;
}

QCoro::Task<QByteArray> AppSecrets::_legacyVaultKey()
{
    const QString material = co_await _stableMachineMaterial();
    // The text is label|namespace|material, and its 32-byte SHA-256 digest serves as the AES-256
    // key. Any change to its parts or their order makes version 2 vaults unreadable.
    const QString text = QString::fromLatin1(kLegacyLabel.data(), qsizetype(kLegacyLabel.size())) + QLatin1Char('|')
        + m_namespace + QLatin1Char('|') + material;
    co_return crypto::sha256(text.toUtf8());
}

QCoro::Task<QString> AppSecrets::_stableMachineMaterial()
{
    const QString id = co_await _machineId();
    if (id == kUnknownMachine || id.trimmed().isEmpty()) {
        co_return _ensureInstallId();
    }
    co_return id;
}

QCoro::Task<QString> AppSecrets::_machineId()
{
    // Awaited rather than blocking: the event loop keeps running while ioreg answers.
    const QDeadlineTimer deadline(4000);
    // Starting a missing program is only reported when the start times out; look first.
    const QString ioreg = QStandardPaths::findExecutable(QStringLiteral("ioreg"));
    if (ioreg.isEmpty()) {
        co_return kUnknownMachine;
    }
    QProcess process;
    process.setProgram(ioreg);
    process.setArguments({QStringLiteral("-rd1"), QStringLiteral("-c"), QStringLiteral("IOPlatformExpertDevice")});
    // With the null device as input the child cannot wait for something to be typed.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!co_await qCoro(process).start(QIODevice::ReadOnly, std::chrono::milliseconds(deadline.remainingTime()))) {
        co_return kUnknownMachine;
    }
    // Start and finish share the 4000 ms: if starting took 1000, 3000 remain here. The lower bound
    // of 0 keeps a negative value from meaning no time limit.
    const bool finished = co_await qCoro(process).waitForFinished(
        std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)));
    if (!finished) {
        process.kill();
        // The killed process is given up to a second to end before the QProcess object is
        // destroyed.
        process.waitForFinished(1000);
        co_return kUnknownMachine;
    }
    static const QRegularExpression uuid(QStringLiteral(R"re(IOPlatformUUID" = "([^"]+)")re"));
    // A line with "IOPlatformUUID" = "ABC" yields ABC; without a match the machine counts as
    // unknown.
    const auto match = uuid.match(QString::fromUtf8(process.readAllStandardOutput()));
    co_return match.hasMatch() ? match.captured(1) : kUnknownMachine;
}

QString AppSecrets::_ensureInstallId()
{
    const QString path = installIdFile();
    if (const auto existing = readFile(path)) {
        const QString text = QString::fromUtf8(existing->trimmed());
        // An id written below has 64 characters. An existing one of at least 32 is kept, since the
        // legacy key is derived from it; a shorter one is replaced.
        if (text.size() >= 32) {
            return text;
        }
    }
    const QByteArray id = crypto::toHex(crypto::randomBytes(32));
    makeDirectory(QFileInfo(path).absolutePath());
    writeFileAtomically(path, id, FileAccess::OwnerOnly);
    return QString::fromLatin1(id);
}

void AppSecrets::_migrateLegacyIfNeeded()
{
    const QString target = vaultFile();
    // An existing vault is never overwritten by the legacy file, and later calls end here.
    if (QFileInfo::exists(target)) {
        return;
    }
    const QString legacy = legacyVaultFile();
    if (!QFileInfo::exists(legacy)) {
        return;
    }
    try {
        const auto bytes = readFile(legacy);
        if (!bytes) {
            return;
        }
        makeDirectory(QFileInfo(target).absolutePath());
        // The bytes are copied unchanged and the legacy file stays. _readAll then recognises their
        // form and rewrites it like any older vault.
        writeFileAtomically(target, *bytes, FileAccess::OwnerOnly);
    } catch (...) {
        // Without the copy the vault simply starts empty.
    }
}

} // namespace lms
