#pragma once

#include "platform/secure_store.h"
#include "services/errors.h"
#include "vault/crypto.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace orvane {

enum class IdentityState { None, Legacy, Encrypted };

namespace keys {
inline const QString secretSeed = QStringLiteral("orvane_secret_seed");
inline const QString handle = QStringLiteral("orvane_handle");
inline const QString bioPassword = QStringLiteral("orvane_bio_pw");
inline const QString bioLock = QStringLiteral("orvane_bio_lock");
inline const QString brainConfig = QStringLiteral("orvane_brain_config");
} // namespace keys

// One unlocked identity: the Ed25519 key pair built from the 32-byte seed and
// the public key in hex. A plain value; copies share the same key material,
// which is wiped when the last copy goes.
class OrvaneIdentity {
public:
    // Builds the identity from a seed (32 bytes).
    static OrvaneIdentity fromSeed(const vault::SecretBytes &seed);

    const vault::Ed25519KeyPair &keyPair() const { return *m_keys; }
    const QString &pubHex() const { return m_pubHex; }
    QString handle() const { return m_pubHex.left(16); }
    QString disc() const { return m_pubHex.left(4); }

    // Ed25519 signature of the text's UTF-8 bytes, as 128 hex digits. The text
    // is signed as characters: a hexadecimal challenge is never decoded.
    QString sign(const QString &text) const;
    // SHA-256 of the seed followed by the being id's UTF-8 bytes, as hex.
    QString vaultKeyHex(const QString &beingId) const;
    // The key a device store without a keyring seals this account's other
    // secrets under (SHA-256 of a fixed label and the seed): it exists only
    // while the account is unlocked, and is no key the network ever sees.
    vault::SecretBytes storeKey() const;
    // Hands storeKey() to the store (SecureStore::setAccountKey).
    void keyStore(const SecureStorePtr &store) const;

    // A signed access grant for another key. `issuedAt` (seconds since the
    // epoch) defaults to now.
    nlohmann::ordered_json createGrant(const QString &subject, const QString &beingId, bool autoAccept = false,
                                       const QString &capability = QStringLiteral("push"), int validityDays = 365,
                                       std::optional<qint64> issuedAt = std::nullopt) const;
    // The exact text that a grant's `sig` covers.
    static std::string grantSignedForm(const nlohmann::ordered_json &grant);

    // ---- the device's identity store ----
    static QCoro::Task<IdentityState> peek(SecureStorePtr store);
    // unlock fails with vault::AuthenticationError when the password does not
    // open the bundle; any other failure (StoreError, StateError, a damaged
    // bundle) is about the store, not the password.
    static QCoro::Task<OrvaneIdentity> unlock(SecureStorePtr store, vault::Password password);
    static QCoro::Task<OrvaneIdentity> mint(SecureStorePtr store, vault::Password password);
    static QCoro::Task<OrvaneIdentity> migrateLegacy(SecureStorePtr store, vault::Password password);
    static QCoro::Task<> changePassword(SecureStorePtr store, vault::Password oldPassword, vault::Password newPassword);
    QCoro::Task<QString> exportEncryptedBundle(SecureStorePtr store) const;
    // The background unlock through the app-lock stash: no prompt, never
    // fails (every problem is nothing), leaves the session untouched.
    static QCoro::Task<std::optional<OrvaneIdentity>> tryUnlockFromBioStash(SecureStorePtr store);

    // ---- the process-wide session ----
    // The unlocked identity and its password, from an unlock until sign-out.
    static std::optional<OrvaneIdentity> sessionIdentity();
    // A fresh copy of the text each call (wipe it with vault::wipe when done).
    static std::optional<QString> sessionPassword();
    static void setSession(const OrvaneIdentity &identity, vault::Password password);
    static void setSessionPassword(vault::Password password);
    // Sign-out: forgets the identity and wipes the password.
    static void clearSession();
    static void resetSession() { clearSession(); } // tests: a new process starts empty

    // ---- sealing (module-private in spirit; tests and the app lock use them) ----
    static QCoro::Task<QString> _encryptSeed(vault::SecretBytes seed, vault::Password password);
    static QCoro::Task<vault::SecretBytes> _decryptSeed(QString bundle, vault::Password password);
    static QCoro::Task<vault::SecretBytes> _deriveKey(vault::Password password, QByteArray salt);
    // The synchronous sealing step with a given salt and nonce (known-answer tests).
    static QString _sealWith(const vault::SecretBytes &seed, const vault::SecretBytes &key, const QByteArray &salt,
                             const QByteArray &nonce);
    static bool _looksEncryptedBundle(const QString &text);
    static bool _looksRawSeed(const QString &text);
    static QString _hex(const QByteArray &bytes) { return vault::hex(bytes); }
    static QByteArray _unhex(const QString &text) { return vault::unhex(text); }
    static QByteArray _rand() { return vault::randomBytes(16); }

private:
    OrvaneIdentity(std::shared_ptr<const vault::Ed25519KeyPair> keys, QString pubHex);
    std::shared_ptr<const vault::Ed25519KeyPair> m_keys;
    QString m_pubHex;
};

} // namespace orvane
