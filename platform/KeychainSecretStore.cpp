/*
 * Turns QtKeychain's asynchronous jobs into blocking calls, each job running in its own event loop
 * until it finishes. A session hash stands beside the keychain: read answers from it first, a
 * write the store refuses for lack of a backend or access lands there and returns false, a
 * successful write drops the session copy, and remove clears both.
 */
#include "platform/KeychainSecretStore.h"

#include "platform/Guard.h"

#include <QEventLoop>
#include <QHash>
#include <qt6keychain/keychain.h>

namespace {

// Runs a keychain job to its end; the jobs answer through the event loop.
void runJob(QKeychain::Job &job)
{
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // Excluding user input keeps clicks and keys from reaching the program while the job runs;
    // other events are still delivered.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool storeIsMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented;
}

class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(const QString &service) : service_(service) {}

    std::optional<QString> read(const QString &key) override
    {
        if (const auto kept = session_.constFind(key); kept != session_.constEnd())
            return *kept;
        QKeychain::ReadPasswordJob job(service_);
        job.setKey(key);
        runJob(job);
        if (job.error() == QKeychain::NoError)
            return job.textData();
        // A missing entry and a missing store both read as no secret, so the caller cannot tell
        // them apart.
        if (job.error() == QKeychain::EntryNotFound || storeIsMissing(job.error()))
            return std::nullopt;
        // The job's text names the store's own failure, never the secret.
        throw AppError(QStringLiteral("无法从系统的密码存储中读取“%1”的密码：%2").arg(key, job.errorString()));
    }

    bool write(const QString &key, const QString &secret) override
    {
        QKeychain::WritePasswordJob job(service_);
        job.setKey(key);
        job.setTextData(secret);
        runJob(job);
        if (job.error() == QKeychain::NoError) {
            session_.remove(key);
            return true;
        }
        // A missing store, a denial and OtherError fall back to the session copy below; every
        // other error is thrown.
        if (!storeIsMissing(job.error()) && job.error() != QKeychain::AccessDeniedByUser
            && job.error() != QKeychain::AccessDenied && job.error() != QKeychain::OtherError)
            throw AppError(QStringLiteral("无法把“%1”的密码存入系统的密码存储：%2").arg(key, job.errorString()));
        session_.insert(key, secret);
        return false;
    }

    void remove(const QString &key) override
    {
        session_.remove(key);
        QKeychain::DeletePasswordJob job(service_);
        job.setKey(key);
        runJob(job);
    }

private:
    QString service_;
    QHash<QString, QString> session_;
};

} // namespace

std::shared_ptr<SecretStore> makeKeychainSecretStore(const QString &service)
{
    return std::make_shared<KeychainSecretStore>(service);
}
