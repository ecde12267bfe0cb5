/*
 * Each call checks its failure switches before acting: a lost connection first, then failReads or
 * failWrites, then the account seal. It then acts on active(), which is values until useOwnFile()
 * and fileValues after it. Once the own file is chosen, the gate and the failure switches are
 * skipped, but sealed keys still wait for the account key.
 */
#include "memory_secure_store.h"

#include <QCoro/QCoroSignal>

namespace orvane {

void MemorySecureStore::failIfLost() const
{
    // The own file does not go through the keyring, so a lost connection does not affect it.
    if (connectionLost && !ownFile)
        throw StoreError(StoreTrouble::ConnectionLost, QStringLiteral("The connection to your key ring was lost"),
                         QStringLiteral("The session wrapping the secret does not exist"));
}

void MemorySecureStore::fail(const QString &plain) const
{
    // With no trouble set, the plain message is thrown; otherwise the configured trouble, message
    // and detail are thrown.
    if (trouble == StoreTrouble::Other)
        throw StoreError(plain);
    throw StoreError(trouble, troubleMessage, troubleDetail);
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    // Only reads wait on a closed gate; writes and removals go ahead.
    if (!gate.isOpen() && !ownFile)
        co_await qCoro(&gate, &StoreGate::opened);
    failIfLost();
    if (failReads && !ownFile)
        fail(QStringLiteral("Secure store unavailable"));
    // A sealed key is refused only when present; an absent one reads as nothing.
    if (needsAccountKey(key) && active().contains(key))
        throw StoreError(QStringLiteral("%1 is sealed under the account; sign in first").arg(key));
    auto it = active().constFind(key);
    if (it == active().constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    failIfLost();
    if ((failWrites || refusedKeys.contains(key)) && !ownFile)
        fail(QStringLiteral("Secure store refused to write %1").arg(key));
    if (needsAccountKey(key))
        throw StoreError(QStringLiteral("%1 is sealed under the account; sign in first").arg(key));
    active().insert(key, value);
    // Counts only writes that got through every check.
    ++writeCount;
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    failIfLost();
    if (failWrites && !ownFile)
        fail(QStringLiteral("Secure store refused to delete %1").arg(key));
    active().remove(key);
    co_return;
}

QCoro::Task<> MemorySecureStore::reconnect()
{
    ++reconnects;
    // Clears the lost state only; the stored values are kept.
    connectionLost = false;
    co_return;
}

QCoro::Task<> MemorySecureStore::useOwnFile()
{
    ownFile = true;
    co_return;
}

} // namespace orvane
