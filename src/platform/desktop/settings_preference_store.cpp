#include "settings_preference_store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace orvane {

SettingsPreferenceStore::SettingsPreferenceStore(const QString &path) : m_path(path)
{
    open();
}

void SettingsPreferenceStore::open()
{
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    // Never written in place: a write that fails half way (a full disk) must
    // leave the previous file whole.
    m_settings->setAtomicSyncRequired(true);
}

std::optional<QString> SettingsPreferenceStore::tagged(const QString &key, QChar tag) const
{
    const QVariant raw = m_settings->value(key);
    if (raw.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = raw.toString();
    if (text.size() < 2 || text.at(0) != tag || text.at(1) != QLatin1Char(':'))
        return std::nullopt;
    return text.mid(2);
}

std::optional<QString> SettingsPreferenceStore::getString(const QString &key) const
{
    return tagged(key, QLatin1Char('s'));
}

std::optional<bool> SettingsPreferenceStore::getBool(const QString &key) const
{
    const auto payload = tagged(key, QLatin1Char('b'));
    if (payload == QLatin1String("true"))
        return true;
    if (payload == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> SettingsPreferenceStore::getInt(const QString &key) const
{
    const auto payload = tagged(key, QLatin1Char('i'));
    if (!payload)
        return std::nullopt;
    bool ok = false;
    const qint64 value = payload->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QStringList> SettingsPreferenceStore::getStringList(const QString &key) const
{
    const auto payload = tagged(key, QLatin1Char('l'));
    if (!payload)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &item : doc.array()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

void SettingsPreferenceStore::setString(const QString &key, const QString &value)
{
    put(key, QLatin1Char('s'), value);
}

void SettingsPreferenceStore::setBool(const QString &key, bool value)
{
    put(key, QLatin1Char('b'), value ? QStringLiteral("true") : QStringLiteral("false"));
}

void SettingsPreferenceStore::setInt(const QString &key, qint64 value)
{
    put(key, QLatin1Char('i'), QString::number(value));
}

void SettingsPreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    const QJsonArray array = QJsonArray::fromStringList(value);
    put(key, QLatin1Char('l'), QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

void SettingsPreferenceStore::put(const QString &key, QChar tag, const QString &payload)
{
    prepareWrite();
    const std::optional<QVariant> before =
        m_settings->contains(key) ? std::optional(m_settings->value(key)) : std::nullopt;
    m_settings->setValue(key, QString(tag) + QLatin1Char(':') + payload);
    flush(key, before);
}

bool SettingsPreferenceStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void SettingsPreferenceStore::remove(const QString &key)
{
    prepareWrite();
    if (!m_settings->contains(key))
        return;
    const QVariant before = m_settings->value(key);
    m_settings->remove(key);
    flush(key, before);
}

QStringList SettingsPreferenceStore::keys() const
{
    return m_settings->allKeys();
}

void SettingsPreferenceStore::reload()
{
    m_settings->sync();
}

void SettingsPreferenceStore::prepareWrite()
{
    // A QSettings keeps the error of a failed write for good, so every later
    // write would look failed too: after one, the next write starts from a
    // fresh QSettings (whose first sync needs room on the disk again).
    if (m_failed) {
        m_failed = false;
        open();
    }
}

void SettingsPreferenceStore::flush(const QString &key, const std::optional<QVariant> &before)
{
    // QSettings writes the whole file to a temporary one and renames it over
    // the old (atomic sync): a failed write leaves the file as it was.
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return;
    // What the file does not hold, this store must not show either: the
    // change is taken back in memory (QSettings would otherwise keep it
    // pending and show it, and write it at the next chance).
    if (before)
        m_settings->setValue(key, *before);
    else
        m_settings->remove(key);
    m_failed = true;
    throw StoreError(QStringLiteral("The preferences file %1 could not be written (is the disk full?)").arg(m_path));
}

} // namespace orvane
