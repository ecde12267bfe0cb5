/*
 * Tests OrvaneIdentity end to end: deriving a public key, handle, signatures and vault keys from
 * one 32-byte seed, sealing that seed under a password into a compact JSON bundle and opening it
 * again, telling bundle text from raw hex seed text, the store-backed operations that read or
 * rewrite the text under keys::secretSeed, and signed grants. Store tests seed and inspect the
 * MemorySecureStore's values map directly, so each case sets up exactly the stored text it needs.
 * The session identity and password are process-wide, so the fixture resets them before and after
 * every test. Byte-exact expectations rely on the shared vectors and on counting(n), which
 * supplies fixed salt and nonce bytes.
 */
#include "platform/memory/memory_secure_store.h"
#include "services/account/orvane_identity.h"
#include "support/await.h"
#include "support/vectors.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::await;
using orvane::test::failureOf;
namespace v = orvane::test::vectors;
using v::counting;

namespace {

// Every vector-based expectation in this file (public key, signatures, vault keys, bundle) comes
// from this one seed, so changing the seed changes them all.
vault::SecretBytes vectorSeed()
{
    return vault::SecretBytes(vault::unhex(v::seedHex));
}

class IdentityStore : public ::testing::Test {
protected:
    // Session state outlives a fixture object, so it must be cleared on both sides or one test's
    // unlock would satisfy another's session asserts.
    void SetUp() override { OrvaneIdentity::resetSession(); }
    void TearDown() override { OrvaneIdentity::resetSession(); }

    // gtest builds a new fixture object for each test, so every test starts with an empty store
    // and zeroed counters.
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    // Returns nullopt when the key is absent and the exact text otherwise, so "nothing stored" and
    // "empty string stored" stay distinguishable in the refusal tests.
    std::optional<QString> stored() const
    {
        auto it = store->values.constFind(keys::secretSeed);
        return it == store->values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
};

} // namespace

TEST(IdentityKeys, DerivedValuesMatchVectors)
{
    const OrvaneIdentity id = OrvaneIdentity::fromSeed(vectorSeed());
    EXPECT_EQ(id.pubHex(), v::pubHex);
    // The handle is the first 16 hex characters of the public key, and the disc is a prefix of
    // that handle.
    EXPECT_EQ(id.handle(), v::pubHex.left(16));
    EXPECT_EQ(id.disc(), QStringLiteral("d75a"));
    EXPECT_TRUE(id.handle().startsWith(id.disc()));

    // Signing is deterministic for a given seed, so exact hex can be compared; the empty message
    // is signed like any other.
    EXPECT_EQ(id.sign(QString()), QStringLiteral("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb88"
                                                 "21590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
    EXPECT_EQ(id.sign(QStringLiteral("hello")),
              QStringLiteral("511ca497c4d4270b098b1afd5ae4e3b951a5da2c9da6e9c0528f5761883676e7df6e4c0f0e1b5a0a4444f4298"
                             "b1882dd822fb1133cbd49abfb996c87cd5b8506"));
    // A hexadecimal challenge is signed as its characters, never decoded.
    EXPECT_EQ(id.sign(QStringLiteral("3fa0c1")),
              QStringLiteral("e7bd2ea5845000a5503de9374666656d3362b7feae92d1d3c7d8a2509581bcb4ce8e5bbcf0dfe7b2faba5d6ac"
                             "3e892c5da39d2d54ff85f4fc448298abcfd0b0f"));

    // Vault keys are per being name and case-sensitive: "atlas" and "atlaS" give unrelated
    // 64-hex-digit keys. The "atlas" value is checked again after migration to show it depends
    // only on the seed.
    EXPECT_EQ(id.vaultKeyHex(QStringLiteral("atlas")),
              QStringLiteral("6afee6a2842d3e18846ce1efb20d263c05d866b5c552e51560d3401c68b6e9ad"));
    EXPECT_EQ(id.vaultKeyHex(QStringLiteral("atlaS")),
              QStringLiteral("e3b596c3fac8c8c9a484a94e1c717f33eb1d719cea20119f7333466a89ce98cd"));
}

TEST(Bundle, SealingMatchesTheByteExactVector)
{
    // Key derivation is deterministic for a given password and 16-byte salt, which makes the
    // sealed bundle reproducible byte for byte.
    const vault::SecretBytes key = await(OrvaneIdentity::_deriveKey(v::password, counting(16)));
    EXPECT_EQ(vault::hex(key.toByteArray()),
              QStringLiteral("0d1a3c6523c8f06e4e0af9c515aa5b5448cfebd6838f2d52c3d8b6ef8ddc3c2e"));
    const QString bundle = OrvaneIdentity::_sealWith(vectorSeed(), key, counting(16), counting(12));
    EXPECT_EQ(bundle, v::bundle);
    // 153 is the compact JSON length: 7 for {"v":1, then 34 for the salt (16 bytes as 24 base64
    // chars), 27 for the 12-byte nonce (16 chars), 52 for 32 bytes of ciphertext (44 chars) and 33
    // for the 16-byte tag (24 chars) with the closing brace.
    EXPECT_EQ(bundle.size(), 153);
}

// The password takes part in derivation exactly as given, so callers must not trim or normalise
// it; one extra trailing space already gives AuthenticationError.
TEST(Bundle, OpensWithTheExactPasswordOnly)
{
    EXPECT_EQ(await(OrvaneIdentity::_decryptSeed(v::bundle, v::password)), vectorSeed());
    // The password is used exactly as typed: no trimming.
    EXPECT_THROW(await(OrvaneIdentity::_decryptSeed(v::bundle, v::password + QLatin1Char(' '))),
                 vault::AuthenticationError);
}

// Each sealing draws a new salt and nonce, so the same seed and password never give the same
// bundle twice, yet both bundles still open.
TEST(Bundle, FreshSaltAndNonceForEverySealing)
{
    const QString a = await(OrvaneIdentity::_encryptSeed(vectorSeed(), QStringLiteral("pw")));
    const QString b = await(OrvaneIdentity::_encryptSeed(vectorSeed(), QStringLiteral("pw")));
    EXPECT_EQ(a.size(), 153);
    // The bundle is serialised without whitespace, and "v" followed by "salt" come first.
    EXPECT_FALSE(a.contains(QLatin1Char(' ')));
    EXPECT_TRUE(a.startsWith(QStringLiteral("{\"v\":1,\"salt\":\"")));
    const auto ja = nlohmann::json::parse(a.toStdString());
    const auto jb = nlohmann::json::parse(b.toStdString());
    for (const char *member : {"salt", "nonce", "ct"})
        EXPECT_NE(ja[member], jb[member]) << member;
    EXPECT_EQ(await(OrvaneIdentity::_decryptSeed(a, QStringLiteral("pw"))), vectorSeed());
    EXPECT_EQ(await(OrvaneIdentity::_decryptSeed(b, QStringLiteral("pw"))), vectorSeed());
}

TEST(Bundle, DamagedOrForeignBundlesFailToOpen)
{
    // ordered_json keeps every other member and its order intact, so each case differs from the
    // valid vector in exactly one member.
    auto replaced = [](const char *member, const char *value) {
        auto j = nlohmann::ordered_json::parse(v::bundle.toStdString());
        j[member] = nlohmann::ordered_json::parse(value);
        return QString::fromStdString(j.dump());
    };
    struct Case {
        QString bundle;
        // nullptr requires only that opening fails; the message is not compared.
        const char *expected; // nullptr: any failure
    };
    // "v" must be the integer 1: both 2 and the string "1" are reported as an unknown version. A
    // changed tag or ciphertext fails authentication, undecodable nonce text fails, and the
    // literal bundle without a nonce also fails.
    const Case cases[] = {
        {replaced("v", "2"), "Unknown bundle version"},
        {replaced("v", "\"1\""), "Unknown bundle version"},
        {replaced("tag", "\"AzzDI609eFzRKyjbDdvlNQ==\""), nullptr},
        {replaced("ct", "\"NX+uda0ZRj8yfFz6XVP2PAghg/kGEmv74GPgWdiJAqU=\""), nullptr},
        {replaced("nonce", "\"!!!\""), nullptr},
        {QStringLiteral(
             R"({"v":1,"salt":"AAECAwQFBgcICQoLDA0ODw==","ct":"MX+uda0ZRj8yfFz6XVP2PAghg/kGEmv74GPgWdiJAqU=","tag":"MzzDI609eFzRKyjbDdvlNQ=="})"),
         nullptr},
        {QStringLiteral("not json"), nullptr},
    };
    for (const Case &c : cases) {
        const auto failure = failureOf(OrvaneIdentity::_decryptSeed(c.bundle, v::password));
        ASSERT_TRUE(failure.has_value()) << c.bundle.toStdString();
        if (c.expected)
            EXPECT_EQ(*failure, c.expected);
    }
}

// A bundle is recognised after trimming surrounding whitespace when it is a JSON object with "v"
// equal to the integer 1 and string "salt" and "ct"; nonce and tag are not examined. A raw seed is
// exactly 64 hex digits in either case after trimming, so 63 digits, 65 digits, or a non-hex
// character are rejected. No text matches both, and empty text matches neither.
TEST(Recognisers, TellBundlesAndLegacySeedsApart)
{
    struct Case {
        QString text;
        bool bundle, raw;
    };
    const QString upper = v::seedHex.toUpper();
    const Case cases[] = {
        {v::bundle, true, false},
        {QStringLiteral("  \n") + v::bundle + QStringLiteral("\n"), true, false},
        {QStringLiteral(R"({"v":1,"salt":"x","ct":"y"})"), true, false}, // nonce and tag are not looked at
        {QStringLiteral(R"({"v":2,"salt":"x","ct":"y"})"), false, false},
        {QStringLiteral(R"({"v":"1","salt":"x","ct":"y"})"), false, false},
        {QStringLiteral(R"({"v":1,"salt":null,"ct":"y"})"), false, false},
        {QStringLiteral(R"({"v":1,"salt":"x"})"), false, false},
        {QStringLiteral(R"([{"v":1}])"), false, false},
        {QStringLiteral("{broken"), false, false},
        {QString(), false, false},
        {v::seedHex, false, true},
        {upper, false, true},
        {QStringLiteral("  ") + v::seedHex + QStringLiteral("\n"), false, true},
        {v::seedHex.left(63), false, false},
        {v::seedHex + QStringLiteral("0"), false, false},
        {v::seedHex.left(63) + QStringLiteral("g"), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OrvaneIdentity::_looksEncryptedBundle(c.text), c.bundle) << c.text.toStdString();
        EXPECT_EQ(OrvaneIdentity::_looksRawSeed(c.text), c.raw) << c.text.toStdString();
    }
}

// A missing key and an empty value both read as None; an unsupported bundle version also reads as
// None rather than failing; a raw seed followed by a newline still reads as Legacy.
TEST_F(IdentityStore, PeekTellsWhatTheDeviceHolds)
{
    struct Case {
        std::optional<QString> value;
        IdentityState expected;
    };
    const Case cases[] = {
        {std::nullopt, IdentityState::None},
        {QString(), IdentityState::None},
        {QStringLiteral(R"({"v":2,"salt":"x","ct":"y"})"), IdentityState::None},
        {v::seedHex + QStringLiteral("\n"), IdentityState::Legacy},
        {v::bundle, IdentityState::Encrypted},
    };
    for (const Case &c : cases) {
        store->values.clear();
        if (c.value)
            store->values.insert(keys::secretSeed, *c.value);
        EXPECT_EQ(await(OrvaneIdentity::peek(store)), c.expected);
    }
}

// mint writes a new 153-character bundle and opens the session with the given password; minting
// again draws a new seed, so the public key differs.
TEST_F(IdentityStore, MintSealsANewIdentityAndOpensTheSession)
{
    EXPECT_EQ(await(OrvaneIdentity::peek(store)), IdentityState::None);
    const OrvaneIdentity id = await(OrvaneIdentity::mint(store, QStringLiteral("hunter22")));
    EXPECT_EQ(await(OrvaneIdentity::peek(store)), IdentityState::Encrypted);
    EXPECT_EQ(stored()->size(), 153);
    ASSERT_TRUE(OrvaneIdentity::sessionIdentity());
    EXPECT_EQ(OrvaneIdentity::sessionIdentity()->pubHex(), id.pubHex());
    EXPECT_EQ(OrvaneIdentity::sessionPassword(), QStringLiteral("hunter22"));

    const OrvaneIdentity again = await(OrvaneIdentity::unlock(store, QStringLiteral("hunter22")));
    EXPECT_EQ(again.pubHex(), id.pubHex());
    // Vault keys from the reopened identity equal those of the minted one, so sealing and
    // unlocking preserve the seed exactly.
    EXPECT_EQ(again.vaultKeyHex(QStringLiteral("atlas")), id.vaultKeyHex(QStringLiteral("atlas")));
    EXPECT_NE(await(OrvaneIdentity::mint(store, QStringLiteral("hunter22"))).pubHex(), id.pubHex());
}

TEST_F(IdentityStore, OperationsRefuseWithTheirMessagesAndWriteNothing)
{
    struct Case {
        const char *name;
        std::optional<QString> stored;
        std::function<QCoro::Task<>()> run;
        const char *message;
    };
    // Each operation is wrapped to return QCoro::Task<> so calls with different result types fit
    // the single run column of the table.
    auto unlock = [this](QString pw) -> QCoro::Task<> { co_await OrvaneIdentity::unlock(store, pw); };
    auto mint = [this](QString pw) -> QCoro::Task<> { co_await OrvaneIdentity::mint(store, pw); };
    auto migrate = [this](QString pw) -> QCoro::Task<> { co_await OrvaneIdentity::migrateLegacy(store, pw); };
    auto change = [this](QString o, QString n) -> QCoro::Task<> {
        co_await OrvaneIdentity::changePassword(store, o, n);
    };
    auto exportBundle = [this]() -> QCoro::Task<> {
        co_await OrvaneIdentity::fromSeed(vectorSeed()).exportEncryptedBundle(store);
    };
    const QString pw = v::password;
    // Argument checks come before the stored state is read: an empty password is refused even when
    // a legacy seed is present. The nullptr cases are wrong or empty passwords against a real
    // bundle, where only failure is required.
    const Case cases[] = {
        {"mint empty", std::nullopt, [&] { return mint(QString()); }, "Password required"},
        {"migrate empty", v::seedHex, [&] { return migrate(QString()); }, "Password required"},
        {"unlock nothing", std::nullopt, [&] { return unlock(pw); }, "No identity on this device"},
        {"unlock legacy", v::seedHex, [&] { return unlock(pw); }, "Not an encrypted bundle"},
        {"migrate nothing", std::nullopt, [&] { return migrate(pw); }, "No legacy seed to migrate"},
        {"migrate bundle", v::bundle, [&] { return migrate(pw); }, "No legacy seed to migrate"},
        {"change empty new", v::bundle, [&] { return change(pw, QString()); }, "New password required"},
        {"change legacy", v::seedHex, [&] { return change(pw, QStringLiteral("new")); }, "No encrypted bundle on disk"},
        {"change wrong old", v::bundle, [&] { return change(QStringLiteral("wrong"), QStringLiteral("new")); },
         nullptr},
        {"unlock wrong", v::bundle, [&] { return unlock(QStringLiteral("wrong")); }, nullptr},
        {"unlock empty", v::bundle, [&] { return unlock(QString()); }, nullptr},
        {"export legacy", v::seedHex, exportBundle, "No encrypted bundle to export"},
        {"export nothing", std::nullopt, exportBundle, "No encrypted bundle to export"},
    };
    for (const Case &c : cases) {
        // Values and writeCount are reset per case; no session is opened by any case, so the
        // session asserts stay meaningful without resetting it.
        store->values.clear();
        store->writeCount = 0;
        if (c.stored)
            store->values.insert(keys::secretSeed, *c.stored);
        const auto failure = failureOf(c.run());
        ASSERT_TRUE(failure.has_value()) << c.name;
        if (c.message)
            EXPECT_EQ(*failure, c.message) << c.name;
        // Every refusal must happen before any write, leave the stored text exactly as it was, and
        // open no session.
        EXPECT_EQ(store->writeCount, 0) << c.name;
        EXPECT_EQ(stored(), c.stored) << c.name;
        EXPECT_FALSE(OrvaneIdentity::sessionIdentity()) << c.name;
        EXPECT_FALSE(OrvaneIdentity::sessionPassword()) << c.name;
    }
}

// A failed unlock does not clear or replace the session opened by an earlier successful unlock.
TEST_F(IdentityStore, FailedUnlockLeavesAnEarlierSessionInPlace)
{
    store->values.insert(keys::secretSeed, v::bundle);
    await(OrvaneIdentity::unlock(store, v::password));
    EXPECT_TRUE(failureOf(OrvaneIdentity::unlock(store, QStringLiteral("wrong"))));
    EXPECT_EQ(OrvaneIdentity::sessionIdentity()->pubHex(), v::pubHex);
    EXPECT_EQ(OrvaneIdentity::sessionPassword(), v::password);
}

TEST_F(IdentityStore, MigrateLegacyKeepsTheKeyThatTheDigitsGive)
{
    // Whitespace and upper-case digits are accepted on migration; the resulting public key and the
    // "atlas" vault key match the vector values, so only the 32 bytes the digits encode matter.
    store->values.insert(keys::secretSeed, QStringLiteral("  ") + v::seedHex.toUpper() + QStringLiteral("\n"));
    EXPECT_EQ(await(OrvaneIdentity::peek(store)), IdentityState::Legacy);
    const OrvaneIdentity id = await(OrvaneIdentity::migrateLegacy(store, QStringLiteral("pw123456")));
    EXPECT_EQ(id.pubHex(), v::pubHex);
    EXPECT_EQ(await(OrvaneIdentity::peek(store)), IdentityState::Encrypted);
    EXPECT_EQ(OrvaneIdentity::sessionPassword(), QStringLiteral("pw123456"));
    EXPECT_EQ(await(OrvaneIdentity::unlock(store, QStringLiteral("pw123456"))).vaultKeyHex(QStringLiteral("atlas")),
              QStringLiteral("6afee6a2842d3e18846ce1efb20d263c05d866b5c552e51560d3401c68b6e9ad"));
}

// Changing the password re-seals the same seed: the stored text changes, the old password stops
// opening it, the session password is updated, and the public key and vault keys for several names
// (including the empty name) stay the same.
TEST_F(IdentityStore, ChangePasswordKeepsTheKeyAndEveryVaultKey)
{
    store->values.insert(keys::secretSeed, v::bundle);
    const OrvaneIdentity before = await(OrvaneIdentity::unlock(store, v::password));
    await(OrvaneIdentity::changePassword(store, v::password, QStringLiteral("new password")));
    EXPECT_EQ(OrvaneIdentity::sessionPassword(), QStringLiteral("new password"));
    EXPECT_NE(stored(), v::bundle);
    EXPECT_TRUE(failureOf(OrvaneIdentity::unlock(store, v::password)));
    const OrvaneIdentity after = await(OrvaneIdentity::unlock(store, QStringLiteral("new password")));
    EXPECT_EQ(after.pubHex(), before.pubHex());
    for (const char *being : {"atlas", "atlaS", "x", ""})
        EXPECT_EQ(after.vaultKeyHex(QString::fromLatin1(being)), before.vaultKeyHex(QString::fromLatin1(being)));
}

TEST_F(IdentityStore, ExportReturnsTheStoredTextByteForByte)
{
    // Export hands back the stored text unchanged, padding included, rather than re-serialising
    // the bundle.
    const QString padded = QStringLiteral(" ") + v::bundle + QStringLiteral("\n");
    store->values.insert(keys::secretSeed, padded);
    EXPECT_EQ(await(OrvaneIdentity::fromSeed(vectorSeed()).exportEncryptedBundle(store)), padded);
}

TEST_F(IdentityStore, StoreErrorsPropagate)
{
    // A read failure surfaces from peek as "Secure store unavailable"; a write failure makes mint
    // fail with no session left open, so the session is only set after the bundle is written.
    store->failReads = true;
    EXPECT_EQ(failureOf(OrvaneIdentity::peek(store)), std::string("Secure store unavailable"));
    store->failReads = false;
    store->failWrites = true;
    EXPECT_TRUE(failureOf(OrvaneIdentity::mint(store, QStringLiteral("pw"))).has_value());
    EXPECT_FALSE(OrvaneIdentity::sessionIdentity());
}

// The derivation must not stall the UI loop: a 10 ms timer keeps firing while
// a bundle is opened. A stall of the whole derivation is the fault caught here.
TEST_F(IdentityStore, EventLoopKeepsTickingDuringDerivation)
{
    store->values.insert(keys::secretSeed, v::bundle);
    QElapsedTimer clock;
    // last starts at 0, so worstGap also covers the wait from starting the clock to the first
    // tick.
    qint64 last = 0, worstGap = 0;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - last);
        last = now;
        ++ticks;
    });
    clock.start();
    timer.start();
    await(OrvaneIdentity::unlock(store, v::password));
    const qint64 total = clock.elapsed();
    timer.stop();
    // With a 10 ms interval, three ticks means the loop ran repeatedly while the bundle was being
    // opened.
    EXPECT_GE(ticks, 3) << "derivation took " << total << " ms";
    // The bound is three quarters of the total with a 30 ms floor: a 200 ms derivation allows gaps
    // up to 150 ms, while a 20 ms one still allows 30 ms.
    EXPECT_LT(worstGap, std::max<qint64>(total * 3 / 4, 30)) << "derivation took " << total << " ms";
}

TEST(Grant, SignedFormAndSignatureMatchTheVector)
{
    const OrvaneIdentity id = OrvaneIdentity::fromSeed(vectorSeed());
    // A 64-character subject made by repeating "ab" 32 times.
    const QString abSubject = QStringLiteral("ab").repeated(32);
    const auto grant =
        id.createGrant(abSubject, QStringLiteral("atlas"), false, QStringLiteral("push"), 365, 1700000000);
    // The signed form is compact JSON with the six signed members in alphabetical order and
    // without "sig". expires is issued plus days times 86400: 1700000000 + 365 × 86400 =
    // 1731536000.
    const std::string signedForm = OrvaneIdentity::grantSignedForm(grant);
    EXPECT_EQ(
        signedForm,
        R"({"being":"atlas","capability":"push","expires":1731536000,"grantor":"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a","issued":1700000000,"subject":"abababababababababababababababababababababababababababababababab"})");
    EXPECT_EQ(grant.at("sig"), "5c278dff65d383cc34bc81842264e3be8bc7403ac7b3e8c02bf2529f480344723d557f5c976bab8dc8e02b1"
                               "46708c975bfddb7ed6008c8cdb948bb02849c910d");
    // Seven members: the six signed ones plus "sig"; with auto-accept off no "auto_accept" member
    // is added.
    EXPECT_EQ(grant.size(), 7u);
    EXPECT_FALSE(grant.contains("auto_accept"));

    const QString sig = QString::fromStdString(grant.at("sig").get<std::string>());
    EXPECT_TRUE(vault::ed25519VerifyHex(id.pubHex(), QByteArray::fromStdString(signedForm), sig));
    // The signature covers only the signed form; verifying it against the full grant JSON fails.
    EXPECT_FALSE(vault::ed25519VerifyHex(id.pubHex(), QByteArray::fromStdString(grant.dump()), sig));
}

// Setting auto-accept adds "auto_accept" as the last member and leaves it out of the signed form,
// so the signature still verifies only against grantSignedForm. One day gives expires − issued =
// 86400, and the subject is signed exactly as passed, without validation.
TEST(Grant, AutoAcceptComesLastAndIsNotSigned)
{
    const OrvaneIdentity id = OrvaneIdentity::fromSeed(vectorSeed());
    const auto grant = id.createGrant(QStringLiteral("Not A Key"), QStringLiteral("atlas"), true,
                                      QStringLiteral("push"), 1, 1700000000);
    EXPECT_EQ(grant.size(), 8u);
    EXPECT_EQ(std::prev(grant.end()).key(), "auto_accept");
    EXPECT_EQ(grant.at("auto_accept"), true);
    EXPECT_EQ(grant.at("expires").get<qint64>() - grant.at("issued").get<qint64>(), 86400);
    EXPECT_EQ(grant.at("subject"), "Not A Key"); // signed exactly as passed in
    const QString sig = QString::fromStdString(grant.at("sig").get<std::string>());
    EXPECT_TRUE(
        vault::ed25519VerifyHex(id.pubHex(), QByteArray::fromStdString(OrvaneIdentity::grantSignedForm(grant)), sig));
    EXPECT_FALSE(vault::ed25519VerifyHex(id.pubHex(), QByteArray::fromStdString(grant.dump()), sig));
}
