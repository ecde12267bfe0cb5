// Cryptographic floor of the client: hex, SHA-256, Ed25519, Argon2id,
// AES-256-GCM, Base64 and the secure random source. Nothing in here knows
// about Qt's event loop; callers that must not block put the slow calls
// (argon2id) on a worker themselves.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvane::vault {

// A byte buffer for secrets (seeds, derived keys, passwords): its memory is
// wiped when it is destroyed or reassigned. Copies are deliberate and each
// copy wipes itself.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size);
    SecretBytes(const void *data, std::size_t size);
    explicit SecretBytes(const QByteArray &bytes);
    SecretBytes(const SecretBytes &other);
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(const SecretBytes &other);
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    ~SecretBytes();

    unsigned char *data() { return m_data; }
    const unsigned char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // A QByteArray copy: the caller owns wiping it (see wipe()).
    QByteArray toByteArray() const;
    bool operator==(const SecretBytes &other) const;

private:
    void release();
    unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
};

// A password on its way to the key derivation: its UTF-8 bytes in one
// buffer of ours, wiped when the Password goes. Move-only, so a password
// travels as one buffer from the place that read it to Argon2id; a second
// copy is made only on purpose (clone()) and wipes itself too.
//
// What this cannot reach: the text it was made from. A QString is shared on
// copy and wiping one (see wipe(QString &)) only zeroes a private copy, so
// the characters in a QML text field, the input method and any QString copy
// elsewhere stay in memory until Qt reuses it. Making the Password once, as
// early as possible, keeps the number of such copies down.
class Password {
public:
    Password() = default;
    // Implicit, so that code that only has a text (a test, a nickname pull
    // trying several bundles) can hand it over as it stands.
    Password(const QString &text);
    Password(Password &&) noexcept = default;
    Password &operator=(Password &&) noexcept = default;
    Password(const Password &) = delete;
    Password &operator=(const Password &) = delete;

    // A deliberate second buffer (for a caller that needs the password after
    // handing one on, e.g. the session after the derivation).
    Password clone() const;
    const SecretBytes &utf8() const { return m_utf8; }
    bool empty() const { return m_utf8.empty(); }
    // The text again, for a store that keeps text. A fresh, unshared QString:
    // wipe(QString &) on it really zeroes it.
    QString toText() const;
    bool operator==(const Password &other) const { return m_utf8 == other.m_utf8; }

private:
    SecretBytes m_utf8;
};

// Overwrites the contents of a buffer that held a secret and empties it. A
// QByteArray or QString whose data is shared with another copy is only let
// go: its characters belong to that copy too and cannot be zeroed from here.
void wipe(QByteArray &bytes);
void wipe(std::string &text);
void wipe(QString &text);

// The UTF-8 bytes of a text, in a buffer that wipes itself.
SecretBytes utf8Secret(const QString &text);

// Raised when an authenticated decryption does not verify.
class AuthenticationError : public std::runtime_error {
public:
    AuthenticationError();
};

// Raised when input is not in the expected encoding (Base64, hex).
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Must be called once before any other function here; safe to call again.
void initialize();

// Two lower-case hexadecimal digits per byte, in order.
QString hex(const QByteArray &bytes);
QString hex(const unsigned char *bytes, std::size_t size);
// Reads pairs of hexadecimal digits (either case). Throws DecodeError on an
// odd length or a character outside 0-9/a-f/A-F.
QByteArray unhex(const QString &text);

QByteArray randomBytes(std::size_t count);
void randomFill(unsigned char *out, std::size_t count);

QByteArray sha256(const QByteArray &data);
QByteArray sha256(const unsigned char *data, std::size_t size);

// Standard alphabet with padding.
QString base64(const QByteArray &bytes);
// URL-safe alphabet (- and _) with padding.
QString base64Url(const QByteArray &bytes);
// Strict decoders: any character outside the alphabet (white space included)
// or bad padding throws DecodeError.
QByteArray fromBase64(const QString &text);
QByteArray fromBase64Url(const QString &text);

// Ed25519 (RFC 8032, pure).
constexpr std::size_t kSeedBytes = 32;
constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

struct Ed25519KeyPair {
    SecretBytes secretKey; // libsodium layout: seed followed by public key
    QByteArray publicKey;  // 32 bytes

    SecretBytes seed() const; // the first 32 bytes of secretKey
};

Ed25519KeyPair ed25519FromSeed(const SecretBytes &seed);
Ed25519KeyPair ed25519Generate();
QByteArray ed25519Sign(const Ed25519KeyPair &keys, const QByteArray &message);
bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
// Convenience for hex-encoded keys and signatures, as they travel on the wire.
// Any malformed hex answers false.
bool ed25519VerifyHex(const QString &publicKeyHex, const QByteArray &message, const QString &signatureHex);

// Argon2id v1.3 with explicit parameters. Slow by design: never call it on
// the UI thread.
struct Argon2Params {
    std::uint32_t lanes = 1;
    std::uint32_t memoryKiB = 65536;
    std::uint32_t iterations = 3;
    std::uint32_t outputBytes = 32;
};
SecretBytes argon2id(const SecretBytes &password, const QByteArray &salt, const Argon2Params &params = {});

// AES-256-GCM without associated data.
struct GcmSealed {
    QByteArray ciphertext;
    QByteArray tag; // 16 bytes
};
GcmSealed aes256GcmEncrypt(const SecretBytes &key, const QByteArray &nonce, const SecretBytes &plaintext);
// Verifies the tag before returning anything; throws AuthenticationError when
// it does not match.
SecretBytes aes256GcmDecrypt(const SecretBytes &key, const QByteArray &nonce, const QByteArray &ciphertext,
                             const QByteArray &tag);

} // namespace orvane::vault
