#pragma once

#include "store_error.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orvane {

// The platform's preference store: texts, booleans, integers and lists of
// texts under text keys. Reads answer nothing for an absent key or a value of
// another type; callers fall back to their own defaults. reload() picks up
// what another process (the background peer) wrote since this one last read.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString &key) const = 0;

    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setBool(const QString &key, bool value) = 0;
    virtual void setInt(const QString &key, qint64 value) = 0;
    virtual void setStringList(const QString &key, const QStringList &value) = 0;

    virtual bool contains(const QString &key) const = 0;
    virtual void remove(const QString &key) = 0;
    virtual QStringList keys() const = 0;

    // Re-reads the backing store from disk.
    virtual void reload() = 0;
};

using PreferenceStorePtr = std::shared_ptr<PreferenceStore>;

} // namespace orvane
