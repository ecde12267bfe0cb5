#pragma once

#include "../preference_store.h"

#include <QVariantHash>

namespace orvane {

// In-memory preference store. Instances made from the same Disk share what
// they wrote, but each sees another's writes only after reload(), as two
// processes sharing one preference file would.
class MemoryPreferenceStore : public PreferenceStore {
public:
    struct Disk {
        QVariantHash values;
    };

    explicit MemoryPreferenceStore(std::shared_ptr<Disk> disk = std::make_shared<Disk>());

    std::optional<QString> getString(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    std::optional<QStringList> getStringList(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void setBool(const QString &key, bool value) override;
    void setInt(const QString &key, qint64 value) override;
    void setStringList(const QString &key, const QStringList &value) override;
    bool contains(const QString &key) const override;
    void remove(const QString &key) override;
    QStringList keys() const override;
    void reload() override;

    std::shared_ptr<Disk> disk() const { return m_disk; }
    bool failWrites = false;

private:
    void put(const QString &key, const QVariant &value);
    std::shared_ptr<Disk> m_disk;
    QVariantHash m_cache;
};

} // namespace orvane
