#include "file_secure_store.h"

#include "services/files/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace orvane {

namespace {

constexpr QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerDir = OwnerFile | QFileDevice::ExeOwner;

// The app-lock password: kept for unlocking without typing it, so sealing
// it under the account (which it unlocks) would make it useless, and keeping
// it as it is would put the password on disk.
bool isRefusedSecretKey(const QString &key)
{
    return key == QLatin1String("orvane_bio_pw");
}

// The member of a sealed entry: {"sealed": Base64 of nonce, tag, ciphertext}.
const QString kSealed = QStringLiteral("sealed");
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

// Each entry has a key of its own, made from the account's store key and the
// entry's name: a sealed value copied to another name does not open there.
vault::SecretBytes entryKey(const vault::SecretBytes &accountKey, const QString &name)
{
    QByteArray material = QByteArrayLiteral("orvane file store entry v1\n");
    material.append(reinterpret_cast<const char *>(accountKey.data()), qsizetype(accountKey.size()));
    material.append('\n');
    material.append(name.toUtf8());
    QByteArray digest = vault::sha256(material);
    vault::SecretBytes key(digest);
    vault::wipe(digest);
    vault::wipe(material);
    return key;
}

QString seal(const vault::SecretBytes &accountKey, const QString &name, const QString &value)
{
    const QByteArray nonce = vault::randomBytes(kNonceBytes);
    const vault::GcmSealed sealed =
        vault::aes256GcmEncrypt(entryKey(accountKey, name), nonce, vault::utf8Secret(value));
    return vault::base64(nonce + sealed.tag + sealed.ciphertext);
}

// The value, or nothing when it was sealed under another account's key.
std::optional<QString> unseal(const vault::SecretBytes &accountKey, const QString &name, const QString &text)
{
    QByteArray bytes;
    try {
        bytes = vault::fromBase64(text);
    } catch (const vault::DecodeError &) {
        throw StoreError(QStringLiteral("A sealed entry of the key store file is damaged"));
    }
    if (bytes.size() < kNonceBytes + kTagBytes)
        throw StoreError(QStringLiteral("A sealed entry of the key store file is damaged"));
    try {
        vault::SecretBytes plain =
            vault::aes256GcmDecrypt(entryKey(accountKey, name), bytes.left(kNonceBytes),
                                    bytes.mid(kNonceBytes + kTagBytes), bytes.mid(kNonceBytes, kTagBytes));
        return QString::fromUtf8(reinterpret_cast<const char *>(plain.data()), qsizetype(plain.size()));
    } catch (const vault::AuthenticationError &) {
        // Another account's (an import replaced it, say): not this one's secret.
        return std::nullopt;
    }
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

QString FileSecureStore::lockedMessage()
{
    return QStringLiteral("This device has no system keyring, so ORVANE keeps this secret sealed under your "
                          "account. Sign in first; it opens with your account.");
}

bool FileSecureStore::refuses(const QString &key, const QString &value)
{
    if (isRefusedSecretKey(key))
        return true;
    return key == QLatin1String("orvane_secret_seed") && looksRawSeed(value);
}

bool FileSecureStore::seals(const QString &key)
{
    return key == QLatin1String("orvane_brain_config");
}

bool FileSecureStore::needsAccountKey(const QString &key) const
{
    return seals(key) && m_accountKey.empty();
}

void FileSecureStore::setAccountKey(const vault::SecretBytes &key)
{
    m_accountKey = key;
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
    // Owner-only from the first byte, and whole or not at all: the file
    // holds the sealed key of the account.
    const QString failure = writeFileAtomically(m_path, QJsonDocument(entries).toJson(QJsonDocument::Indented), true);
    if (!failure.isEmpty())
        throw StoreError(QStringLiteral("Cannot write the key store file: %1").arg(failure));
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key)
{
    const QJsonObject entries = load();
    const auto it = entries.constFind(key);
    if (it == entries.constEnd())
        co_return std::nullopt;
    if (it->isObject() && it->toObject().value(kSealed).isString()) {
        if (m_accountKey.empty())
            throw StoreError(lockedMessage());
        co_return unseal(m_accountKey, key, it->toObject().value(kSealed).toString());
    }
    if (!it->isString())
        co_return std::nullopt;
    co_return it->toString();
}

QCoro::Task<> FileSecureStore::write(QString key, QString value)
{
    if (refuses(key, value))
        throw StoreError(refusalMessage());
    if (seals(key) && m_accountKey.empty())
        throw StoreError(lockedMessage());
    QJsonObject entries = load();
    if (seals(key))
        entries.insert(key, QJsonObject{{kSealed, seal(m_accountKey, key, value)}});
    else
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
