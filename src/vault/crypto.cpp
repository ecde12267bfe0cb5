/*
 * Implements the vault's primitive layer on libsodium and OpenSSL. SecretBytes owns a heap buffer
 * that is zeroed with sodium_memzero before it is freed, and Password and the Ed25519, Argon2id
 * and AES-GCM helpers hand their secrets back in that type. Each entry point that reaches
 * libsodium calls initialize() first; it runs sodium_init once and caches the result. AES-256-GCM
 * goes through an OpenSSL EVP context built by newGcm, and a unique_ptr deleter frees it on every
 * exit path, throws included. The hex and Base64 decoders throw DecodeError, and a failed tag
 * check throws AuthenticationError.
 */
#include "crypto.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <cstring>
#include <memory>

namespace orvane::vault {

// ---- SecretBytes -----------------------------------------------------------

SecretBytes::SecretBytes(std::size_t size) : m_data(size ? new unsigned char[size]() : nullptr), m_size(size) {}

// Delegates to the sized constructor, so the buffer is allocated and zero-filled before the copy.
// A size of 0 leaves m_data null and skips memcpy, so data may then be null.
SecretBytes::SecretBytes(const void *data, std::size_t size) : SecretBytes(size)
{
    if (size)
        std::memcpy(m_data, data, size);
}

SecretBytes::SecretBytes(const QByteArray &bytes) : SecretBytes(bytes.constData(), std::size_t(bytes.size())) {}

// A deep copy: the new object owns a separate buffer, which its own destructor wipes.
SecretBytes::SecretBytes(const SecretBytes &other) : SecretBytes(other.m_data, other.m_size) {}

// Takes the buffer over and leaves other empty (null, size 0), so other's destructor wipes and
// frees nothing.
SecretBytes::SecretBytes(SecretBytes &&other) noexcept : m_data(other.m_data), m_size(other.m_size)
{
    other.m_data = nullptr;
    other.m_size = 0;
}

SecretBytes &SecretBytes::operator=(const SecretBytes &other)
{
    if (this != &other) {
        // The copy is built first, so if its allocation throws, *this keeps its old contents; the
        // move below then wipes the old buffer before taking the new one.
        SecretBytes copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    if (this != &other) {
        // Wipes and frees the current buffer before the pointer is overwritten; without this the
        // old secret would be leaked unwiped.
        release();
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_data = nullptr;
        other.m_size = 0;
    }
    return *this;
}

SecretBytes::~SecretBytes()
{
    release();
}

void SecretBytes::release()
{
    if (m_data) {
        // sodium_memzero is used rather than a plain memset because the compiler may not drop it
        // as a dead store right before delete[].
        sodium_memzero(m_data, m_size);
        delete[] m_data;
    }
    // Reset even when m_data was already null, so a second call (for example the destructor after
    // a move-assignment) does nothing.
    m_data = nullptr;
    m_size = 0;
}

QByteArray SecretBytes::toByteArray() const
{
    // An empty buffer has a null m_data and size 0, which gives an empty QByteArray.
    return QByteArray(reinterpret_cast<const char *>(m_data), qsizetype(m_size));
}

bool SecretBytes::operator==(const SecretBytes &other) const
{
    // Sizes are compared first, and equal sizes go to sodium_memcmp, whose running time does not
    // depend on where the bytes differ. Two empty buffers compare equal without touching their
    // null pointers.
    return m_size == other.m_size && (m_size == 0 || sodium_memcmp(m_data, other.m_data, m_size) == 0);
}

// A shared QByteArray or QString cannot be wiped from here: data() would
// detach and zero a fresh private copy while the shared characters stay.
// Only the last reference is zeroed; a shared one is just let go.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached())
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
    bytes.clear();
}

void wipe(std::string &text)
{
    // A std::string has no shared storage, so its characters are zeroed in place whenever it is
    // non-empty.
    if (!text.empty())
        sodium_memzero(text.data(), text.size());
    text.clear();
}

void wipe(QString &text)
{
    // size() counts UTF-16 units, so the byte count is size() times sizeof(QChar), two bytes per
    // unit.
    if (!text.isEmpty() && text.isDetached())
        sodium_memzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

SecretBytes utf8Secret(const QString &text)
{
    // toUtf8() builds a fresh array held only here, so the wipe below really zeroes it once
    // SecretBytes has taken its own copy.
    QByteArray bytes = text.toUtf8();
    SecretBytes out(bytes);
    wipe(bytes);
    return out;
}

Password::Password(const QString &text) : m_utf8(utf8Secret(text)) {}

Password Password::clone() const
{
    // Assigning the buffer goes through SecretBytes' copy assignment, which gives the clone a
    // second, separately wiped buffer.
    Password copy;
    copy.m_utf8 = m_utf8;
    return copy;
}

QString Password::toText() const
{
    return QString::fromUtf8(reinterpret_cast<const char *>(m_utf8.data()), qsizetype(m_utf8.size()));
}

AuthenticationError::AuthenticationError()
    : std::runtime_error("Authentication failed: the sealed data does not verify")
{
}

// ---- basics ----------------------------------------------------------------

void initialize()
{
    // The static is initialised once, and thread-safely, so sodium_init runs a single time. A
    // failing result stays cached, and every later call throws again.
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("The cryptography library could not start");
}

QString hex(const unsigned char *bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    // Two output characters per byte, high nibble first: byte 0xA7 gives digits[10], 'a', then
    // digits[7], '7'.
    QString out(qsizetype(size * 2), Qt::Uninitialized);
    QChar *o = out.data();
    for (std::size_t i = 0; i < size; ++i) {
        *o++ = QLatin1Char(digits[bytes[i] >> 4]);
        *o++ = QLatin1Char(digits[bytes[i] & 0x0f]);
    }
    return out;
}

QString hex(const QByteArray &bytes)
{
    return hex(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()));
}

// Gives the value of one hex digit, or -1 for any other character, which unhex turns into a
// DecodeError.
static int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QByteArray unhex(const QString &text)
{
    if (text.size() % 2 != 0)
        throw DecodeError("Hexadecimal text has an odd length");
    // Half as many bytes as characters: "0aFF" gives 2 bytes, 0x0a and 0xff.
    QByteArray out(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int hi = hexValue(text[2 * i]);
        const int lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            throw DecodeError("Invalid hexadecimal digit");
        // hi fills the upper four bits and lo the lower four: 'F','F' gives 15<<4 | 15 = 255.
        out[i] = char((hi << 4) | lo);
    }
    return out;
}

void randomFill(unsigned char *out, std::size_t count)
{
    // Starts the library before randombytes_buf is used.
    initialize();
    randombytes_buf(out, count);
}

QByteArray randomBytes(std::size_t count)
{
    // Leaving the bytes uninitialised is harmless because randomFill overwrites every one of them.
    QByteArray out(qsizetype(count), Qt::Uninitialized);
    randomFill(reinterpret_cast<unsigned char *>(out.data()), count);
    return out;
}

QByteArray sha256(const unsigned char *data, std::size_t size)
{
    initialize();
    // The digest is crypto_hash_sha256_BYTES (32) bytes.
    QByteArray out(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(out.data()), data, size);
    return out;
}

QByteArray sha256(const QByteArray &data)
{
    return sha256(reinterpret_cast<const unsigned char *>(data.constData()), std::size_t(data.size()));
}

// ---- Base64 ----------------------------------------------------------------

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

static QByteArray decodeStrict(const QString &text, QByteArray::Base64Options alphabet)
{
    // Anything but the 65 alphabet characters makes the text invalid; Qt's
    // own decoder would skip some of them silently, so check first.
    const bool url = alphabet.testFlag(QByteArray::Base64UrlEncoding);
    // Counts the '=' seen so far. Once one appears, any later non-'=' character throws, so padding
    // can only sit at the end.
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        const bool extra = url ? (c == '-' || c == '_') : (c == '+' || c == '/');
        if (c == '=') {
            ++padding;
            continue;
        }
        if ((!alnum && !extra) || padding > 0)
            throw DecodeError("Invalid Base64 text");
    }
    // Padded Base64 comes in groups of four characters with at most two '=' at the end: "QQ==" (4
    // characters, 2 pads) passes, "QQ=" does not.
    if (text.size() % 4 != 0 || padding > 2)
        throw DecodeError("Invalid Base64 length or padding");
    // The characters are already checked here, so Qt's decoder with AbortOnBase64DecodingErrors
    // catches only what remains; its result tests false on error.
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), alphabet | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw DecodeError("Invalid Base64 text");
    return std::move(*result);
}

QByteArray fromBase64(const QString &text)
{
    return decodeStrict(text, QByteArray::Base64Encoding);
}

QByteArray fromBase64Url(const QString &text)
{
    return decodeStrict(text, QByteArray::Base64UrlEncoding);
}

// ---- Ed25519 ---------------------------------------------------------------

SecretBytes Ed25519KeyPair::seed() const
{
    // libsodium's 64-byte secret key begins with the 32-byte seed, so copying the first kSeedBytes
    // gives the seed back.
    return SecretBytes(secretKey.data(), kSeedBytes);
}

Ed25519KeyPair ed25519FromSeed(const SecretBytes &seed)
{
    initialize();
    // Checked before anything is allocated, since crypto_sign_seed_keypair reads exactly 32 bytes
    // from seed.data().
    if (seed.size() != kSeedBytes)
        throw std::invalid_argument("An Ed25519 seed is 32 bytes");
    // The crypto_sign_SECRETKEYBYTES (64) buffer holds the seed followed by the public key; the
    // public key is also written separately into publicKey.
    Ed25519KeyPair keys{SecretBytes(crypto_sign_SECRETKEYBYTES), QByteArray(kPublicKeyBytes, Qt::Uninitialized)};
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(keys.publicKey.data()), keys.secretKey.data(),
                             seed.data());
    return keys;
}

Ed25519KeyPair ed25519Generate()
{
    // The seed sits in a SecretBytes and is wiped when this function returns; the key pair keeps
    // its own copy inside secretKey.
    SecretBytes seed(kSeedBytes);
    randomFill(seed.data(), seed.size());
    return ed25519FromSeed(seed);
}

QByteArray ed25519Sign(const Ed25519KeyPair &keys, const QByteArray &message)
{
    initialize();
    QByteArray sig(kSignatureBytes, Qt::Uninitialized);
    // Detached form: only the signature is written into sig, and the nullptr skips reporting its
    // length, which is fixed at kSignatureBytes.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         static_cast<unsigned long long>(message.size()), keys.secretKey.data());
    return sig;
}

bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    initialize();
    // Wrong sizes answer false rather than letting libsodium read past a short buffer.
    if (publicKey.size() != qsizetype(kPublicKeyBytes) || signature.size() != qsizetype(kSignatureBytes))
        return false;
    // libsodium returns 0 only for a signature that verifies.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

bool ed25519VerifyHex(const QString &publicKeyHex, const QByteArray &message, const QString &signatureHex)
{
    try {
        // unhex throws DecodeError on bad hex, which maps to false; any other exception still
        // propagates.
        return ed25519Verify(unhex(publicKeyHex), message, unhex(signatureHex));
    } catch (const DecodeError &) {
        return false;
    }
}

// ---- Argon2id --------------------------------------------------------------

SecretBytes argon2id(const SecretBytes &password, const QByteArray &salt, const Argon2Params &params)
{
    initialize();
    // libsodium runs Argon2id with exactly one lane and a 16-byte salt, which
    // is the only form this client uses.
    if (params.lanes != 1)
        throw std::invalid_argument("Argon2id runs with one lane here");
    if (salt.size() != crypto_pwhash_SALTBYTES)
        throw std::invalid_argument("Argon2id salt must be 16 bytes");
    // outputBytes sets the length of the derived key, 32 by default.
    SecretBytes out(params.outputBytes);
    // An empty password is legal input (it simply opens nothing) but has no
    // buffer; libsodium wants a valid pointer whatever the length.
    static const char empty = 0;
    const char *pw = password.empty() ? &empty : reinterpret_cast<const char *>(password.data());
    // memoryKiB is widened to size_t before the multiplication by 1024, so 65536 KiB gives
    // 67108864 bytes without 32-bit overflow.
    const int rc = crypto_pwhash(out.data(), out.size(), pw, password.size(),
                                 reinterpret_cast<const unsigned char *>(salt.constData()), params.iterations,
                                 std::size_t(params.memoryKiB) * 1024u, crypto_pwhash_ALG_ARGON2ID13);
    // Any non-zero result from crypto_pwhash is reported as out of memory.
    if (rc != 0)
        throw std::runtime_error("Argon2id failed: out of memory");
    return out;
}

// ---- AES-256-GCM -----------------------------------------------------------

namespace {
// Lets unique_ptr call EVP_CIPHER_CTX_free, so the context is freed on every return and every
// throw.
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Shared setup for both directions. It fails by throwing and never returns a null context.
CipherCtx newGcm(const SecretBytes &key, const QByteArray &nonce, bool encrypt)
{
    if (key.size() != 32)
        throw std::invalid_argument("AES-256-GCM key must be 32 bytes");
    if (nonce.isEmpty())
        throw std::invalid_argument("AES-GCM nonce must not be empty");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw std::runtime_error("AES-GCM: out of memory");
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    // Three steps in this order: select the cipher with no key, set the nonce length (GCM accepts
    // lengths other than 12), then give the key and nonce. The length must be set before the nonce
    // is supplied.
    if (init(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1 ||
        init(ctx.get(), nullptr, nullptr, key.data(), reinterpret_cast<const unsigned char *>(nonce.constData())) != 1)
        throw std::runtime_error("AES-GCM: could not start the cipher");
    return ctx;
}
} // namespace

GcmSealed aes256GcmEncrypt(const SecretBytes &key, const QByteArray &nonce, const SecretBytes &plaintext)
{
    CipherCtx ctx = newGcm(key, nonce, true);
    // GCM is a stream mode, so the ciphertext is exactly as long as the plaintext; the tag is 16
    // bytes.
    GcmSealed out{QByteArray(qsizetype(plaintext.size()), Qt::Uninitialized), QByteArray(16, Qt::Uninitialized)};
    int len = 0;
    // An empty plaintext skips the update call. Final and the tag step still run, so an empty
    // message still gets a tag.
    if (plaintext.size() > 0 && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.ciphertext.data()),
                                                  &len, plaintext.data(), int(plaintext.size())) != 1)
        throw std::runtime_error("AES-GCM: encryption failed");
    int tail = 0;
    // Final writes after the len bytes already produced, and the tag can be read only after Final.
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.ciphertext.data()) + len, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.tag.data()) != 1)
        throw std::runtime_error("AES-GCM: encryption failed");
    return out;
}

SecretBytes aes256GcmDecrypt(const SecretBytes &key, const QByteArray &nonce, const QByteArray &ciphertext,
                             const QByteArray &tag)
{
    // A tag of any other length fails as an authentication error, not as an invalid argument.
    if (tag.size() != 16)
        throw AuthenticationError();
    CipherCtx ctx = newGcm(key, nonce, false);
    // Decrypt into a scratch buffer that is only handed out once the tag verified.
    SecretBytes plain(std::size_t(ciphertext.size()));
    int len = 0;
    if (!ciphertext.isEmpty() &&
        EVP_DecryptUpdate(ctx.get(), plain.data(), &len,
                          reinterpret_cast<const unsigned char *>(ciphertext.constData()), int(ciphertext.size())) != 1)
        throw AuthenticationError();
    // A copy because the SET_TAG control takes a non-const pointer while tag is const.
    QByteArray tagCopy = tag;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tagCopy.data()) != 1)
        throw AuthenticationError();
    int tail = 0;
    // Final is where the tag is checked; a mismatch makes it return something other than 1.
    if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &tail) != 1)
        throw AuthenticationError(); // `plain` wipes itself on the way out
    return plain;
}

} // namespace orvane::vault
