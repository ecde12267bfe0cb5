/*
 * Holds an Ed25519 account identity derived from a seed, and the ways that seed is sealed into and
 * opened from the secure store. Sealing derives an Argon2id key from the password on a worker
 * thread, then AES-256-GCM encrypts the seed into a JSON bundle of version, salt, nonce,
 * ciphertext and tag; opening reverses this. mint, migrateLegacy and unlock each end by handing
 * the store the account's store key and recording the identity and password in a process-wide
 * session. changePassword replaces only the session password, and clearSession empties the
 * session. The identity also signs text, derives per-being vault keys and builds signed grants.
 */
#include "orvane_identity.h"
#include "services/node/json_intake.h"

#include "security.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

namespace orvane {

using nlohmann::ordered_json;
using vault::SecretBytes;

namespace {

// Process-wide state shared by unlock, mint, migrateLegacy, changePassword and clearSession. Both
// members stay empty until one of the first three succeeds.
struct Session {
    std::optional<OrvaneIdentity> identity;
    std::optional<vault::Password> password;
};

Session &session()
{
    static Session s;
    return s;
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

} // namespace

// ---- the identity value -----------------------------------------------------

OrvaneIdentity::OrvaneIdentity(std::shared_ptr<const vault::Ed25519KeyPair> keys, QString pubHex)
    : m_keys(std::move(keys)), m_pubHex(std::move(pubHex))
{
}

// The key pair is held through a shared_ptr to const, so copies of the identity share one key
// pair. The public key is kept as hex for grants and signing.
OrvaneIdentity OrvaneIdentity::fromSeed(const SecretBytes &seed)
{
    auto keys = std::make_shared<const vault::Ed25519KeyPair>(vault::ed25519FromSeed(seed));
    QString pub = vault::hex(keys->publicKey);
    return OrvaneIdentity(std::move(keys), std::move(pub));
}

QString OrvaneIdentity::sign(const QString &text) const
{
    return vault::hex(vault::ed25519Sign(*m_keys, text.toUtf8()));
}

// The vault key is SHA-256 over the first kSeedBytes bytes of the secret key followed by the UTF-8
// being id, returned as hex. The same seed and id always give the same key, and an empty id hashes
// the seed bytes alone.
QString OrvaneIdentity::vaultKeyHex(const QString &beingId) const
{
    const QByteArray id = beingId.toUtf8();
    SecretBytes input(vault::kSeedBytes + std::size_t(id.size()));
    std::memcpy(input.data(), m_keys->secretKey.data(), vault::kSeedBytes);
    if (!id.isEmpty())
        std::memcpy(input.data() + vault::kSeedBytes, id.constData(), std::size_t(id.size()));
    return vault::hex(vault::sha256(input.data(), input.size()));
}

SecretBytes OrvaneIdentity::storeKey() const
{
    // The label comes first, so no being's vault key (the seed first) can
    // ever equal it.
    static const QByteArray label = QByteArrayLiteral("orvane device store key v1\n");
    SecretBytes input(std::size_t(label.size()) + vault::kSeedBytes);
    std::memcpy(input.data(), label.constData(), std::size_t(label.size()));
    std::memcpy(input.data() + label.size(), m_keys->secretKey.data(), vault::kSeedBytes);
    // The digest briefly sits in a plain QByteArray. It is copied into SecretBytes and then wiped,
    // so only the SecretBytes copy remains. The key depends only on the seed, so changing the
    // password leaves it the same.
    QByteArray digest = vault::sha256(input.data(), input.size());
    SecretBytes key(digest);
    vault::wipe(digest);
    return key;
}

// A null store is ignored.
void OrvaneIdentity::keyStore(const SecureStorePtr &store) const
{
    if (store)
        store->setAccountKey(storeKey());
}

// Copies the six signed members in a fixed order, so the same grant always dumps to the same text.
// "sig" and "auto_accept" are not part of it, and a grant missing any of the six makes at() throw.
std::string OrvaneIdentity::grantSignedForm(const ordered_json &grant)
{
    ordered_json signedPart;
    for (const char *member : {"being", "capability", "expires", "grantor", "issued", "subject"})
        signedPart[member] = grant.at(member);
    return signedPart.dump();
}

ordered_json OrvaneIdentity::createGrant(const QString &subject, const QString &beingId, bool autoAccept,
                                         const QString &capability, int validityDays,
                                         std::optional<qint64> issuedAt) const
{
    // issuedAt replaces the clock when given. For example, issued 1000 with validityDays 2 gives
    // expires 1000 + 2 × 86400 = 173800.
    const qint64 issued = issuedAt.value_or(QDateTime::currentSecsSinceEpoch());
    ordered_json grant;
    grant["being"] = toStd(beingId);
    grant["capability"] = toStd(capability);
    grant["expires"] = issued + qint64(validityDays) * 86400;
    grant["grantor"] = toStd(m_pubHex);
    grant["issued"] = issued;
    grant["subject"] = toStd(subject);
    // The signature is computed only after all six signed members are set. auto_accept is added
    // afterwards, so the signature does not cover it.
    grant["sig"] = toStd(sign(QString::fromStdString(grantSignedForm(grant))));
    if (autoAccept)
        grant["auto_accept"] = true;
    return grant;
}

// ---- sealing ------------------------------------------------------------------

QCoro::Task<SecretBytes> OrvaneIdentity::_deriveKey(vault::Password password, QByteArray salt)
{
    // The derivation takes a noticeable fraction of a second and 64 MiB: it
    // runs on a worker so the UI keeps drawing while it works. The worker owns
    // the bytes (this frame may be destroyed while it runs); they are wiped
    // with the lambda.
    SecretBytes pw = password.utf8();
    // Replacing the parameter with an empty Password leaves pw as the only holder of the password
    // bytes. The lambda takes pw by move, so the worker owns it.
    password = vault::Password();
    auto future = QtConcurrent::run([pw = std::move(pw), salt]() { return vault::argon2id(pw, salt); });
    SecretBytes key = co_await future;
    co_return key;
}

QString OrvaneIdentity::_sealWith(const SecretBytes &seed, const SecretBytes &key, const QByteArray &salt,
                                  const QByteArray &nonce)
{
    const vault::GcmSealed sealed = vault::aes256GcmEncrypt(key, nonce, seed);
    ordered_json bundle;
    bundle["v"] = 1;
    bundle["salt"] = toStd(vault::base64(salt));
    bundle["nonce"] = toStd(vault::base64(nonce));
    bundle["ct"] = toStd(vault::base64(sealed.ciphertext));
    bundle["tag"] = toStd(vault::base64(sealed.tag));
    return QString::fromStdString(bundle.dump());
}

QCoro::Task<QString> OrvaneIdentity::_encryptSeed(SecretBytes seed, vault::Password password)
{
    // A fresh salt for every seal means the same password and seed give a different bundle each
    // time.
    const QByteArray salt = _rand();
    SecretBytes key = co_await _deriveKey(std::move(password), salt);
    const QByteArray nonce = vault::randomBytes(12);
    co_return _sealWith(seed, key, salt, nonce);
}

QCoro::Task<SecretBytes> OrvaneIdentity::_decryptSeed(QString bundle, vault::Password password)
{
    // Everything that can be checked cheaply is checked before the slow derivation.
    const ordered_json parsed = parseOutsideJson(bundle.toStdString(), QStringLiteral("The sealed key"));
    // The version check comes before the slow derivation.
    const auto version = parsed.find("v");
    if (version == parsed.end() || !version->is_number_integer() || version->get<long long>() != 1)
        throw FormatError(QStringLiteral("Unknown bundle version"));
    // at() and get() throw if a member is missing or not a string, so a malformed bundle fails
    // before any key is derived.
    const QByteArray salt = vault::fromBase64(QString::fromStdString(parsed.at("salt").get<std::string>()));
    const QByteArray nonce = vault::fromBase64(QString::fromStdString(parsed.at("nonce").get<std::string>()));
    const QByteArray ct = vault::fromBase64(QString::fromStdString(parsed.at("ct").get<std::string>()));
    const QByteArray tag = vault::fromBase64(QString::fromStdString(parsed.at("tag").get<std::string>()));
    if (salt.size() != 16)
        throw vault::AuthenticationError(); // a salt of another size cannot have sealed this bundle
    SecretBytes key = co_await _deriveKey(std::move(password), salt);
    co_return vault::aes256GcmDecrypt(key, nonce, ct, tag);
}

// Checks shape only: a JSON object with integer v equal to 1 and non-null salt and ct. The nonce
// and tag are not looked at. For example, {"v":1,"salt":"x","ct":"y"} passes. Any parse exception
// yields false.
bool OrvaneIdentity::_looksEncryptedBundle(const QString &text)
{
    try {
        const QString trimmed = text.trimmed();
        // Text that does not start with a brace is turned away before any JSON parsing.
        if (!trimmed.startsWith(QLatin1Char('{')))
            return false;
        const auto parsed = parseOutsideJsonUnordered(trimmed.toStdString());
        if (!parsed.is_object())
            return false;
        const auto v = parsed.find("v");
        if (v == parsed.end() || !v->is_number_integer() || v->get<long long>() != 1)
            return false;
        const auto salt = parsed.find("salt");
        const auto ct = parsed.find("ct");
        return salt != parsed.end() && !salt->is_null() && ct != parsed.end() && !ct->is_null();
    } catch (...) {
        return false;
    }
}

// Accepts exactly 64 hexadecimal digits after trimming, in either case. A 63-character string, or
// one containing 'g', is refused.
bool OrvaneIdentity::_looksRawSeed(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t.size() != 64)
        return false;
    for (QChar c : t) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// ---- the identity store -------------------------------------------------------

QCoro::Task<IdentityState> OrvaneIdentity::peek(SecureStorePtr store)
{
    // A stored value that is neither a bundle nor a raw seed is reported as None, the same as no
    // value at all.
    const auto stored = co_await store->read(keys::secretSeed);
    if (!stored)
        co_return IdentityState::None;
    if (_looksEncryptedBundle(*stored))
        co_return IdentityState::Encrypted;
    if (_looksRawSeed(*stored))
        co_return IdentityState::Legacy;
    co_return IdentityState::None;
}

QCoro::Task<OrvaneIdentity> OrvaneIdentity::unlock(SecureStorePtr store, vault::Password password)
{
    const auto stored = co_await store->read(keys::secretSeed);
    if (!stored)
        throw StateError(QStringLiteral("No identity on this device"));
    if (!_looksEncryptedBundle(*stored))
        throw StateError(QStringLiteral("Not an encrypted bundle"));
    // The password is cloned for decryption so the original can be kept in the session. If
    // decryption throws, the store key and the session are left untouched.
    SecretBytes seed = co_await _decryptSeed(*stored, password.clone());
    OrvaneIdentity identity = fromSeed(seed);
    identity.keyStore(store);
    setSession(identity, std::move(password));
    co_return identity;
}

QCoro::Task<OrvaneIdentity> OrvaneIdentity::mint(SecureStorePtr store, vault::Password password)
{
    // An empty password is refused before any key pair is generated.
    if (password.empty())
        throw InvalidArgumentError(QStringLiteral("Password required"));
    const vault::Ed25519KeyPair fresh = vault::ed25519Generate();
    SecretBytes seed = fresh.seed();
    const QString bundle = co_await _encryptSeed(seed, password.clone());
    // The bundle is written before keyStore and setSession. If the write throws, no session is set
    // and the new key pair is discarded.
    co_await store->write(keys::secretSeed, bundle);
    OrvaneIdentity identity = fromSeed(seed);
    identity.keyStore(store);
    setSession(identity, std::move(password));
    co_return identity;
}

QCoro::Task<OrvaneIdentity> OrvaneIdentity::migrateLegacy(SecureStorePtr store, vault::Password password)
{
    if (password.empty())
        throw InvalidArgumentError(QStringLiteral("Password required"));
    const auto stored = co_await store->read(keys::secretSeed);
    if (!stored || !_looksRawSeed(*stored))
        throw StateError(QStringLiteral("No legacy seed to migrate"));
    // The hex is decoded into a temporary QByteArray, copied into SecretBytes and then wiped, so
    // the raw seed is left only in SecretBytes.
    QByteArray raw = _unhex(stored->trimmed().toLower());
    SecretBytes seed(raw);
    vault::wipe(raw);
    OrvaneIdentity identity = fromSeed(seed);
    const QString bundle = co_await _encryptSeed(seed, password.clone());
    // The sealed bundle overwrites the raw seed under the same store key. The plain seed is gone
    // from the store only once this write succeeds.
    co_await store->write(keys::secretSeed, bundle);
    identity.keyStore(store);
    setSession(identity, std::move(password));
    co_return identity;
}

QCoro::Task<> OrvaneIdentity::changePassword(SecureStorePtr store, vault::Password oldPassword,
                                             vault::Password newPassword)
{
    if (newPassword.empty())
        throw InvalidArgumentError(QStringLiteral("New password required"));
    const auto stored = co_await store->read(keys::secretSeed);
    if (!stored || !_looksEncryptedBundle(*stored))
        throw StateError(QStringLiteral("No encrypted bundle on disk"));
    // Decrypting with the old password is what verifies it. A wrong one throws before anything is
    // written, and the session password is left as it was.
    SecretBytes seed = co_await _decryptSeed(*stored, std::move(oldPassword));
    const QString bundle = co_await _encryptSeed(seed, newPassword.clone());
    co_await store->write(keys::secretSeed, bundle);
    // The session identity stays the same, since the seed and the store key do not change.
    setSessionPassword(std::move(newPassword));
}

QCoro::Task<QString> OrvaneIdentity::exportEncryptedBundle(SecureStorePtr store) const
{
    const auto stored = co_await store->read(keys::secretSeed);
    if (!stored || !_looksEncryptedBundle(*stored))
        throw StateError(QStringLiteral("No encrypted bundle to export"));
    co_return *stored;
}

QCoro::Task<std::optional<OrvaneIdentity>> OrvaneIdentity::tryUnlockFromBioStash(SecureStorePtr store)
{
    // The background path: never prompts, never fails, never touches the session.
    try {
        const auto stored = co_await store->read(keys::secretSeed);
        if (!stored || !_looksEncryptedBundle(*stored))
            co_return std::nullopt;
        // Reads the password stashed for app lock without prompting. An absent or empty stash ends
        // quietly with no identity.
        auto password = co_await Security::readPwUnauthForIsolate(store);
        if (!password || password->isEmpty())
            co_return std::nullopt;
        // The stashed text is wiped once it has been copied into the Password.
        vault::Password typed(*password);
        vault::wipe(*password);
        SecretBytes seed = co_await _decryptSeed(*stored, std::move(typed));
        // The identity is returned without keyStore or setSession, unlike unlock.
        co_return fromSeed(seed);
    } catch (...) {
        co_return std::nullopt;
    }
}

// ---- session ------------------------------------------------------------------

std::optional<OrvaneIdentity> OrvaneIdentity::sessionIdentity()
{
    return session().identity;
}

std::optional<QString> OrvaneIdentity::sessionPassword()
{
    if (!session().password)
        return std::nullopt;
    // Returns a fresh text copy of the session password, or nothing when no session is open.
    return session().password->toText();
}

void OrvaneIdentity::setSession(const OrvaneIdentity &identity, vault::Password password)
{
    session().identity = identity;
    session().password = std::move(password); // the one before is wiped as it goes
}

void OrvaneIdentity::setSessionPassword(vault::Password password)
{
    session().password = std::move(password);
}

void OrvaneIdentity::clearSession()
{
    // The key pair is wiped when the last copy of the identity goes (the hub's
    // goes with the hub); the password buffer is wiped right here.
    session().identity.reset();
    session().password.reset();
}

} // namespace orvane
