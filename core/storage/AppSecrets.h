#pragma once

#include "async/SerialQueue.h"
#include "text/JsonValues.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <string_view>
#include <utility>

namespace lms {

// A small encrypted store of text values, one file per namespace under the user's
// application-support area. The file is sealed with AES-256-GCM under a random key kept in
// the system's keychain; where no keychain answers, in a key file beside it, as before the
// keychain. Files are owner-only and replaced atomically. Writes of a namespace run one after
// another through its queue, so read-modify-write cycles never interleave.
class AppSecrets {
public:
    // Names the version-1 vault format inside the key of version-2 files; those files become
    // unreadable if it ever changes.
    static constexpr std::string_view kLegacyLabel = "tarnik-lms-vault-v1";
    static_assert(kLegacyLabel.size() == 19);

    AppSecrets(const AppSecrets &) = delete;
    AppSecrets &operator=(const AppSecrets &) = delete;

    // The vault of the trimmed namespace ("shared" when blank); one instance per namespace
    // for the whole run.
    static AppSecrets &forNamespace(const QString &ns);
    // The vault of namespace "shared".
    static AppSecrets &instance();

    [[nodiscard]] QString ns() const { return m_namespace; }

    // The stored text, or none; a vault that cannot be read answers none. Not queued.
    QCoro::Task<std::optional<QString>> read(QString key);
    // Stores value under key; completes when the file is written, failing with its error.
    QCoro::Task<void> write(QString key, QString value);
    // Removes key; completes when the file is written, failing with its error.
    QCoro::Task<void> remove(QString key);
    // Values to store (a text) or remove (none), by key, applied in order.
    using Changes = QList<std::pair<QString, std::optional<QString>>>;
    // Applies every change in one write of the file, so a reader, a failure or a kill sees all
    // of them or none.
    QCoro::Task<void> update(Changes changes);
    // Drops the cached vault key so that the next use reads the keychain (or the key file) again.
    void forgetCachedKey();
    // Whether the vault keeps its key in the system's keychain (on by default). Off, the key
    // file is used as where no keychain answers.
    static void setKeychainEnabled(bool enabled);

    // Where the files live. The root is computed at each use from HOME.
    static QString stableRoot();
    static QString legacyVaultFile();
    [[nodiscard]] QString vaultFile() const;
    [[nodiscard]] QString keyFile() const;
    [[nodiscard]] QString installIdFile() const;

private:
    explicit AppSecrets(QString ns);

    [[nodiscard]] QString _file(const QString &name) const;
    QCoro::Task<Json> _readAll();
    void _writeAll(const Json &map, const QByteArray &key);
    static Json _encryptMap(const Json &map, const QByteArray &key);
    static Json _decryptMap(const Json &object, const QByteArray &key);
    // Loads the vault key into the cache unless it is there; keychain answers are waited for.
    QCoro::Task<void> _ensureKey();
    // The cached key; throws when it was dropped.
    [[nodiscard]] QByteArray _cachedKey() const;
    // Fills the cached key: from the keychain, a key file moved there, or a key file.
    QCoro::Task<void> _loadKey();
    QCoro::Task<void> _moveKeyFileIntoKeychain(QByteArray fileKey);
    [[nodiscard]] QString _keychainAccount() const;
    [[nodiscard]] std::optional<QByteArray> _readFileBackedKeyIfPresent() const;
    QByteArray _fileBackedFallbackKey(const QByteArray &bytes);
    QCoro::Task<QByteArray> _legacyVaultKey();
    QCoro::Task<QString> _stableMachineMaterial();
    static QCoro::Task<QString> _machineId();
    QString _ensureInstallId();
    void _migrateLegacyIfNeeded();
    QCoro::Task<void> _update(Changes changes);
    QCoro::Task<void> _enqueue(std::function<QCoro::Task<void>()> job);

    QString m_namespace;
    SerialQueue m_queue;
    // Loading the key asks the keychain and waits: concurrent first uses share one answer.
    SerialQueue m_keyQueue;
    std::optional<QByteArray> m_cachedKey;
    // Leftovers of writes cut short by an earlier run are removed before this run's first write.
    bool m_interruptedWritesRemoved = false;
};

} // namespace lms
