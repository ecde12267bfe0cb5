/*
 * Checks the vault's cryptographic helpers against published vectors and edge cases. These cover
 * hex and base64 codecs that refuse malformed text, SHA-256 digests, Ed25519 key derivation,
 * signing and verification, and Argon2id with the parameter limits it enforces. They also cover
 * AES-256-GCM sealing and opening, and copying and moving SecretBytes. Vector tests turn hex text
 * into plain bytes or SecretBytes through two local helpers. Depending on the layer, bad input is
 * expected as DecodeError, AuthenticationError or std::invalid_argument, while the hex signature
 * check answers false.
 */
#include "support/vectors.h"
#include "vault/crypto.h"

#include <gtest/gtest.h>

using namespace orvane::vault;
using orvane::test::vectors::counting;

namespace {

QByteArray bytesOf(const char *hexText)
{
    // unhex throws DecodeError on malformed text, so a bad vector fails at the point it is read.
    return unhex(QString::fromLatin1(hexText));
}

SecretBytes secretOf(const char *hexText)
{
    return SecretBytes(bytesOf(hexText));
}

} // namespace

TEST(Hex, WritesTwoLowerCaseDigitsPerByte)
{
    // fromRawData with an explicit length keeps the leading zero byte, where a C string would end.
    EXPECT_EQ(hex(QByteArray::fromRawData("\x00\x0f\xff", 3)), QStringLiteral("000fff"));
    EXPECT_EQ(hex(QByteArray()), QString());
    // 32 bytes give 64 characters, two per byte.
    EXPECT_EQ(hex(QByteArray(32, '\x7a')).size(), 64);
}

TEST(Hex, ReadsEitherCaseAndRefusesMalformedText)
{
    EXPECT_EQ(unhex(QStringLiteral("000FfF")), QByteArray::fromRawData("\x00\x0f\xff", 3));
    // Odd lengths and characters outside the hex digits all throw; none returns partial bytes.
    for (const char *bad : {"0", "abc", "zz", "0g", " 00"})
        EXPECT_THROW(unhex(QString::fromLatin1(bad)), DecodeError) << bad;
}

TEST(Sha256, MatchesKnownDigests)
{
    EXPECT_EQ(hex(sha256(QByteArray())),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(hex(sha256(QByteArrayLiteral("abc"))),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(Base64, StrictDecodersRefuseAnythingOutsideTheAlphabet)
{
    EXPECT_EQ(fromBase64(QStringLiteral("AAECAw==")), counting(4));
    EXPECT_EQ(fromBase64Url(QStringLiteral("-_8=")), QByteArray::fromRawData("\xfb\xff", 2));
    EXPECT_EQ(base64Url(QByteArray::fromRawData("\xfb\xff", 2)), QStringLiteral("-_8="));
    struct Case {
        const char *text;
        bool url;
    };
    // Each case breaks one rule: a line break, missing padding, excess padding, padding in the
    // middle, the other alphabet's characters for each decoder, or a trailing space.
    for (const Case c : {Case{"AAEC\nAw==", false}, Case{"AAECAw=", false}, Case{"AAECA===", false},
                         Case{"AA=CAw==", false}, Case{"-_8=", false}, Case{"+/8=", true}, Case{"AAECAw== ", false}}) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_THROW(c.url ? fromBase64Url(text) : fromBase64(text), DecodeError) << c.text;
    }
}

// RFC 8032, section 7.1, tests 1 to 3.
TEST(Ed25519, MatchesRfc8032Vectors)
{
    struct Case {
        const char *seed, *pub, *message, *signature;
    };
    const Case cases[] = {
        {"9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
         "e24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
         "aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed"
         "28dc027beceea1ec40a"},
    };
    for (const Case &c : cases) {
        // The public key comes from the seed alone, so the first check confirms derivation before
        // any signing.
        const Ed25519KeyPair keys = ed25519FromSeed(secretOf(c.seed));
        EXPECT_EQ(hex(keys.publicKey), QString::fromLatin1(c.pub));
        const QByteArray message = bytesOf(c.message);
        const QByteArray signature = ed25519Sign(keys, message);
        // Ed25519 signing is deterministic, so the signature must equal the vector's exact bytes.
        EXPECT_EQ(hex(signature), QString::fromLatin1(c.signature));
        EXPECT_TRUE(ed25519Verify(keys.publicKey, message, signature));

        QByteArray tampered = message + QByteArrayLiteral("!");
        // One extra message byte, or one flipped bit in the signature's first byte, must each fail
        // verification.
        EXPECT_FALSE(ed25519Verify(keys.publicKey, tampered, signature));
        QByteArray badSig = signature;
        badSig[0] = char(badSig[0] ^ 1);
        EXPECT_FALSE(ed25519Verify(keys.publicKey, message, badSig));
    }
}

TEST(Ed25519, VerifyHexAnswersFalseForMalformedInput)
{
    const Ed25519KeyPair keys =
        ed25519FromSeed(secretOf("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f"));
    const QString sig = hex(ed25519Sign(keys, QByteArrayLiteral("hello")));
    const QString pub = hex(keys.publicKey);
    EXPECT_TRUE(ed25519VerifyHex(pub, QByteArrayLiteral("hello"), sig));
    // Each input here is malformed as text. 127 digits is an odd count, 62 digits is one byte
    // short of a key, and "zz" is not hex. Each yields false rather than the DecodeError unhex
    // throws.
    EXPECT_FALSE(ed25519VerifyHex(pub, QByteArrayLiteral("hello"), sig.left(127)));
    EXPECT_FALSE(ed25519VerifyHex(pub.left(62), QByteArrayLiteral("hello"), sig));
    EXPECT_FALSE(ed25519VerifyHex(QStringLiteral("zz") + pub.mid(2), QByteArrayLiteral("hello"), sig));
}

TEST(Ed25519, GeneratedKeysAreFreshAndConsistent)
{
    const Ed25519KeyPair a = ed25519Generate();
    const Ed25519KeyPair b = ed25519Generate();
    // Two calls must give different key pairs.
    EXPECT_NE(a.publicKey, b.publicKey);
    // The seed kept in the pair reproduces the same public key.
    EXPECT_EQ(ed25519FromSeed(a.seed()).publicKey, a.publicKey);
}

TEST(Argon2id, MatchesOneLaneReferenceVectorWithBundleParameters)
{
    // This uses the default parameters with a 16-byte salt and expects a fixed reference output.
    const SecretBytes key = argon2id(SecretBytes(QByteArrayLiteral("correct horse battery staple")), counting(16));
    EXPECT_EQ(hex(key.toByteArray()),
              QStringLiteral("0d1a3c6523c8f06e4e0af9c515aa5b5448cfebd6838f2d52c3d8b6ef8ddc3c2e"));
}

TEST(Argon2id, RefusesParametersItCannotHonour)
{
    const SecretBytes pw(QByteArrayLiteral("pw"));
    // A 15-byte salt is refused, while the 16-byte salt above is accepted.
    EXPECT_THROW(argon2id(pw, counting(15)), std::invalid_argument);
    Argon2Params fourLanes;
    fourLanes.lanes = 4;
    // Asking for four lanes throws, since the reference result above uses one.
    EXPECT_THROW(argon2id(pw, counting(16), fourLanes), std::invalid_argument);
}

// The GCM specification's test cases 14 and 15 (AES-256, no associated data).
TEST(AesGcm, MatchesPublishedVectorsAndRoundTrips)
{
    struct Case {
        const char *key, *nonce, *plain, *cipher, *tag;
    };
    const Case cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
         "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de"
         "657ba637b391aafd255",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7"
         "a0abcc9f662898015ad",
         "b094dac5d93471bdec1a502270e3cc6c"},
    };
    for (const Case &c : cases) {
        const SecretBytes key = secretOf(c.key);
        // The key and plaintext are wrapped as SecretBytes, while the nonce stays plain bytes.
        const GcmSealed sealed = aes256GcmEncrypt(key, bytesOf(c.nonce), secretOf(c.plain));
        EXPECT_EQ(hex(sealed.ciphertext), QString::fromLatin1(c.cipher));
        EXPECT_EQ(hex(sealed.tag), QString::fromLatin1(c.tag));
        // Opening the sealed result must give back the original plaintext.
        EXPECT_EQ(hex(aes256GcmDecrypt(key, bytesOf(c.nonce), sealed.ciphertext, sealed.tag).toByteArray()),
                  QString::fromLatin1(c.plain));
    }
}

TEST(AesGcm, AnyChangeFailsTheTagCheck)
{
    const SecretBytes key(counting(32));
    const QByteArray nonce = counting(12);
    const GcmSealed sealed = aes256GcmEncrypt(key, nonce, SecretBytes(counting(32)));
    // The lambda takes its bytes by value, so the sealed parts stay unchanged for the checks that
    // follow.
    auto flip = [](QByteArray b) {
        b[0] = char(b[0] ^ 0x01);
        return b;
    };
    SecretBytes otherKey(counting(32));
    // The other key differs from the real one in one bit of its last byte.
    otherKey.data()[31] ^= 1;
    EXPECT_THROW(aes256GcmDecrypt(otherKey, nonce, sealed.ciphertext, sealed.tag), AuthenticationError);
    EXPECT_THROW(aes256GcmDecrypt(key, flip(nonce), sealed.ciphertext, sealed.tag), AuthenticationError);
    EXPECT_THROW(aes256GcmDecrypt(key, nonce, flip(sealed.ciphertext), sealed.tag), AuthenticationError);
    EXPECT_THROW(aes256GcmDecrypt(key, nonce, sealed.ciphertext, flip(sealed.tag)), AuthenticationError);
    // A tag cut to 15 bytes is reported as an authentication failure, not as invalid input.
    EXPECT_THROW(aes256GcmDecrypt(key, nonce, sealed.ciphertext, sealed.tag.left(15)), AuthenticationError);
}

TEST(SecretBytes, CopiesAndMovesKeepContent)
{
    SecretBytes a(QByteArrayLiteral("secret"));
    // One copy and one move, both of which must end up holding the same content.
    SecretBytes b = a;
    SecretBytes c = std::move(a);
    EXPECT_EQ(b, c);
    EXPECT_TRUE(a.empty()); // NOLINT(bugprone-use-after-move): moved-from is defined as empty
    // Copy assignment must also keep the content.
    b = c;
    EXPECT_EQ(b.toByteArray(), QByteArrayLiteral("secret"));
}
