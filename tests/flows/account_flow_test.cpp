// Account records against a real development node: accounts that share a
// nickname, and a key ground to another account's tag. A node answers a pull
// by tag with the newest record it holds for that nickname and disc, so the
// client must ask by key whenever it knows the key, and must never take
// another key's record for the one it asked for.

#include "devnode.h"
#include "platform/memory/memory_secure_store.h"
#include "services/account/account_records.h"
#include "services/account/orvane_identity.h"
#include "services/errors.h"
#include "support/await.h"
#include "support/http_test_server.h"
#include "support/local_node.h"
#include "vault/crypto.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace orvane;
using nlohmann::ordered_json;
using orvane::test::await;
using orvane::test::failureOf;
using orvane::test::HttpReply;
using orvane::test::HttpRequest;
using orvane::test::HttpTestServer;
using orvane::test::LocalNode;

namespace {

// An account on a device of its own: its key and its store holding the
// sealed bundle, ready to publish.
struct Device {
    OrvaneIdentity identity;
    QString bundle;
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
};

Device sealed(const vault::SecretBytes &seed, const QString &password)
{
    Device d{OrvaneIdentity::fromSeed(seed), await(OrvaneIdentity::_encryptSeed(seed, password))};
    d.store->values.insert(keys::secretSeed, d.bundle);
    return d;
}

vault::SecretBytes filledSeed(unsigned char byte)
{
    return vault::SecretBytes(QByteArray(32, char(byte)));
}

// A seed whose public key begins with the two bytes of `disc`, found as
// anyone can find one: by trying seeds until a key fits (1 in 65 536). The
// seeds are tried in a fixed order, so every run finds the same one after the
// same number of tries; the bound only stops a broken key derivation from
// running forever.
std::optional<vault::SecretBytes> seedForDisc(const QString &disc)
{
    constexpr quint32 kMaxTries = 1u << 22;
    const QByteArray wanted = QByteArray::fromHex(disc.toLatin1());
    QByteArray seed(32, 'g');
    for (quint32 i = 0; i < kMaxTries; ++i) {
        qToLittleEndian(i, seed.data());
        vault::SecretBytes candidate(seed);
        if (vault::ed25519FromSeed(candidate).publicKey.startsWith(wanted))
            return candidate;
    }
    return std::nullopt;
}

// What a sign-in by the typed text and password opens on a fresh device, the
// way the sign-in forms do it: open, then keep. The failure's text otherwise.
struct SignIn {
    std::optional<std::string> pubHex;
    std::optional<std::string> failure;
    std::optional<std::string> stored; // the bundle the device then holds
};

SignIn signIn(const QString &typed, const QString &password, const QStringList &nodes)
{
    OrvaneIdentity::resetSession();
    auto store = std::make_shared<MemorySecureStore>();
    SignIn result;
    result.failure = failureOf([&]() -> QCoro::Task<> {
        AccountRecords::PulledAccount pulled = co_await AccountRecords::openForSignIn(typed, nodes, password);
        const OrvaneIdentity identity = co_await AccountRecords::keepPulled(store, std::move(pulled), password);
        result.pubHex = identity.pubHex().toStdString();
    }());
    if (const auto it = store->values.constFind(keys::secretSeed); it != store->values.constEnd())
        result.stored = it->toStdString();
    if (result.pubHex && OrvaneIdentity::sessionIdentity()->pubHex().toStdString() != *result.pubHex)
        result.failure = "the session holds another identity";
    OrvaneIdentity::resetSession();
    return result;
}

} // namespace

TEST(AccountFlow, AccountsSharingANicknameSignInByTheirFullTags)
{
    LocalNode node;
    const QStringList nodes{node.url()};
    const QString firstPassword = QStringLiteral("first twin's password");
    const QString secondPassword = QStringLiteral("second twin's password");
    const Device first = sealed(filledSeed(0x21), firstPassword);
    const Device second = sealed(filledSeed(0x22), secondPassword);
    const QString firstDisc = first.identity.disc();
    const QString secondDisc = second.identity.disc();
    ASSERT_NE(firstDisc, secondDisc);
    const QString nobody = QStringLiteral("0000");
    ASSERT_NE(nobody, firstDisc);
    ASSERT_NE(nobody, secondDisc);
    for (const Device *d : {&first, &second})
        ASSERT_TRUE(await(AccountRecords::publishAccount(d->store, d->identity, QStringLiteral("twin"), nodes)));

    struct Case {
        const char *name;
        QString typed;
        QString password;
        const Device *opens; // nothing: the sign-in fails and keeps nothing
        std::optional<std::string> failure;
    } cases[] = {
        {"first twin", QStringLiteral("twin#") + firstDisc, firstPassword, &first, std::nullopt},
        {"second twin", QStringLiteral("twin#") + secondDisc, secondPassword, &second, std::nullopt},
        {"second twin in capitals", QStringLiteral("TWIN#") + secondDisc.toUpper(), secondPassword, &second,
         std::nullopt},
        {"nickname alone", QStringLiteral("twin"), secondPassword, &second, std::nullopt},
        {"first twin's tag, second twin's password", QStringLiteral("twin#") + firstDisc, secondPassword, nullptr,
         std::nullopt},
        {"nobody's tag", QStringLiteral("twin#") + nobody, firstPassword, nullptr,
         QStringLiteral("No account found for \"twin#%1\" on any reachable node").arg(nobody).toStdString()},
    };
    for (const auto &c : cases) {
        const SignIn result = signIn(c.typed, c.password, nodes);
        if (c.opens) {
            EXPECT_EQ(result.failure, std::nullopt) << c.name;
            EXPECT_EQ(result.pubHex, c.opens->identity.pubHex().toStdString()) << c.name;
            EXPECT_EQ(result.stored, c.opens->bundle.toStdString()) << c.name;
        } else {
            EXPECT_TRUE(result.failure.has_value()) << c.name;
            if (c.failure)
                EXPECT_EQ(result.failure, c.failure) << c.name;
            EXPECT_EQ(result.stored, std::nullopt) << c.name;
        }
    }
}

TEST(AccountFlow, AKeyGroundToAnotherAccountsTagDoesNotTakeItsPlace)
{
    LocalNode node;
    const QString victimPassword = QStringLiteral("the victim's password");
    const QString attackerPassword = QStringLiteral("the attacker's password");
    const Device victim = sealed(filledSeed(0x31), victimPassword);
    const QString disc = victim.identity.disc();
    const std::optional<vault::SecretBytes> ground = seedForDisc(disc);
    ASSERT_TRUE(ground.has_value());
    const Device attacker = sealed(*ground, attackerPassword);
    ASSERT_EQ(attacker.identity.disc(), disc);
    ASSERT_NE(attacker.identity.pubHex(), victim.identity.pubHex());

    // The victim publishes, then the attacker publishes the victim's nickname
    // under the same tag, later.
    const QString nickname = QStringLiteral("victim");
    ASSERT_TRUE(await(AccountRecords::publishAccount(victim.store, victim.identity, nickname, {node.url()})));
    ASSERT_TRUE(await(AccountRecords::publishAccount(attacker.store, attacker.identity, nickname, {node.url()})));
    const std::optional<ordered_json> byTag = await(AccountRecords::_pullRecord(nickname, disc, {node.url()}));
    ASSERT_TRUE(byTag.has_value());
    ASSERT_EQ(QString::fromStdString((*byTag)["pub_hex"]), attacker.identity.pubHex())
        << "the node no longer answers a tag with its newest record; this test shows nothing";

    // A node in front that answers every pull, by key or by tag, with the
    // attacker's record, exactly as the real node holds it.
    HttpTestServer substituting;
    substituting.setHandler([&](const HttpRequest &r) {
        if (r.path == QStringLiteral("/account_pull"))
            return HttpReply::json(200, QByteArray::fromStdString(byTag->dump()));
        return HttpReply::json(404, "{}");
    });
    const QStringList nodes{substituting.base(), node.url()};

    // The victim's own record, asked for by key.
    const std::optional<ordered_json> own = await(AccountRecords::_pullRecordOf(victim.identity.pubHex(), nodes));
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(QString::fromStdString((*own)["pub_hex"]), victim.identity.pubHex());
    EXPECT_EQ(QString::fromStdString((*own)["blob"]), victim.bundle);
    EXPECT_TRUE(await(AccountRecords::meshHoldsRecordOf(victim.identity.pubHex(), nodes)));
    EXPECT_EQ(await(AccountRecords::pullMyHandleFromMesh(victim.store, victim.identity, nodes)), nickname);
    EXPECT_FALSE(await(AccountRecords::meshHoldsRecordOf(victim.identity.pubHex(), {substituting.base()})));
    for (const HttpRequest &r : substituting.requestsTo(QStringLiteral("/account_pull")))
        EXPECT_EQ(r.query, QStringLiteral("pub_hex=") + victim.identity.pubHex());

    struct Case {
        const char *name;
        QString typed;
        QString password;
        const Device *opens;
    } cases[] = {
        {"nickname, the victim's password", nickname, victimPassword, &victim},
        {"nickname, the attacker's password", nickname, attackerPassword, &attacker},
        {"full tag, the victim's password", nickname + QLatin1Char('#') + disc, victimPassword, &victim},
        {"full tag, the attacker's password", nickname + QLatin1Char('#') + disc, attackerPassword, &attacker},
    };
    for (const auto &c : cases) {
        const SignIn result = signIn(c.typed, c.password, nodes);
        EXPECT_EQ(result.failure, std::nullopt) << c.name;
        EXPECT_EQ(result.pubHex, c.opens->identity.pubHex().toStdString()) << c.name;
        EXPECT_EQ(result.stored, c.opens->bundle.toStdString()) << c.name;
    }
}
