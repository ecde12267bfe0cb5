#include "platform/memory/memory_secure_store.h"
#include "services/account/migration.h"
#include "services/account/orvane_identity.h"
#include "support/await.h"
#include "support/vectors.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orvane;
using orvane::test::await;
using orvane::test::failureOf;
namespace v = orvane::test::vectors;

namespace {

const QString exportVector = QStringLiteral(
    "ORVANE-EXPORT-v1:"
    "eyJfb3J2YW5lX2V4cG9ydCI6MSwiZGF0YSI6eyJvcnZhbmVfc2VjcmV0X3NlZWQiOiJ7XCJ2XCI6MSxcInNhbHRcIjpcIkFBRUNBd1FGQmdjSUNRb0"
    "xEQTBPRHc9PVwiLFwibm9uY2VcIjpcIkFBRUNBd1FGQmdjSUNRb0xcIixcImN0XCI6XCJNWCt1ZGEwWlJqOHlmRno2WFZQMlBBZ2hnL2tHRW12NzRH"
    "UGdXZGlKQXFVPVwiLFwidGFnXCI6XCJNenpESTYwOWVGelJLeWpiRGR2bE5RPT1cIn0iLCJvcnZhbmVfaGFuZGxlIjoiYWxpY2UiLCJvcnZhbmVfYn"
    "JhaW5fY29uZmlnIjpudWxsLCJvcnZhbmVfYmlvX2xvY2siOm51bGx9fQ==");

QString payloadOf(const std::string &envelopeJson)
{
    return OrvaneMigration::magic + vault::base64Url(QByteArray::fromStdString(envelopeJson));
}

class Migration : public ::testing::Test {
protected:
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
};

} // namespace

TEST_F(Migration, ExportMatchesTheByteExactVector)
{
    store->values.insert(keys::secretSeed, v::bundle);
    store->values.insert(keys::handle, QStringLiteral("alice"));
    store->values.insert(keys::bioPassword, QStringLiteral("never travels"));
    EXPECT_EQ(await(OrvaneMigration::exportPayload(store)), exportVector);
}

TEST_F(Migration, ExportThenImportRestoresTheStore)
{
    store->values.insert(keys::secretSeed, v::bundle);
    store->values.insert(keys::handle, QStringLiteral("alice"));
    store->values.insert(keys::brainConfig, QStringLiteral(R"({"provider":"openai","key":"k"})"));
    const auto before = store->values;
    const QString payload = await(OrvaneMigration::exportPayload(store));

    auto fresh = std::make_shared<MemorySecureStore>();
    fresh->values.insert(keys::bioLock, QStringLiteral("stray")); // a null member deletes it
    const auto result =
        await(OrvaneMigration::importPayload(fresh, QStringLiteral("\n  ") + payload + QStringLiteral("\n")));
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(result.deleted, 1);
    EXPECT_EQ(fresh->values, before);

    // Importing into the same device leaves it as it was.
    await(OrvaneMigration::importPayload(store, payload));
    EXPECT_EQ(store->values, before);
}

TEST_F(Migration, VectorImportWritesTwoAndDeletesTwo)
{
    const auto result = await(OrvaneMigration::importPayload(store, exportVector));
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(result.deleted, 2);
    EXPECT_EQ(store->values.value(keys::handle), QStringLiteral("alice"));
    EXPECT_EQ(store->values.value(keys::secretSeed), v::bundle);
}

TEST_F(Migration, RecognisesOnlyWellFormedPayloads)
{
    struct Case {
        const char *name;
        QString text;
        bool expected;
    };
    const QString body = exportVector.mid(OrvaneMigration::magic.size());
    const Case cases[] = {
        {"vector", exportVector, true},
        {"surrounding white space", QStringLiteral(" \n\t") + exportVector + QStringLiteral("\r\n"), true},
        {"line break inside", OrvaneMigration::magic + body.left(40) + QStringLiteral("\n") + body.mid(40), false},
        {"no prefix", body, false},
        {"other prefix", QStringLiteral("ORVANE-EXPORT-v2:") + body, false},
        {"standard alphabet",
         OrvaneMigration::magic + vault::base64(QByteArrayLiteral("{\"_orvane_export\":1,\"data\":{}}>>")), false},
        {"version 2", payloadOf(R"({"_orvane_export":2,"data":{}})"), false},
        {"version as text", payloadOf(R"({"_orvane_export":"1","data":{}})"), false},
        {"data not an object", payloadOf(R"({"_orvane_export":1,"data":[]})"), false},
        {"not an object", payloadOf(R"([1])"), false},
        {"not JSON", payloadOf("hello"), false},
        {"not UTF-8", OrvaneMigration::magic + vault::base64Url(QByteArray("\xff\xfe{}", 4)), false},
        {"minimal", payloadOf(R"({"_orvane_export":1,"data":{}})"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OrvaneMigration::looksLikePayload(c.text), c.expected) << c.name;
}

TEST_F(Migration, ImportRefusesWithItsMessages)
{
    struct Case {
        const char *name;
        QString text;
        const char *message; // nullptr: the decoder's own text
    };
    const Case cases[] = {
        {"no prefix", QStringLiteral("hello"), "Not an ORVANE export — missing magic header"},
        {"version 2", payloadOf(R"({"_orvane_export":2,"data":{}})"), "ORVANE export envelope is malformed"},
        {"data list", payloadOf(R"({"_orvane_export":1,"data":[]})"), "ORVANE export envelope is malformed"},
        {"array", payloadOf(R"([])"), "ORVANE export envelope is malformed"},
        {"bad base64", OrvaneMigration::magic + QStringLiteral("@@@@"), nullptr},
        {"bad JSON", payloadOf("{"), nullptr},
    };
    for (const Case &c : cases) {
        store->values.insert(keys::handle, QStringLiteral("kept"));
        try {
            await(OrvaneMigration::importPayload(store, c.text));
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const OrvaneError &e) {
            EXPECT_EQ(e.kind(), OrvaneError::Kind::Format) << c.name;
            if (c.message)
                EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.name;
        }
        EXPECT_EQ(store->values.value(keys::handle), QStringLiteral("kept")) << c.name;
    }
}

TEST_F(Migration, MissingMembersAreLeftAloneAndTheStashNeverTravels)
{
    store->values.insert(keys::secretSeed, v::bundle);
    store->values.insert(keys::bioPassword, QStringLiteral("mine"));
    const auto result = await(OrvaneMigration::importPayload(
        store, payloadOf(R"({"_orvane_export":1,"data":{"orvane_handle":"bob","orvane_bio_pw":"theirs"}})")));
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(result.deleted, 0);
    EXPECT_EQ(store->values.value(keys::handle), QStringLiteral("bob"));
    EXPECT_EQ(store->values.value(keys::secretSeed), v::bundle);
    EXPECT_EQ(store->values.value(keys::bioPassword), QStringLiteral("mine"));
}

namespace {

// A payload carrying `data`, with every text escaped as JSON wants it.
QString payloadWith(const nlohmann::ordered_json &data)
{
    nlohmann::ordered_json envelope;
    envelope["_orvane_export"] = 1;
    envelope["data"] = data;
    return payloadOf(envelope.dump());
}

// Another account's sealed seed.
std::string otherBundle()
{
    return OrvaneIdentity::_sealWith(vault::SecretBytes(QByteArray(32, '\x07')),
                                     vault::SecretBytes(QByteArray(32, '\x01')), QByteArray(16, '\x02'),
                                     QByteArray(12, '\x03'))
        .toStdString();
}

} // namespace

TEST_F(Migration, EveryValueIsCheckedBeforeAnythingIsWritten)
{
    store->values.insert(keys::secretSeed, v::bundle);
    store->values.insert(keys::handle, QStringLiteral("kept"));
    using J = nlohmann::ordered_json;
    struct Case {
        const char *name;
        J data;
        OrvaneError::Kind kind;
    };
    const QList<Case> cases{
        {"a number", J{{"orvane_handle", "bob"}, {"orvane_brain_config", 5}}, OrvaneError::Kind::Type},
        {"a damaged seed", J{{"orvane_secret_seed", "s"}, {"orvane_handle", "bob"}}, OrvaneError::Kind::Format},
        {"an invalid nickname", J{{"orvane_secret_seed", otherBundle()}, {"orvane_handle", "two words"}},
         OrvaneError::Kind::Format},
        {"brain settings that are no object", J{{"orvane_handle", "bob"}, {"orvane_brain_config", "[1]"}},
         OrvaneError::Kind::Format},
    };
    for (const Case &c : cases) {
        try {
            await(OrvaneMigration::importPayload(store, payloadWith(c.data)));
            ADD_FAILURE() << "accepted " << c.name;
        } catch (const OrvaneError &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
        }
        EXPECT_EQ(store->values.value(keys::secretSeed), v::bundle) << c.name;
        EXPECT_EQ(store->values.value(keys::handle), QStringLiteral("kept")) << c.name;
        EXPECT_FALSE(store->values.contains(keys::brainConfig)) << c.name;
    }
}

TEST_F(Migration, AFailedWritePutsTheEarlierValuesBack)
{
    store->values.insert(keys::secretSeed, v::bundle);
    store->values.insert(keys::handle, QStringLiteral("kept"));
    store->refusedKeys.insert(keys::brainConfig);
    const auto failure = failureOf(
        OrvaneMigration::importPayload(store, payloadWith({{"orvane_secret_seed", otherBundle()},
                                                           {"orvane_handle", "bob"},
                                                           {"orvane_brain_config", R"({"provider":"openai"})"}})));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->find("parse_error"), std::string::npos) << *failure;
    EXPECT_EQ(store->values.value(keys::secretSeed), v::bundle);
    EXPECT_EQ(store->values.value(keys::handle), QStringLiteral("kept"));
}

TEST_F(Migration, ANewSeedDropsTheOldAccountsLockStash)
{
    store->values.insert(keys::secretSeed, v::bundle);
    store->values.insert(keys::bioPassword, QStringLiteral("old password"));
    // The same seed again keeps the stash.
    await(OrvaneMigration::importPayload(store, payloadWith({{"orvane_secret_seed", v::bundle.toStdString()}})));
    EXPECT_TRUE(store->values.contains(keys::bioPassword));

    const QString payload = payloadWith({{"orvane_secret_seed", otherBundle()}});
    EXPECT_EQ(OrvaneMigration::carriedSeed(payload), QString::fromStdString(otherBundle()));
    await(OrvaneMigration::importPayload(store, payload));
    EXPECT_FALSE(store->values.contains(keys::bioPassword));
    EXPECT_EQ(store->values.value(keys::secretSeed), QString::fromStdString(otherBundle()));
}

TEST_F(Migration, StoreErrorsPropagate)
{
    store->failWrites = true;
    EXPECT_EQ(failureOf(OrvaneMigration::importPayload(store, exportVector)),
              std::string("Secure store refused to write orvane_secret_seed"));
}
