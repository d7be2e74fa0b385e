#include "storage/VaultKeychain.h"

#include "crypto/Crypto.h"
#include "lms/BuildConfig.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace lms {

namespace {

QString service()
{
    return QString::fromUtf8(build::bundleId.data(), qsizetype(build::bundleId.size()));
}

// Runs a started job until it finishes or the time is up. A job that did not finish deletes
// itself whenever it does; the caller must not touch it again.
QCoro::Task<bool> finished(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->start();
    const auto done = co_await qCoro(job, &QKeychain::Job::finished, VaultKeychain::kAnswerTimeout);
    if (!done) {
        job->setAutoDelete(true);
        co_return false;
    }
    co_return true;
}

struct JobDeleter {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

} // namespace

QCoro::Task<VaultKeychain::Answer> VaultKeychain::read(QString account)
{
    auto *job = new QKeychain::ReadPasswordJob(service());
    job->setKey(account);
    job->setInsecureFallback(false);
    if (!co_await finished(job)) {
        co_return Answer{Status::unavailable, {}, QStringLiteral("the keychain did not answer")};
    }
    const std::unique_ptr<QKeychain::ReadPasswordJob, JobDeleter> owned(job);
    if (job->error() == QKeychain::EntryNotFound) {
        co_return Answer{Status::missing, {}, {}};
    }
    if (job->error() != QKeychain::NoError) {
        co_return Answer{Status::unavailable, {}, job->errorString()};
    }
    const QByteArray text = job->textData().toLatin1().trimmed();
    const auto key = text.size() == 2 * crypto::kAesGcmKeySize ? crypto::fromHex(text) : std::nullopt;
    if (!key) {
        // Not a key this program stored: as good as none, and replaced on the next write.
        co_return Answer{Status::missing, {}, {}};
    }
    co_return Answer{Status::found, *key, {}};
}

QCoro::Task<std::optional<QString>> VaultKeychain::write(QString account, QByteArray key)
{
    auto *job = new QKeychain::WritePasswordJob(service());
    job->setKey(account);
    job->setInsecureFallback(false);
    job->setTextData(QString::fromLatin1(crypto::toHex(key)));
    if (!co_await finished(job)) {
        co_return QStringLiteral("the keychain did not answer");
    }
    const std::unique_ptr<QKeychain::WritePasswordJob, JobDeleter> owned(job);
    if (job->error() != QKeychain::NoError) {
        co_return job->errorString();
    }
    co_return std::nullopt;
}

} // namespace lms
