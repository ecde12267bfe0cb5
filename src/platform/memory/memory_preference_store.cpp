/*
 * Keeps typed values in m_cache, a copy of the shared Disk's hash. Each write or removal goes to
 * both maps, reads look only at the cache, and reload() copies the disk back over the cache. A
 * read answers only when the stored variant has exactly the requested type.
 */
#include "memory_preference_store.h"

namespace orvane {

MemoryPreferenceStore::MemoryPreferenceStore(std::shared_ptr<Disk> disk)
    : m_disk(std::move(disk)), m_cache(m_disk->values)
{
}

std::optional<QString> MemoryPreferenceStore::getString(const QString &key) const
{
    // A missing key yields an invalid QVariant, whose type matches none, so the answer is nothing.
    auto v = m_cache.value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> MemoryPreferenceStore::getBool(const QString &key) const
{
    auto v = m_cache.value(key);
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> MemoryPreferenceStore::getInt(const QString &key) const
{
    auto v = m_cache.value(key);
    // setInt stores a qlonglong so this check matches; a value of another integer type would read
    // as nothing.
    if (v.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return v.toLongLong();
}

std::optional<QStringList> MemoryPreferenceStore::getStringList(const QString &key) const
{
    auto v = m_cache.value(key);
    if (v.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return v.toStringList();
}

void MemoryPreferenceStore::put(const QString &key, const QVariant &value)
{
    // Throwing before either map changes keeps the cache and the disk equal.
    if (failWrites)
        throw StoreError(QStringLiteral("Preference store refused to write %1").arg(key));
    m_cache.insert(key, value);
    m_disk->values.insert(key, value);
}

void MemoryPreferenceStore::setString(const QString &key, const QString &value)
{
    put(key, value);
}
void MemoryPreferenceStore::setBool(const QString &key, bool value)
{
    put(key, value);
}
void MemoryPreferenceStore::setInt(const QString &key, qint64 value)
{
    put(key, QVariant::fromValue<qlonglong>(value));
}
void MemoryPreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    put(key, value);
}

bool MemoryPreferenceStore::contains(const QString &key) const
{
    return m_cache.contains(key);
}

void MemoryPreferenceStore::remove(const QString &key)
{
    // A refused removal also leaves both maps untouched.
    if (failWrites)
        throw StoreError(QStringLiteral("Preference store refused to delete %1").arg(key));
    m_cache.remove(key);
    m_disk->values.remove(key);
}

QStringList MemoryPreferenceStore::keys() const
{
    return m_cache.keys();
}

void MemoryPreferenceStore::reload()
{
    // Picks up other instances' writes and removals; this instance's own writes are already on
    // disk.
    m_cache = m_disk->values;
}

} // namespace orvane
