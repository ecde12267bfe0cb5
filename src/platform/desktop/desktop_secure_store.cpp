#include "desktop_secure_store.h"

#include "file_secure_store.h"
#include "keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace orvane {

QCoro::Task<bool> keyringAnswers(QString service, std::chrono::milliseconds timeout)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setAutoDelete(false);
    job->setKey(QStringLiteral("orvane_keyring_probe"));
    auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    const auto answered = co_await finished;
    if (!answered) {
        // The job may still finish later; let it clean up after itself then.
        job->setAutoDelete(true);
        co_return false;
    }
    const auto error = job->error();
    job->deleteLater();
    co_return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

QCoro::Task<SecureStorePtr> makeDesktopSecureStore(Profile profile, std::chrono::milliseconds timeout)
{
    const QString service = profile.keychainService();
    const bool keyring = co_await keyringAnswers(service, timeout);
    if (keyring)
        co_return std::make_shared<KeychainSecureStore>(service);
    co_return std::make_shared<FileSecureStore>(profile.filePath(QString::fromLatin1(FileSecureStore::FileName)));
}

} // namespace orvane
