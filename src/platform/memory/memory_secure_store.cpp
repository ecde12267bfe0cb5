#include "memory_secure_store.h"

namespace orvane {

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    if (failReads)
        throw StoreError(QStringLiteral("Secure store unavailable"));
    auto it = values.constFind(key);
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    if (failWrites || refusedKeys.contains(key))
        throw StoreError(QStringLiteral("Secure store refused to write %1").arg(key));
    values.insert(key, value);
    ++writeCount;
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    if (failWrites)
        throw StoreError(QStringLiteral("Secure store refused to delete %1").arg(key));
    values.remove(key);
    co_return;
}

} // namespace orvane
