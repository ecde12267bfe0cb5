/*
 * Tests AccountRecords, which builds and checks signed account records, publishes them to nodes,
 * searches and pulls them back, and opens a pulled record with a password into the secure store
 * and the session. AccountNode wraps an HttpTestServer that plays a node. Each test passes a list
 * of node base URLs, then checks the requests the servers logged and what the MemorySecureStore
 * holds. A few accounts are sealed once per run from fixed seeds, and recordOf signs a record for
 * any of them with a chosen nickname and issued time. The Accounts fixture resets the session
 * identity around each test, so one test's sign-in cannot leak into the next.
 */
#include "platform/memory/memory_secure_store.h"
#include "services/account/account_records.h"
#include "support/await.h"
#include "support/http_test_server.h"
#include "support/vectors.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using nlohmann::ordered_json;
namespace v = orvane::test::vectors;

namespace {

// Put in node lists to check that a node that cannot be reached is passed over for the next one.
// None of the test servers here is at this address.
const QString kDeadNode = QStringLiteral("http://127.0.0.1:1");

// Known-answer canonical text for the vector account. It is compact, its keys are in sorted order
// (blob, disc, handle, issued, pub_hex), and the sealed bundle is embedded as a JSON string. The
// published record uses a different key order, which the first test relies on.
const std::string kVectorCanonical =
    R"({"blob":"{\"v\":1,\"salt\":\"AAECAwQFBgcICQoLDA0ODw==\",\"nonce\":\"AAECAwQFBgcICQoL\",\"ct\":\"MX+uda0ZRj8yfFz6XVP2PAghg/kGEmv74GPgWdiJAqU=\",\"tag\":\"MzzDI609eFzRKyjbDdvlNQ==\"}","disc":"d75a","handle":"alice","issued":1700000000,"pub_hex":"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"})";
// Expected hex signature by the vector key over kVectorCanonical. The two adjacent literals join
// into one 128-digit string.
const QString kVectorSig = QStringLiteral("0f31b9b7c8cc70b78a427c9e16edf78df5ef25c8ce8eedfa52436aca9a7d9373"
                                          "28549a56654b8780e8dc11d1aa5a85745b2adebcc2cabdbf1f2ccba75849900d");

// One account: its identity and its sealed bundle.
struct Account {
    OrvaneIdentity identity;
    // The seed sealed under a password, in the exact text a record carries as its blob.
    QString bundle;
};

// Builds a 32-byte seed with every byte equal to the argument. The tests pass distinct values so
// that each account has its own seed.
vault::SecretBytes filledSeed(unsigned char byte)
{
    QByteArray raw(32, char(byte));
    return vault::SecretBytes(raw);
}

// The vector account, and two more (sealed once per run: Argon2id is slow).
const Account &vectorAccount()
{
    // Uses the precomputed v::bundle, so this account costs no sealing. Function-local statics are
    // built on first use and then shared by every test in the run.
    static const Account a{OrvaneIdentity::fromSeed(vault::SecretBytes(vault::unhex(v::seedHex))), v::bundle};
    return a;
}
const Account &samePasswordAccount()
{
    // Seed 7 sealed under v::password, the vector account's password. This gives tests two
    // accounts that the same password opens. await blocks until the seal is done.
    static const Account a{OrvaneIdentity::fromSeed(filledSeed(7)),
                           await(OrvaneIdentity::_encryptSeed(filledSeed(7), v::password))};
    return a;
}
const QString kOtherPassword = QStringLiteral("another password entirely");
const Account &otherPasswordAccount()
{
    // Seed 9 sealed under kOtherPassword, so v::password does not open it.
    static const Account a{OrvaneIdentity::fromSeed(filledSeed(9)),
                           await(OrvaneIdentity::_encryptSeed(filledSeed(9), kOtherPassword))};
    return a;
}

// The defaults match the handle and issued in kVectorCanonical. As a result,
// recordOf(vectorAccount()) rebuilds the known-answer record exactly.
ordered_json recordOf(const Account &a, const QString &nickname = QStringLiteral("alice"), qint64 issued = 1700000000)
{
    return AccountRecords::_buildRecord(a.identity, nickname, a.bundle, issued);
}

QByteArray dumped(const ordered_json &j)
{
    // dump() with no indent gives compact text, and ordered_json keeps insertion order. The bytes
    // therefore match what the code under test sends for the same record.
    return QByteArray::fromStdString(j.dump());
}

// A node that answers account pulls from a table keyed by disc (and by
// pub_hex), and searches with a fixed list. With everyPull set, it answers
// every pull, by key or by tag, with that one record.
struct AccountNode {
    HttpTestServer server;
    // Answers pulls that carry no pub_hex query, looked up by the disc query value.
    QHash<QString, ordered_json> byDisc;
    // Answers pulls that carry a non-empty pub_hex query.
    QHash<QString, ordered_json> byKey;
    // When set, this takes precedence over both tables, so any pull gets this record whatever it
    // asks for.
    std::optional<ordered_json> everyPull;
    // By default a search answers with an empty list.
    QByteArray searchAnswer = R"({"accounts":[]})";

    AccountNode()
    {
        // The handler checks in this order: search path first, then pull. For a pull, everyPull
        // wins, then a non-empty pub_hex, then disc. A missing entry and any other path both get
        // 404 with "{}".
        server.setHandler([this](const HttpRequest &r) {
            if (r.path == QStringLiteral("/account_search"))
                return HttpReply::json(200, searchAnswer);
            if (r.path == QStringLiteral("/account_pull")) {
                if (everyPull)
                    return HttpReply::json(200, dumped(*everyPull));
                const QString key = r.queryValue(QStringLiteral("pub_hex"));
                if (!key.isEmpty())
                    return byKey.contains(key) ? HttpReply::json(200, dumped(byKey.value(key)))
                                               : HttpReply::json(404, "{}");
                const QString disc = r.queryValue(QStringLiteral("disc"));
                return byDisc.contains(disc) ? HttpReply::json(200, dumped(byDisc.value(disc)))
                                             : HttpReply::json(404, "{}");
            }
            return HttpReply::json(404, "{}");
        });
    }
    // The record answers a pull by its tag and one by its key.
    void hold(const ordered_json &record)
    {
        // The record must carry string disc and pub_hex fields. A second record with the same disc
        // or key replaces the earlier one in that table.
        byDisc.insert(QString::fromStdString(record["disc"]), record);
        byKey.insert(QString::fromStdString(record["pub_hex"]), record);
    }
    // Base URL to put in a node list.
    QString base() const { return server.base(); }
};

// Wraps the records as {"accounts":[...]} in the order given, which is how a node answers a
// search.
QByteArray searchOf(std::initializer_list<ordered_json> records)
{
    ordered_json answer;
    answer["accounts"] = ordered_json::array();
    for (const auto &r : records)
        answer["accounts"].push_back(r);
    return dumped(answer);
}

class Accounts : public ::testing::Test {
protected:
    // The session identity and password are process-wide, so they are cleared before and after
    // each test.
    void SetUp() override { OrvaneIdentity::resetSession(); }
    void TearDown() override { OrvaneIdentity::resetSession(); }
    // Returns what the store holds under keys::secretSeed, or nullopt when nothing is there. Tests
    // use it to tell a bundle left as it was from one that was replaced.
    std::optional<QString> storedBundle() const
    {
        auto it = store->values.constFind(keys::secretSeed);
        return it == store->values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    // gtest builds a new fixture for each test, so every test starts with an empty store.
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
};

} // namespace

TEST(AccountRecord, CanonicalFormAndSignatureMatchTheKnownAnswer)
{
    const Account &a = vectorAccount();
    // Gives the fields directly, so this checks the canonical text alone, apart from any record
    // building.
    EXPECT_EQ(AccountRecords::_accountCanonical(v::pubHex, QStringLiteral("alice"), QStringLiteral("d75a"), v::bundle,
                                                1700000000),
              kVectorCanonical);
    // The nickname goes in with surrounding spaces. The signature still equals kVectorSig, which
    // is over "alice", so building trims the nickname before signing.
    const ordered_json record =
        AccountRecords::_buildRecord(a.identity, QStringLiteral("  alice "), v::bundle, 1700000000);
    EXPECT_EQ(QString::fromStdString(record["sig"]), kVectorSig);
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it)
        keys.push_back(it.key());
    // The record's own key order is the publishing order, not the sorted order of the canonical
    // text.
    EXPECT_EQ(keys, (std::vector<std::string>{"pub_hex", "handle", "disc", "blob", "issued", "sig"}));
    EXPECT_EQ(record["handle"], "alice");
    EXPECT_TRUE(AccountRecords::_recordVerifies(record));
    // The signature covers exactly the canonical bytes, no other form.
    ordered_json unsignedRecord = record;
    unsignedRecord.erase("sig");
    // Dumping the record without its sig gives the publishing key order. That differs from
    // kVectorCanonical, so a check must rebuild the canonical text rather than sign or verify the
    // record as sent.
    EXPECT_FALSE(vault::ed25519VerifyHex(v::pubHex, QByteArray::fromStdString(unsignedRecord.dump()), kVectorSig));
}

TEST(AccountRecord, AlteredOrMistypedRecordsDoNotVerify)
{
    // Every case changes one copy of this verified record.
    const ordered_json good = recordOf(vectorAccount());
    struct Case {
        const char *name;
        std::function<void(ordered_json &)> alter;
    } cases[] = {
        {"other handle", [](ordered_json &r) { r["handle"] = "mallory"; }},
        {"other key", [](ordered_json &r) { r["pub_hex"] = samePasswordAccount().identity.pubHex().toStdString(); }},
        {"other blob", [](ordered_json &r) { r["blob"] = samePasswordAccount().bundle.toStdString(); }},
        {"later issued", [](ordered_json &r) { r["issued"] = 1700000001; }},
        {"issued as float", [](ordered_json &r) { r["issued"] = 1700000000.0; }},
        {"issued as text", [](ordered_json &r) { r["issued"] = "1700000000"; }},
        {"no sig", [](ordered_json &r) { r.erase("sig"); }},
        {"sig not hex", [](ordered_json &r) { r["sig"] = "zz"; }},
        {"no blob", [](ordered_json &r) { r.erase("blob"); }},
    };
    // Each case starts from a fresh copy, so alterations never add up.
    for (const auto &c : cases) {
        ordered_json r = good;
        c.alter(r);
        EXPECT_FALSE(AccountRecords::_recordVerifies(r)) << c.name;
    }
}

TEST_F(Accounts, PublishGoesToTheFirstNodeThatAccepts)
{
    // publishAccount reads the sealed bundle from the store rather than taking it as an argument.
    store->values.insert(keys::secretSeed, v::bundle);
    HttpTestServer accepting, never;
    accepting.route(QStringLiteral("/account_publish"), HttpReply::json(200, R"({"ok":true})"));
    never.route(QStringLiteral("/account_publish"), HttpReply::json(200, R"({"ok":true})"));
    HttpTestServer refusing;
    refusing.route(QStringLiteral("/account_publish"), HttpReply::json(403, "{}"));

    // Node order is dead, then refusing (403), then accepting with a trailing slash, then never.
    // The call should skip the first two, succeed at accepting, and stop there.
    EXPECT_TRUE(
        await(AccountRecords::publishAccount(store, vectorAccount().identity, QStringLiteral(" alice "),
                                             {kDeadNode, refusing.base(), accepting.base() + "/", never.base()})));
    // never also accepts, so its empty log shows that publishing stops at the first node that
    // answers 200.
    EXPECT_TRUE(never.requests().isEmpty());
    ASSERT_EQ(accepting.requests().size(), 1);
    const HttpRequest &r = accepting.requests()[0];
    EXPECT_EQ(r.method, QByteArray("POST"));
    // The trailing slash on accepting's base URL does not produce a doubled slash in the path.
    EXPECT_EQ(r.path, QStringLiteral("/account_publish"));
    EXPECT_TRUE(r.headers.value("content-type").startsWith("application/json"));
    EXPECT_TRUE(r.headers.value("x-orvane-token").isEmpty());
    const auto sent = ordered_json::parse(r.body.toStdString());
    EXPECT_TRUE(AccountRecords::_recordVerifies(sent));
    EXPECT_EQ(sent["handle"], "alice");
    EXPECT_EQ(sent["blob"], v::bundle.toStdString());
    // The body is byte-for-byte the compact dump of the parsed record, so no spacing or key
    // reordering was added.
    EXPECT_EQ(r.body, dumped(sent)); // compact, keys in publishing order
    // The first 12 bytes are the opening brace plus "pub_hex" as the first key, which confirms the
    // publishing key order on the wire.
    EXPECT_EQ(r.body.left(12), QByteArray(R"({"pub_hex":")"));

    // Refused everywhere: false, and changeHandle keeps nothing.
    EXPECT_FALSE(await(AccountRecords::changeHandle(store, vectorAccount().identity, QStringLiteral("bob"),
                                                    {refusing.base(), kDeadNode})));
    EXPECT_FALSE(await(AccountRecords::savedHandle(store)).has_value());
    // " bob " is published and then saved trimmed as "bob". The handle is saved only after a node
    // accepts.
    EXPECT_TRUE(await(
        AccountRecords::changeHandle(store, vectorAccount().identity, QStringLiteral(" bob "), {accepting.base()})));
    EXPECT_EQ(await(AccountRecords::savedHandle(store)), QStringLiteral("bob"));
}

TEST_F(Accounts, PublishWithoutASealedBundleIsAStateError)
{
    // With no bundle under keys::secretSeed, publishing fails with this message instead of sending
    // anything.
    EXPECT_EQ(failureOf(AccountRecords::publishAccount(store, vectorAccount().identity, QStringLiteral("alice"),
                                                       {kDeadNode})),
              "No encrypted bundle to export");
}

TEST_F(Accounts, SearchMergesEveryNodeByKeyKeepingTheNewest)
{
    const ordered_json a10 = recordOf(vectorAccount(), QStringLiteral("alice"), 10);
    const ordered_json a12 = recordOf(vectorAccount(), QStringLiteral("alice"), 12);
    const ordered_json b5 = recordOf(samePasswordAccount(), QStringLiteral("alice"), 5);
    const ordered_json b5again = recordOf(samePasswordAccount(), QStringLiteral("alicia"), 5);
    const ordered_json c1 = recordOf(otherPasswordAccount(), QStringLiteral("alice"), 1);
    AccountNode first, second, third;
    // a10 and b5 come from two different keys, so the merge keeps them apart.
    first.searchAnswer = searchOf({a10, b5});
    // A tie keeps the stored record; an entry without pub_hex ends this node's answer.
    second.searchAnswer = dumped(ordered_json::parse("{\"accounts\":[" + b5again.dump() + "," + a12.dump() +
                                                     ",{\"issued\":99}," + c1.dump() + "]}"));
    // "accounts" is not an array, so this node adds nothing and does not fail the search.
    third.searchAnswer = R"({"accounts":"none"})";

    // Trace of the expected result. first gives a10 and b5, and the dead node is skipped. second's
    // b5again ties b5 on issued 5, so b5 stays, and a12 (issued 12) replaces a10. The entry with
    // no pub_hex stops reading second's list, so c1 is never counted. third adds nothing, leaving
    // a12 then b5.
    const auto found = await(AccountRecords::searchHandle(QStringLiteral("Al ice#3fa0"),
                                                          {first.base(), kDeadNode, second.base(), third.base()}));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0], a12);
    EXPECT_EQ(found[1], b5);
    // Sent as typed, form-encoded, to every node.
    EXPECT_EQ(first.server.requests()[0].query, QStringLiteral("handle=Al+ice%233fa0"));
    // The malformed answer from third is still asked exactly once.
    EXPECT_EQ(third.server.requests().size(), 1);
}

TEST_F(Accounts, PullAndUnlockOpensTheRecordAndReplacesTheStoredAccount)
{
    // A different account is stored first, so the test can show it gets replaced.
    store->values.insert(keys::secretSeed, samePasswordAccount().bundle);
    AccountNode empty, node;
    // The record is signed with nickname "Alice", matching the handle sent in the pull.
    node.hold(recordOf(vectorAccount(), QStringLiteral("Alice")));
    const OrvaneIdentity id = await(AccountRecords::pullAndUnlock(
        store, QStringLiteral("D75A"), QStringLiteral("Alice"), {kDeadNode, empty.base(), node.base()}, v::password));
    EXPECT_EQ(id.pubHex(), v::pubHex);
    // On success the pulled blob replaces the stored bundle, and the session takes both the
    // identity and the typed password.
    EXPECT_EQ(storedBundle(), v::bundle);
    ASSERT_TRUE(OrvaneIdentity::sessionIdentity().has_value());
    EXPECT_EQ(OrvaneIdentity::sessionIdentity()->pubHex(), v::pubHex);
    EXPECT_EQ(OrvaneIdentity::sessionPassword(), v::password);
    // The disc lower-cased, the nickname as given.
    const HttpRequest &r = node.server.requests()[0];
    // "D75A" was passed in, so the disc is lower-cased before it is sent.
    EXPECT_EQ(r.queryValue(QStringLiteral("disc")), QStringLiteral("d75a"));
    EXPECT_EQ(r.queryValue(QStringLiteral("handle")), QStringLiteral("Alice"));
}

TEST_F(Accounts, PullAndUnlockFailuresWriteNothing)
{
    store->values.insert(keys::secretSeed, samePasswordAccount().bundle);
    const ordered_json genuine = recordOf(vectorAccount());
    // Changing the handle leaves the sig over the old canonical text, so this record no longer
    // verifies.
    ordered_json forged = genuine; // the genuine signature over another nickname
    forged["handle"] = "mallory";
    AccountNode none, forging, mismatch, otherKey;
    forging.hold(forged);
    // Another account, signed by its own key, answering for alice#d75a: the
    // password typed is its own, but the tag names a key beginning d75a.
    otherKey.byDisc.insert(QStringLiteral("d75a"), recordOf(otherPasswordAccount()));
    // A record whose key owner signed someone else's bundle: its seed is not its key.
    mismatch.byDisc.insert(
        QStringLiteral("d75a"),
        AccountRecords::_buildRecord(samePasswordAccount().identity, QStringLiteral("alice"), v::bundle, 1700000000));

    // Each case gives the nodes to ask and the password to type. Every listed outcome reports the
    // same not-found message, whether nothing was found or what was found was refused.
    struct Case {
        const char *name;
        QStringList nodes;
        QString password;
        std::string message;
    } cases[] = {
        {"nothing anywhere",
         {kDeadNode, none.base()},
         v::password,
         "No account found for \"alice#d75a\" on any reachable node"},
        {"only a forged record",
         {forging.base()},
         v::password,
         "No account found for \"alice#d75a\" on any reachable node"},
        {"only a record whose seed is another key",
         {mismatch.base()},
         v::password,
         "No account found for \"alice#d75a\" on any reachable node"},
        {"only a record of a key outside the tag",
         {otherKey.base()},
         kOtherPassword,
         "No account found for \"alice#d75a\" on any reachable node"},
    };
    // After each failure the previous bundle must still be stored and no one must be signed in.
    for (const auto &c : cases) {
        EXPECT_EQ(failureOf(AccountRecords::pullAndUnlock(store, QStringLiteral("d75a"), QStringLiteral("alice"),
                                                          c.nodes, c.password)),
                  c.message)
            << c.name;
        EXPECT_EQ(storedBundle(), samePasswordAccount().bundle) << c.name;
        EXPECT_FALSE(OrvaneIdentity::sessionIdentity().has_value()) << c.name;
    }

    // A wrong password fails with the opening's own error and writes nothing.
    AccountNode genuineNode;
    // The genuine record verifies, but kOtherPassword does not open it. The error comes from
    // opening, so the test checks only that there is one.
    genuineNode.hold(genuine);
    EXPECT_TRUE(failureOf(AccountRecords::pullAndUnlock(store, QStringLiteral("d75a"), QStringLiteral("alice"),
                                                        {genuineNode.base()}, kOtherPassword))
                    .has_value());
    EXPECT_EQ(storedBundle(), samePasswordAccount().bundle);

    // A forged answer is passed over for the genuine one further down the list.
    const OrvaneIdentity id =
        await(AccountRecords::pullAndUnlock(store, QStringLiteral("d75a"), QStringLiteral("alice"),
                                            {forging.base(), mismatch.base(), genuineNode.base()}, v::password));
    // forging and mismatch come first in the list and are both passed over, and the genuine record
    // is then unlocked and stored.
    EXPECT_EQ(id.pubHex(), v::pubHex);
    EXPECT_EQ(storedBundle(), v::bundle);
    // _pullRecord already skips the forged answer and returns the next node's genuine record
    // unchanged.
    EXPECT_TRUE(await(AccountRecords::_pullRecord(QStringLiteral("alice"), QStringLiteral("d75a"),
                                                  {forging.base(), genuineNode.base()})) == genuine);
    EXPECT_FALSE(await(AccountRecords::_pullRecord(QStringLiteral("alice"), QStringLiteral("d75a"), {forging.base()}))
                     .has_value());
    // otherKey's record verifies under its own key, yet _pullRecord refuses it. So pulling by tag
    // also checks that the record's key matches the disc it was asked for.
    EXPECT_FALSE(await(AccountRecords::_pullRecord(QStringLiteral("alice"), QStringLiteral("d75a"), {otherKey.base()}))
                     .has_value());
}

TEST_F(Accounts, NicknameSignInOpensTheOneAccountTheTypedPasswordFits)
{
    // "previous" is an arbitrary placeholder bundle, so a replacement is easy to spot.
    store->values.insert(keys::secretSeed, QStringLiteral("previous"));
    AccountNode node;
    const ordered_json mine = recordOf(vectorAccount());
    const ordered_json theirs = recordOf(otherPasswordAccount());
    node.hold(mine);
    node.hold(theirs);
    ordered_json shortKey;
    // A two-character key, which the sign-in must not try to pull.
    shortKey["pub_hex"] = "d7";
    // theirs does not open with v::password, and mine does. The one account that opens is
    // unlocked.
    node.searchAnswer = searchOf({theirs, shortKey, mine});

    const OrvaneIdentity id =
        await(AccountRecords::pullAndUnlockByHandle(store, QStringLiteral("alice"), {node.base()}, v::password));
    EXPECT_EQ(id.pubHex(), v::pubHex);
    EXPECT_EQ(storedBundle(), v::bundle);
    EXPECT_EQ(OrvaneIdentity::sessionIdentity()->pubHex(), v::pubHex);
    // Every candidate was pulled, by the key the search listed; the short key never.
    QStringList asked;
    // Pulls are made by key and in the listed order. mine and theirs carry the same issued time.
    for (const HttpRequest &r : node.server.requestsTo(QStringLiteral("/account_pull")))
        asked.append(r.query);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("pub_hex=") + otherPasswordAccount().identity.pubHex(),
                                  QStringLiteral("pub_hex=") + v::pubHex}));
}

TEST_F(Accounts, NicknameSignInRefusals)
{
    store->values.insert(keys::secretSeed, QStringLiteral("previous"));
    const ordered_json mine = recordOf(vectorAccount());
    // twin is a second account that v::password also opens, which makes the name ambiguous.
    const ordered_json twin = recordOf(samePasswordAccount());
    const ordered_json theirs = recordOf(otherPasswordAccount());
    ordered_json forgedTwin = twin; // the twin's key, with the vector account's bundle
    // The twin's key and signature now sit over the vector seed's bundle. The signature no longer
    // covers the blob, and the seed inside is not the twin's key.
    forgedTwin["blob"] = v::bundle.toStdString();

    AccountNode nobody, twins, strangers, lying, partial;
    twins.hold(mine);
    twins.hold(twin);
    twins.searchAnswer = searchOf({mine, twin});
    strangers.hold(theirs);
    strangers.searchAnswer = searchOf({theirs});
    // A search that names a key whose record no node returns.
    partial.searchAnswer = searchOf({mine});
    // A forged record for a listed key is a failed candidate, not a second match.
    lying.hold(mine);
    // A later hold of forgedTwin is avoided on purpose. Both tables are filled by hand so that
    // lying answers for the twin's key and disc with the forged record.
    lying.byDisc.insert(QString::fromStdString(twin["disc"]), forgedTwin);
    lying.byKey.insert(QString::fromStdString(twin["pub_hex"]), forgedTwin);
    lying.searchAnswer = searchOf({mine, twin});

    // A nullopt message means the sign-in is expected to succeed.
    struct Case {
        const char *name;
        QString node;
        std::optional<std::string> message;
    } cases[] = {
        {"nothing found", nobody.base(), "No account named \"alice\" on any reachable node"},
        {"two accounts, one password", twins.base(),
         "Multiple accounts named \"alice\" decrypt with that password. Sign in with your full tag (handle#xxxx) "
         "instead."},
        {"wrong password", strangers.base(), "Wrong password, or no account by that name"},
        {"record missing", partial.base(), "No account found for \"alice#d75a\" on any reachable node"},
        {"forged twin", lying.base(), std::nullopt},
    };
    for (const auto &c : cases) {
        // Each case starts signed out with the placeholder stored, because a successful case
        // changes both.
        OrvaneIdentity::resetSession();
        store->values.insert(keys::secretSeed, QStringLiteral("previous"));
        const auto failure =
            failureOf(AccountRecords::pullAndUnlockByHandle(store, QStringLiteral("alice"), {c.node}, v::password));
        EXPECT_EQ(failure, c.message) << c.name;
        if (c.message) {
            EXPECT_EQ(storedBundle(), QStringLiteral("previous")) << c.name;
            EXPECT_FALSE(OrvaneIdentity::sessionIdentity().has_value()) << c.name;
        } else {
            EXPECT_EQ(storedBundle(), v::bundle) << c.name;
        }
    }
}

TEST_F(Accounts, ANicknameSignInTakesFromAPullByKeyOnlyThatKeysOwnRecord)
{
    const ordered_json mine = recordOf(vectorAccount());
    ordered_json altered = mine;
    altered["handle"] = "mallory";
    struct Case {
        const char *name;
        ordered_json answer; // what the first node answers every pull with
    } cases[] = {
        // Signed by its own key and sealed under the same password: only the
        // key it carries tells it apart.
        {"another key's record", recordOf(samePasswordAccount())},
        {"the key's record, altered", altered},
        {"the key's signature over another key's seed",
         AccountRecords::_buildRecord(vectorAccount().identity, QStringLiteral("alice"), samePasswordAccount().bundle,
                                      1700000000)},
    };
    for (const auto &c : cases) {
        AccountNode substituting, genuine;
        // The substituting node answers every pull, by key or by tag, with the case's record, no
        // matter what was asked.
        substituting.everyPull = c.answer;
        substituting.searchAnswer = searchOf({mine});
        genuine.hold(mine);

        OrvaneIdentity::resetSession();
        store->values.insert(keys::secretSeed, QStringLiteral("previous"));
        // Only the substituting node is asked. Its record is not accepted as the listed key's, so
        // no candidate opens and the wrong-password message is reported.
        EXPECT_EQ(failureOf(AccountRecords::pullAndUnlockByHandle(store, QStringLiteral("alice"), {substituting.base()},
                                                                  v::password)),
                  "Wrong password, or no account by that name")
            << c.name;
        EXPECT_EQ(storedBundle(), QStringLiteral("previous")) << c.name;
        EXPECT_FALSE(OrvaneIdentity::sessionIdentity().has_value()) << c.name;

        // With the genuine node after it, the refused answer is passed over and the real account
        // opens.
        const OrvaneIdentity id = await(AccountRecords::pullAndUnlockByHandle(
            store, QStringLiteral("alice"), {substituting.base(), genuine.base()}, v::password));
        EXPECT_EQ(id.pubHex(), v::pubHex) << c.name;
        EXPECT_EQ(storedBundle(), v::bundle) << c.name;
        // Every pull sent to the substituting node asked for the vector key, and the answer was
        // judged against that key.
        for (const HttpRequest &r : substituting.server.requestsTo(QStringLiteral("/account_pull")))
            EXPECT_EQ(r.query, QStringLiteral("pub_hex=") + v::pubHex) << c.name;
    }
}

// Case by case: the disc is exactly four hex digits after the last '#', in any case, and is
// returned lower-cased. The nickname keeps its case and may itself contain '#'. An empty nickname
// or disc, three or five digits, a non-hex digit, or a trailing '#' gives nullopt.
TEST(AccountRecord, AFullTagIsANameAndFourHexDigitsAfterTheLastHash)
{
    struct Case {
        QString typed;
        std::optional<std::pair<QString, QString>> tag; // nickname, disc
    } cases[] = {
        {QStringLiteral("twin#dbc4"), std::pair{QStringLiteral("twin"), QStringLiteral("dbc4")}},
        {QStringLiteral("Twin#DBC4"), std::pair{QStringLiteral("Twin"), QStringLiteral("dbc4")}},
        {QStringLiteral("a#b#0f9e"), std::pair{QStringLiteral("a#b"), QStringLiteral("0f9e")}},
        {QStringLiteral("twin"), std::nullopt},
        {QStringLiteral("#dbc4"), std::nullopt},
        {QStringLiteral("twin#"), std::nullopt},
        {QStringLiteral("twin#dbc"), std::nullopt},
        {QStringLiteral("twin#dbc45"), std::nullopt},
        {QStringLiteral("twin#dbg4"), std::nullopt},
        {QStringLiteral("twin#dbc4#"), std::nullopt},
    };
    for (const auto &c : cases) {
        const auto tag = AccountRecords::splitTag(c.typed);
        // If parsing succeeded or failed the wrong way, the remaining field checks would be
        // meaningless, so this stops the case.
        ASSERT_EQ(tag.has_value(), c.tag.has_value()) << c.typed.toStdString();
        if (tag) {
            EXPECT_EQ(tag->nickname, c.tag->first) << c.typed.toStdString();
            EXPECT_EQ(tag->disc, c.tag->second) << c.typed.toStdString();
        }
    }
}

TEST_F(Accounts, ASignInByFullTagPullsThatTagAndKeepsTheNicknameWithoutIt)
{
    AccountNode node;
    // The node can answer both a pull by tag and a search followed by a pull by key.
    node.hold(recordOf(vectorAccount()));
    node.searchAnswer = searchOf({recordOf(vectorAccount())});
    struct Case {
        const char *name;
        QString typed;
        std::optional<std::string> failure;
        QString pull; // the query of the pull
    } cases[] = {
        {"full tag", QStringLiteral("alice#d75a"), std::nullopt, QStringLiteral("handle=alice&disc=d75a")},
        {"capital disc", QStringLiteral("alice#D75A"), std::nullopt, QStringLiteral("handle=alice&disc=d75a")},
        {"nobody's tag", QStringLiteral("alice#0000"), "No account found for \"alice#0000\" on any reachable node",
         QStringLiteral("handle=alice&disc=0000")},
        {"bare nickname", QStringLiteral("alice"), std::nullopt, QStringLiteral("pub_hex=") + v::pubHex},
    };
    for (const auto &c : cases) {
        // Clears the log so each case counts only its own pulls.
        node.server.clearRequests();
        std::optional<AccountRecords::PulledAccount> pulled;
        // The coroutine lambda is called at once. It writes the opened account into pulled by
        // reference, and failureOf turns the task into its error message or nullopt.
        const auto failure = failureOf([&]() -> QCoro::Task<> {
            pulled = co_await AccountRecords::openForSignIn(c.typed, {node.base()}, v::password);
        }());
        EXPECT_EQ(failure, c.failure) << c.name;
        const auto pulls = node.server.requestsTo(QStringLiteral("/account_pull"));
        ASSERT_EQ(pulls.size(), 1) << c.name;
        EXPECT_EQ(pulls[0].query, c.pull) << c.name;
        if (!c.failure) {
            ASSERT_TRUE(pulled.has_value()) << c.name;
            EXPECT_EQ(pulled->identity.pubHex(), v::pubHex) << c.name;
            EXPECT_EQ(pulled->blob, v::bundle) << c.name;
            // The returned nickname is the part before the tag, not the full tag that was typed.
            EXPECT_EQ(pulled->nickname, QStringLiteral("alice")) << c.name;
        }
    }
    // Opening writes nothing and signs nobody in.
    EXPECT_TRUE(store->values.isEmpty());
    EXPECT_FALSE(OrvaneIdentity::sessionIdentity().has_value());
}

TEST_F(Accounts, MyNicknameComesFromARecordThisKeySigned)
{
    const OrvaneIdentity me = vectorAccount().identity;
    AccountNode emptyHandle, otherKey, forged, genuine, later;
    // Validly signed by this key, but with an empty nickname, which is not taken as a handle.
    ordered_json blank = recordOf(vectorAccount(), QString());
    emptyHandle.byKey.insert(me.pubHex(), blank);
    // Held under this key's pub_hex but signed by another key, so it is passed over.
    otherKey.byKey.insert(me.pubHex(), recordOf(otherPasswordAccount(), QStringLiteral("mallory")));
    ordered_json altered = recordOf(vectorAccount());
    altered["handle"] = "mallory";
    forged.byKey.insert(me.pubHex(), altered);
    genuine.byKey.insert(me.pubHex(), recordOf(vectorAccount(), QStringLiteral("alice")));
    later.byKey.insert(me.pubHex(), recordOf(vectorAccount(), QStringLiteral("zed")));

    // Nodes are asked in order until one returns a usable record. Here emptyHandle, otherKey and
    // forged are passed over, genuine gives "alice", and that value is saved.
    EXPECT_EQ(
        await(AccountRecords::pullMyHandleFromMesh(
            store, me, {kDeadNode, emptyHandle.base(), otherKey.base(), forged.base(), genuine.base(), later.base()})),
        QStringLiteral("alice"));
    EXPECT_EQ(await(AccountRecords::savedHandle(store)), QStringLiteral("alice"));
    // later would have given "zed". Its empty log shows that the search stops at the first good
    // answer.
    EXPECT_TRUE(later.server.requests().isEmpty());
    EXPECT_EQ(genuine.server.requests()[0].query, QStringLiteral("pub_hex=") + me.pubHex());
    // With only the altered record on offer, nothing is found.
    EXPECT_FALSE(await(AccountRecords::pullMyHandleFromMesh(store, me, {forged.base()})).has_value());
}

TEST_F(Accounts, TheNicknameIsKeptTrimmed)
{
    EXPECT_FALSE(await(AccountRecords::savedHandle(store)).has_value());
    // Leading spaces and a trailing tab are both trimmed before storing.
    await(AccountRecords::saveHandle(store, QStringLiteral("  alice\t")));
    // The handle is stored under keys::handle, apart from the sealed seed.
    EXPECT_EQ(store->values.value(keys::handle), QStringLiteral("alice"));
    EXPECT_EQ(await(AccountRecords::savedHandle(store)), QStringLiteral("alice"));
}

namespace {

// A sealed bundle that fails to open before any key derivation (its salt is
// too short), so that tests with many accounts stay quick.
const QString kCheapBadBundle =
    QStringLiteral(R"({"v":1,"salt":"AAECAwQFBgc=","nonce":"AAECAwQFBgcICQoL","ct":"AAAA","tag":"AAAA"})");

// An account of its own key whose bundle no password opens.
Account unopenable(unsigned char seedByte)
{
    // Each seed byte gives its own key, and the bundle fails to open quickly, which keeps the
    // decoy accounts cheap.
    return Account{OrvaneIdentity::fromSeed(filledSeed(seedByte)), kCheapBadBundle};
}

// The vector account's seed sealed under another password: the record it
// published before its owner changed the password.
const Account &staleVectorAccount()
{
    // Costs one more slow seal, done once per run. The key equals the vector account's key, but
    // v::password does not open the bundle.
    static const Account a{
        vectorAccount().identity,
        await(OrvaneIdentity::_encryptSeed(vault::SecretBytes(vault::unhex(v::seedHex)), kOtherPassword))};
    return a;
}

// Same as searchOf, for a list built at run time.
QByteArray searchOfList(const QList<ordered_json> &records)
{
    ordered_json answer;
    answer["accounts"] = ordered_json::array();
    for (const auto &r : records)
        answer["accounts"].push_back(r);
    return dumped(answer);
}

} // namespace

TEST_F(Accounts, ARecordThatDoesNotOpenIsPassedOverForTheNextNodesRecord)
{
    // The first node still has the record sealed under the old password.
    AccountNode stale, current;
    // stale is issued earlier than current, and only current's record opens with v::password.
    stale.hold(recordOf(staleVectorAccount(), QStringLiteral("alice"), 1700000000));
    current.hold(recordOf(vectorAccount(), QStringLiteral("alice"), 1700000100));
    // Only stale answers the search. current keeps the default empty search answer.
    stale.searchAnswer = searchOf({recordOf(staleVectorAccount(), QStringLiteral("alice"), 1700000000)});

    // By tag, stale's record fails to open, and current's record for the same tag is tried next.
    const OrvaneIdentity byTag = await(AccountRecords::pullAndUnlock(
        store, QStringLiteral("d75a"), QStringLiteral("alice"), {stale.base(), current.base()}, v::password));
    EXPECT_EQ(byTag.pubHex(), v::pubHex);
    EXPECT_EQ(storedBundle(), v::bundle);

    store->values.insert(keys::secretSeed, QStringLiteral("previous"));
    OrvaneIdentity::resetSession();
    // By name, the single listed key is pulled from each node in turn, so current's record opens
    // after stale's fails.
    const OrvaneIdentity byName = await(AccountRecords::pullAndUnlockByHandle(
        store, QStringLiteral("alice"), {stale.base(), current.base()}, v::password));
    EXPECT_EQ(byName.pubHex(), v::pubHex);
    EXPECT_EQ(storedBundle(), v::bundle);

    // Only records that do not open: the wrong password is reported, nothing written.
    store->values.insert(keys::secretSeed, QStringLiteral("previous"));
    // The same node is listed twice and both answers fail to open. That is reported as a failure,
    // and nothing is written.
    EXPECT_TRUE(failureOf(AccountRecords::pullAndUnlock(store, QStringLiteral("d75a"), QStringLiteral("alice"),
                                                        {stale.base(), stale.base()}, v::password))
                    .has_value());
    EXPECT_EQ(storedBundle(), QStringLiteral("previous"));
}

TEST_F(Accounts, ANicknameSignInTriesOnlyTheNewestFewAndSaysSo)
{
    // Real wall-clock time is used because the ranking compares issued times against the current
    // time, as the future-dated case needs.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const ordered_json real = recordOf(vectorAccount(), QStringLiteral("alice"), now - 1000);
    struct Case {
        const char *name;
        int decoys;         // accounts of other keys under the same nickname that do not open
        qint64 decoyIssued; // their `issued`, each one second apart downwards
        bool opens;         // whether the real account is found
        int pulls;          // accounts tried
    } cases[] = {
        {"real one among the five newest", 4, now - 2000, true, 5},
        {"newer decoys push it out", 6, now - 10, false, 5},
        {"older decoys", 9, now - 5000, true, 5},
        {"future-dated decoys go last", 9, now + 10 * 24 * 3600, true, 5},
    };
    for (const auto &c : cases) {
        AccountNode node;
        QList<ordered_json> listed;
        for (int i = 0; i < c.decoys; ++i) {
            const ordered_json decoy =
                recordOf(unopenable(static_cast<unsigned char>(40 + i)), QStringLiteral("alice"), c.decoyIssued - i);
            node.hold(decoy);
            listed.append(decoy);
        }
        node.hold(real);
        // The real record is placed mid-list so that only the ranking, not the listed order,
        // decides what gets tried.
        listed.insert(listed.size() / 2, real);
        node.searchAnswer = searchOfList(listed);

        OrvaneIdentity::resetSession();
        store->values.insert(keys::secretSeed, QStringLiteral("previous"));
        const auto failure = failureOf(
            AccountRecords::pullAndUnlockByHandle(store, QStringLiteral("alice"), {node.base()}, v::password));
        if (c.opens) {
            EXPECT_EQ(failure, std::nullopt) << c.name;
            EXPECT_EQ(storedBundle(), v::bundle) << c.name;
        } else {
            // The cap's own message is reported, and the placeholder bundle stays.
            EXPECT_EQ(failure, AccountRecords::tooManyMatches(QStringLiteral("alice")).toStdString()) << c.name;
            EXPECT_EQ(storedBundle(), QStringLiteral("previous")) << c.name;
        }
        EXPECT_EQ(node.server.requestsTo(QStringLiteral("/account_pull")).size(), c.pulls) << c.name;
    }
    // The message tells the user how many accounts were tried.
    EXPECT_NE(AccountRecords::tooManyMatches(QStringLiteral("alice")).indexOf(QStringLiteral("5 newest")), -1);
}

TEST(AccountRecord, CandidatesRankNewestFirstAndFutureDatesLast)
{
    // A fixed now keeps the ranking independent of the real clock.
    const qint64 now = 1800000000;
    auto entry = [](const char *pub, ordered_json issued) {
        ordered_json e;
        e["pub_hex"] = pub;
        if (!issued.is_null())
            e["issued"] = issued;
        return e;
    };
    const QList<ordered_json> ranked = AccountRecords::_rankCandidates(
        {entry("aaaa01", now - 50), entry("bb", now), entry("cccc01", now + 3 * 24 * 3600), entry("dddd01", nullptr),
         entry("eeee01", now + 3600), entry("ffff01", now - 10), entry("9999", "soon")},
        now);
    QStringList order;
    for (const auto &r : ranked)
        order.append(QString::fromStdString(r["pub_hex"].get<std::string>()));
    // A clock an hour ahead is still believed; three days ahead is not; a key
    // too short to pull by is dropped; no usable time counts as the oldest.
    EXPECT_EQ(order, (QStringList{QStringLiteral("eeee01"), QStringLiteral("ffff01"), QStringLiteral("aaaa01"),
                                  QStringLiteral("dddd01"), QStringLiteral("9999"), QStringLiteral("cccc01")}));
}

TEST_F(Accounts, ATagWhoseRecordDoesNotOpenTriesTheSearchedKeysOfThatDiscByKey)
{
    // The node answers the tag with a record that does not open (as it would
    // with a newer record of a key ground to the same disc), and holds the
    // one that does under its key. The search also lists an account of
    // another disc that the same password opens: the tag does not name it.
    AccountNode node;
    // The tag pull returns the stale record, which v::password does not open.
    node.byDisc.insert(QStringLiteral("d75a"), recordOf(staleVectorAccount()));
    // The record that opens is reachable only by the vector key.
    node.byKey.insert(v::pubHex, recordOf(vectorAccount(), QStringLiteral("alice"), 1700000100));
    // samePassword's record also opens with v::password, but its disc is not d75a.
    node.hold(recordOf(samePasswordAccount(), QStringLiteral("alice"), 1700000200));
    node.searchAnswer = searchOf({recordOf(samePasswordAccount(), QStringLiteral("alice"), 1700000200),
                                  recordOf(vectorAccount(), QStringLiteral("alice"), 1700000100)});

    const OrvaneIdentity id = await(AccountRecords::pullAndUnlock(store, QStringLiteral("d75a"),
                                                                  QStringLiteral("alice"), {node.base()}, v::password));
    EXPECT_EQ(id.pubHex(), v::pubHex);
    EXPECT_EQ(storedBundle(), v::bundle);
    QStringList pulls;
    for (const HttpRequest &r : node.server.requestsTo(QStringLiteral("/account_pull")))
        pulls.append(r.query);
    // One pull by tag, then one by the listed key whose disc matches. samePassword's key is never
    // pulled, even though it is listed first and is newer.
    EXPECT_EQ(pulls, (QStringList{QStringLiteral("handle=alice&disc=d75a"), QStringLiteral("pub_hex=") + v::pubHex}));

    // A password that opens nothing under the tag: the tag's own failure,
    // and nothing written.
    store->values.insert(keys::secretSeed, QStringLiteral("previous"));
    // Here both the tag and the listed key lead to the stale record.
    AccountNode stale;
    stale.hold(recordOf(staleVectorAccount()));
    stale.searchAnswer = searchOf({recordOf(staleVectorAccount())});
    // Pulling by key gets the same unopenable record, so the call fails.
    EXPECT_TRUE(failureOf(AccountRecords::pullAndUnlock(store, QStringLiteral("d75a"), QStringLiteral("alice"),
                                                        {stale.base()}, v::password))
                    .has_value());
    // Nothing is written on failure, so the placeholder bundle stays.
    EXPECT_EQ(storedBundle(), QStringLiteral("previous"));
}
