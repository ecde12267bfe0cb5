#pragma once

#include "platform/preference_store.h"

#include <QSettings>
#include <QVariant>

#include <memory>
#include <optional>

namespace orvane {

// The preference store in an INI file (one per profile) through QSettings.
//
// An INI file keeps every value as text, so a boolean or integer read back in
// another process would come out as a string. Each value is therefore written
// with its type: "s:" text, "b:" true/false, "i:" decimal integer, "l:" a JSON
// array of texts. A read of another type, or of an untagged value, answers
// nothing, as the interface asks.
class SettingsPreferenceStore : public PreferenceStore {
public:
    static constexpr const char *FileName = "preferences.ini";

    explicit SettingsPreferenceStore(const QString &path);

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

    QString path() const { return m_path; }

private:
    // The payload of the value under key when it carries the tag, else nothing.
    std::optional<QString> tagged(const QString &key, QChar tag) const;
    void put(const QString &key, QChar tag, const QString &payload);
    // (Re)reads the file into a fresh QSettings.
    void open();
    // Before a write: a fresh QSettings after a failed write (see m_failed).
    void prepareWrite();
    // Writes through to disk at once: the background peer of the same
    // profile reads the file in its own process. On failure `key` is put
    // back to `before` (absent when nothing) in memory, so the store shows
    // what the file holds, and StoreError is thrown.
    void flush(const QString &key, const std::optional<QVariant> &before);

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
    // The last write failed: m_settings carries that error for good.
    bool m_failed = false;
};

} // namespace orvane
