#pragma once

#include "platform/secure_store.h"

#include <QJsonObject>
#include <QSet>

namespace orvane {

// The stand-in secure store for a machine where no keyring answers (a
// headless box without D-Bus or Secret Service): one JSON file, readable by
// the owner only, replaced atomically on every write.
//
// What is safe at rest as it stands — the seed bundle (sealed under the
// password already), the nickname, flags — is kept as text. The secrets the
// account needs besides (the brain configuration with the provider key) are
// sealed under the account's store key with AES-256-GCM, one key per entry
// (so an entry cannot be moved to another name), and open only while the
// store has that key: from an unlock to sign-out. What cannot be sealed that
// way is refused with a StoreError the screens show: the app-lock password
// (it would be sealed under the very key it is there to unlock) and a raw
// unsealed seed. Nothing secret is ever written in the clear.
class FileSecureStore : public SecureStore {
public:
    static constexpr const char *FileName = "secure_store.json";

    // path: the file; its directory is created owner-only when missing.
    explicit FileSecureStore(QString path);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    bool needsAccountKey(const QString &key) const override;
    void setAccountKey(const vault::SecretBytes &key) override;

    QString path() const { return m_path; }

    // The message of the refusal; the same for every refused key.
    static QString refusalMessage();
    // Whether this store would refuse to keep value under key.
    static bool refuses(const QString &key, const QString &value);
    // Whether the value under key is sealed under the account's store key.
    static bool seals(const QString &key);
    // Why a sealed secret cannot be written or read before an unlock.
    static QString lockedMessage();

private:
    // Read from disk on every call: another process of the same profile (the
    // background peer) may have written in between.
    QJsonObject load() const;
    void save(const QJsonObject &entries) const;

    QString m_path;
    // The signed-in account's store key; empty while none is.
    vault::SecretBytes m_accountKey;
};

} // namespace orvane
