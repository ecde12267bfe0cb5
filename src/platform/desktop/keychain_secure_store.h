#pragma once

#include "platform/secure_store.h"

#include <qt6keychain/keychain.h>

namespace orvane {

// The secure store in the operating system's keyring (Secret Service, macOS
// Keychain, Windows Credential Manager) through QtKeychain. Every entry lives
// under the service name of one profile.
class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Forgets the process's connection to the Secret Service (libsecret keeps
    // one, with its session, for the life of the process); the next job
    // opens a fresh one.
    QCoro::Task<> reconnect() override;

    QString service() const { return m_service; }

private:
    QString m_service;
};

// What a failed keychain job means for the user, from its error code and the
// service's text (QtKeychain passes the Secret Service's errors on as text).
StoreTrouble keyringTrouble(QKeychain::Error error, const QString &text);

// The sentence for the user: what happened and what to do about it.
QString keyringTroubleText(StoreTrouble trouble);

// Drops libsecret's cached connection and session to the Secret Service, if
// libsecret is what QtKeychain uses here. Safe to call at any time.
void resetKeyringConnection();

} // namespace orvane
