#include "keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace orvane {

namespace {

// Jobs are QObjects that may still be referenced by queued signals when we
// are done with them, so they are released with deleteLater().
struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};
template <typename Job> using JobPtr = std::unique_ptr<Job, LaterDeleter>;

template <typename Job> JobPtr<Job> makeJob(const QString &service, const QString &key)
{
    JobPtr<Job> job(new Job(service));
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for it. The waiter is connected before start(),
// because a backend that is missing may finish the job synchronously.
QCoro::Task<> run(QKeychain::Job *job)
{
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await finished;
}

[[noreturn]] void fail(const QKeychain::Job *job)
{
    throw StoreError(QStringLiteral("Secure storage failed: %1").arg(job->errorString()));
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        fail(job.get());
    }
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        fail(job.get());
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    // Deleting what is not there leaves the store as the caller wants it.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(job.get());
}

} // namespace orvane
