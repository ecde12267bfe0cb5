#pragma once

#include "platform/secure_store.h"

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

    QString service() const { return m_service; }

private:
    QString m_service;
};

} // namespace orvane
