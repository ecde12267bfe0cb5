#include "desktop_secure_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <qt6keychain/keychain.h>

#ifdef ORVANE_SECRET_SERVICE_BUS
#include <QCoro/QCoroDBusPendingReply>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#endif

namespace orvane {

namespace {

#ifdef ORVANE_SECRET_SERVICE_BUS
// Whether the session bus has a keyring service, running or startable: the
// Secret Service (GNOME Keyring, KeePassXC, …) or KWallet, the backends
// QtKeychain uses here. Asks only the bus daemon, which answers at once; a
// locked keyring still counts (it is there, it just has to be unlocked).
QCoro::Task<bool> keyringServiceOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        co_return false;
    static const QStringList names{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                   QStringLiteral("org.kde.kwalletd5")};
    QDBusConnectionInterface *daemon = bus.interface();
    for (const QString &name : names) {
        QDBusPendingReply<bool> owned = daemon->asyncCall(QStringLiteral("NameHasOwner"), name);
        co_await owned;
        if (owned.isValid() && owned.value())
            co_return true;
    }
    QDBusPendingReply<QStringList> startable = daemon->asyncCall(QStringLiteral("ListActivatableNames"));
    co_await startable;
    if (startable.isValid()) {
        for (const QString &name : names)
            if (startable.value().contains(name))
                co_return true;
    }
    co_return false;
}
#endif

KeyringAnswer answerFor(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        return KeyringAnswer::Answered;
    case QKeychain::NoBackendAvailable:
        return KeyringAnswer::NoService;
    default:
        return KeyringAnswer::Refused;
    }
}

} // namespace

StoreChoice chooseSecureStore(KeyringAnswer answer)
{
    switch (answer) {
    case KeyringAnswer::Answered:
        return StoreChoice::Keyring;
    case KeyringAnswer::NoService:
        return StoreChoice::File;
    case KeyringAnswer::Refused:
    case KeyringAnswer::NoAnswer:
        break;
    }
    return StoreChoice::Fail;
}

QString fileStoreNotice()
{
    return QStringLiteral(
        "No system keyring was found on this computer, so ORVANE keeps your account in a file of its own in your "
        "profile folder: your key sealed under your password, and your brain key sealed under your account. "
        "Anyone who copies that file still needs your password. Secrets that would sit in it unsealed, such as a "
        "password kept for unlocking without typing, are not kept.");
}

// The entry that marks the file as chosen; harmless, and it makes the file
// exist, which is what the next start looks for.
static const QString kChosenKey = QStringLiteral("orvane_store_choice");

DesktopSecureStore::DesktopSecureStore(QString service, QString filePath)
    : m_keyring(std::move(service)), m_filePath(std::move(filePath))
{
}

QCoro::Task<std::optional<QString>> DesktopSecureStore::read(QString key)
{
    // Held across the wait: a switch to the file during a slow keyring read
    // must not pull the store from under it.
    auto file = m_file;
    if (file)
        co_return co_await file->read(std::move(key));
    co_return co_await m_keyring.read(std::move(key));
}

QCoro::Task<> DesktopSecureStore::write(QString key, QString value)
{
    auto file = m_file;
    if (file)
        co_return co_await file->write(std::move(key), std::move(value));
    co_await m_keyring.write(std::move(key), std::move(value));
}

QCoro::Task<> DesktopSecureStore::remove(QString key)
{
    auto file = m_file;
    if (file)
        co_return co_await file->remove(std::move(key));
    co_await m_keyring.remove(std::move(key));
}

QCoro::Task<> DesktopSecureStore::reconnect()
{
    co_await m_keyring.reconnect();
}

QCoro::Task<> DesktopSecureStore::useOwnFile()
{
    if (m_file)
        co_return;
    auto file = std::make_shared<FileSecureStore>(m_filePath);
    file->setAccountKey(m_accountKey);
    co_await file->write(kChosenKey, QStringLiteral("file"));
    m_file = std::move(file);
}

void DesktopSecureStore::setAccountKey(const vault::SecretBytes &key)
{
    m_accountKey = key;
    if (m_file)
        m_file->setAccountKey(key);
}

QCoro::Task<KeyringAnswer> probeKeyring(QString service, std::chrono::milliseconds deadline)
{
#ifdef ORVANE_SECRET_SERVICE_BUS
    // Without a keyring service on the bus QtKeychain may not say "no
    // backend" clearly (libsecret reports a generic error), so look first.
    auto look = keyringServiceOnBus();
    if (!co_await look)
        co_return KeyringAnswer::NoService;
#endif
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setAutoDelete(false);
    job->setKey(QStringLiteral("orvane_keyring_probe"));
    // Connected before start(): a missing backend may finish the job at once.
    auto finished = qCoro(job, &QKeychain::Job::finished, deadline);
    job->start();
    const auto answered = co_await finished;
    if (!answered) {
        // The job may still finish later; let it clean up after itself then.
        job->setAutoDelete(true);
        co_return KeyringAnswer::NoAnswer;
    }
    const KeyringAnswer answer = answerFor(job->error());
    job->deleteLater();
    co_return answer;
}

QCoro::Task<SecureStorePtr> makeDesktopSecureStore(Profile profile, std::chrono::milliseconds deadline,
                                                   KeyringCheck check)
{
    const QString service = profile.keychainService();
    const QString filePath = profile.filePath(QString::fromLatin1(FileSecureStore::FileName));
    // A profile whose secrets already live in the file keeps them there: the
    // keyring, even when it answers, holds nothing of this account.
    if (QFileInfo::exists(filePath))
        co_return std::make_shared<FileSecureStore>(filePath);
    if (check == KeyringCheck::AtFirstUse) {
#ifdef ORVANE_SECRET_SERVICE_BUS
        auto look = keyringServiceOnBus();
        if (!co_await look)
            co_return std::make_shared<FileSecureStore>(filePath);
#endif
        co_return std::make_shared<DesktopSecureStore>(service, filePath);
    }
    auto probe = probeKeyring(service, deadline);
    const KeyringAnswer answer = co_await probe;
    switch (chooseSecureStore(answer)) {
    case StoreChoice::Keyring:
        co_return std::make_shared<KeychainSecureStore>(service);
    case StoreChoice::File:
        co_return std::make_shared<FileSecureStore>(filePath);
    case StoreChoice::Fail:
        break;
    }
    const StoreTrouble trouble = answer == KeyringAnswer::NoAnswer ? StoreTrouble::NoAnswer : StoreTrouble::Refused;
    throw StoreError(trouble, keyringTroubleText(trouble), QString());
}

} // namespace orvane
