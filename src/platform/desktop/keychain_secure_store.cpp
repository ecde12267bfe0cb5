#include "keychain_secure_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QLibrary>
#include <QLoggingCategory>

#include <memory>

namespace orvane {

Q_LOGGING_CATEGORY(lcKeyring, "orvane.keyring")

StoreTrouble keyringTrouble(QKeychain::Error error, const QString &text)
{
    const QString t = text.toLower();
    const auto has = [&t](const char *word) { return t.contains(QLatin1String(word)); };
    if (error == QKeychain::NoBackendAvailable || has("not provided by any") || has("serviceunknown"))
        return StoreTrouble::NoKeyring;
    // gnome-keyring: Object does not exist at path “/org/freedesktop/secrets/collection/login”.
    if (has("/collection/") && (has("does not exist") || has("no such object")))
        return StoreTrouble::NoLoginKeyring;
    // gnome-keyring: The session wrapping the secret does not exist.
    if (has("session") && (has("does not exist") || has("no such") || has("nosession")))
        return StoreTrouble::ConnectionLost;
    if (has("timeout") || has("timed out") || has("did not receive a reply") || has("noreply"))
        return StoreTrouble::NoAnswer;
    if (error == QKeychain::AccessDeniedByUser || has("locked") || has("dismissed") || has("cancel"))
        return StoreTrouble::KeyringLocked;
    return StoreTrouble::Refused;
}

// The context of the key store's texts for the translations.
struct KeyStore {
    Q_DECLARE_TR_FUNCTIONS(KeyStore)
};

QString keyringTroubleText(StoreTrouble trouble)
{
    switch (trouble) {
    case StoreTrouble::NoKeyring:
        return KeyStore::tr(
            "No key ring answers on this computer. You can keep your key in ORVANE’s own encrypted file "
            "instead.");
    case StoreTrouble::KeyringLocked:
        return KeyStore::tr(
            "Your key ring is locked. Unlock it (your desktop asks for your login password), then try again.");
    case StoreTrouble::NoLoginKeyring:
        return KeyStore::tr(
            "Your key ring has no “login” keyring to keep ORVANE’s key in. Create one named “login” (for "
            "example in the Passwords and Keys app) and try again, or keep your key in ORVANE’s own encrypted "
            "file.");
    case StoreTrouble::NoAnswer:
        return KeyStore::tr(
            "Your key ring did not answer. It may be waiting to be unlocked, or it has stopped. Unlock or "
            "restart it and try again, or keep your key in ORVANE’s own encrypted file.");
    case StoreTrouble::ConnectionLost:
        return KeyStore::tr("The connection to your key ring was lost (it may have restarted). Try again.");
    case StoreTrouble::Refused:
    case StoreTrouble::Other:
        break;
    }
    return KeyStore::tr(
        "Your key ring refused to keep ORVANE’s key. Check it in the Passwords and Keys app and try again, "
        "or keep your key in ORVANE’s own encrypted file.");
}

void resetKeyringConnection()
{
    // The library QtKeychain loads for the Secret Service; loading it again
    // gives the same instance, whose cached service this forgets.
    QLibrary secret(QStringLiteral("secret-1"), 0);
    if (!secret.load())
        return;
    using Disconnect = void (*)();
    if (auto disconnect = reinterpret_cast<Disconnect>(secret.resolve("secret_service_disconnect")))
        disconnect();
    // Not unloaded: QtKeychain holds it.
}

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

// The user hears what to do; the service's own words go to the log and to
// the error's detail.
[[noreturn]] void fail(const QKeychain::Job *job)
{
    const StoreTrouble trouble = keyringTrouble(job->error(), job->errorString());
    qCWarning(lcKeyring) << "keyring job failed:" << job->error() << job->errorString();
    throw StoreError(trouble, keyringTroubleText(trouble), job->errorString());
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<> KeychainSecureStore::reconnect()
{
    resetKeyringConnection();
    co_return;
}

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
