#include "file_secure_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace orvane {

namespace {

constexpr QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerDir = OwnerFile | QFileDevice::ExeOwner;

// Keys whose values are secrets in the clear by nature.
bool isClearSecretKey(const QString &key)
{
    return key == QLatin1String("orvane_bio_pw") || key == QLatin1String("orvane_brain_config");
}

// A raw seed of an earlier install (64 hexadecimal digits) is the identity
// itself; a sealed bundle under the same key is fine.
bool looksRawSeed(const QString &value)
{
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    return hex64.match(value.trimmed().toLower()).hasMatch();
}

} // namespace

FileSecureStore::FileSecureStore(QString path) : m_path(std::move(path)) {}

QString FileSecureStore::refusalMessage()
{
    return QStringLiteral(
        "This device has no secure key store (no system keyring answered), so ORVANE will not keep "
        "this secret on disk. Install and unlock a keyring such as GNOME Keyring or KWallet to use it.");
}

bool FileSecureStore::refuses(const QString &key, const QString &value)
{
    if (isClearSecretKey(key))
        return true;
    return key == QLatin1String("orvane_secret_seed") && looksRawSeed(value);
}

QJsonObject FileSecureStore::load() const
{
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("Cannot read the key store file: %1").arg(file.errorString()));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw StoreError(QStringLiteral("The key store file %1 is damaged").arg(m_path));
    return doc.object();
}

void FileSecureStore::save(const QJsonObject &entries) const
{
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!QDir(dir).exists()) {
        if (!QDir().mkpath(dir))
            throw StoreError(QStringLiteral("Cannot create the directory %1").arg(dir));
        QFile::setPermissions(dir, OwnerDir);
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw StoreError(QStringLiteral("Cannot write the key store file: %1").arg(file.errorString()));
    // Narrow the temporary file before anything is written to it; the rename
    // in commit() keeps these permissions.
    file.setPermissions(OwnerFile);
    file.write(QJsonDocument(entries).toJson(QJsonDocument::Indented));
    if (!file.commit())
        throw StoreError(QStringLiteral("Cannot write the key store file: %1").arg(file.errorString()));
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key)
{
    const QJsonObject entries = load();
    const auto it = entries.constFind(key);
    if (it == entries.constEnd() || !it->isString())
        co_return std::nullopt;
    co_return it->toString();
}

QCoro::Task<> FileSecureStore::write(QString key, QString value)
{
    if (refuses(key, value))
        throw StoreError(refusalMessage());
    QJsonObject entries = load();
    entries.insert(key, value);
    save(entries);
    co_return;
}

QCoro::Task<> FileSecureStore::remove(QString key)
{
    QJsonObject entries = load();
    if (!entries.contains(key))
        co_return;
    entries.remove(key);
    save(entries);
}

} // namespace orvane
