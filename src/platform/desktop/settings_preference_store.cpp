#include "settings_preference_store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace orvane {

SettingsPreferenceStore::SettingsPreferenceStore(const QString &path) : m_settings(path, QSettings::IniFormat) {}

std::optional<QString> SettingsPreferenceStore::tagged(const QString &key, QChar tag) const
{
    const QVariant raw = m_settings.value(key);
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
    m_settings.setValue(key, QString(tag) + QLatin1Char(':') + payload);
    flush();
}

bool SettingsPreferenceStore::contains(const QString &key) const
{
    return m_settings.contains(key);
}

void SettingsPreferenceStore::remove(const QString &key)
{
    m_settings.remove(key);
    flush();
}

QStringList SettingsPreferenceStore::keys() const
{
    return m_settings.allKeys();
}

void SettingsPreferenceStore::reload()
{
    m_settings.sync();
}

void SettingsPreferenceStore::flush()
{
    m_settings.sync();
    if (m_settings.status() == QSettings::AccessError)
        throw StoreError(QStringLiteral("Cannot write the preferences file %1").arg(m_settings.fileName()));
}

} // namespace orvane
