#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace lms {

// Vault keys in the system's keychain: the Secret Service on Linux, the Keychain on macOS, the
// Credential Manager on Windows. Every call is an asynchronous job of the keychain; one that
// does not answer in time counts as no keychain.
class VaultKeychain {
public:
    enum class Status {
        found,
        // The keychain answered: it holds no key under this name.
        missing,
        // No keychain answered, or it refused; `why` says what happened.
        unavailable,
    };
    struct Answer {
        Status status = Status::unavailable;
        QByteArray key;
        QString why;
    };

    // The key stored under `account` (the vault's folder) for this program.
    static QCoro::Task<Answer> read(QString account);
    // Stores `key` under `account`; none when stored, else why not.
    static QCoro::Task<std::optional<QString>> write(QString account, QByteArray key);

    // Long enough for a keychain that starts on first use; a locked one that waits for a
    // password nobody types counts as none.
    static constexpr std::chrono::milliseconds kAnswerTimeout{10000};
};

} // namespace lms
