// A node that answers every endpoint the client calls with JSON nested far
// deeper than any real answer, inside every size cap. Parsing such an answer
// is cheap; copying, writing out or walking the parsed tree recurses once per
// level and overflows the stack. Every call must end with a clear failure of
// its own and leave the client running.
#include "platform/memory/memory_platform.h"
#include "services/account/account_records.h"
#include "services/errors.h"
#include "services/mesh/mesh_map.h"
#include "services/mesh/node_directory.h"
#include "services/mesh/provenance.h"
#include "services/node/json_intake.h"
#include "services/node/orvane_node.h"
#include "services/node/public_beings.h"
#include "services/peer/peer_config.h"
#include "services/peer/peer_core.h"
#include "support/await.h"
#include "support/http_test_server.h"
#include "support/vectors.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using namespace orvane::test;
namespace v = orvane::test::vectors;

namespace {

// 30,000 levels: 60 KB, inside even the smallest cap (64 KiB).
constexpr int kLevels = 30'000;

// Two bytes per level: 30,000 levels give 60,000 bytes.
QByteArray nested(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// The deep value under the member each endpoint's reader goes for.
QByteArray deepAnswer(const QString &path)
{
    const QByteArray deep = nested(kLevels);
    if (path == QLatin1String("/health"))
        return R"({"ok":true,"load_score":1,"region":)" + deep + "}";
    if (path == QLatin1String("/provenance"))
        return R"({"payload":{"node":"x","stuff":)" + deep + R"(},"sig":"00"})";
    if (path == QLatin1String("/talk"))
        return R"({"reply":"hi","cache_hint":{"blob_id":"b","shards":)" + deep + "}}";
    if (path == QLatin1String("/wake"))
        return R"({"history":)" + deep + "}";
    if (path == QLatin1String("/being_info"))
        return R"({"name":"a","files":[{"path":"p","by":)" + deep + "}]}";
    // Any other path gets both "beings" and "nodes" deep, which covers list readers that look for
    // either member.
    return R"({"beings":)" + deep + R"(,"nodes":)" + deep + "}";
}

class HostileNodeTest : public ::testing::Test {
protected:
    HostileNodeTest()
    {
        // Challenge, login and register answer normally, so sign-in succeeds and the later calls
        // reach the deep answers. A poll gets a deep job_id.
        server.setHandler([](const HttpRequest &r) {
            if (r.path == QLatin1String("/auth/challenge"))
                return HttpReply::json(200, R"({"challenge":"orvane-login:abc"})");
            if (r.path == QLatin1String("/auth/login"))
                return HttpReply::json(200, R"({"token":"tok-1"})");
            if (r.path == QLatin1String("/mesh/register"))
                return HttpReply::json(200, R"({"ok":true})");
            if (r.path.startsWith(QLatin1String("/mesh/poll/")))
                return HttpReply::json(200, R"({"job_id":)" + nested(kLevels) + "}");
            return HttpReply::json(200, deepAnswer(r.path));
        });
    }

    // Each call derives the same identity afresh from the vector seed.
    static OrvaneIdentity identity() { return OrvaneIdentity::fromSeed(vault::SecretBytes(vault::unhex(v::seedHex))); }

    HttpTestServer server;
    MemoryPlatform platform;
};

// The depth is counted over brackets outside JSON strings only. An escaped quote does not end a
// string. "\\" is an escaped backslash, so the string closes there and [[1]] counts, reaching
// depth 3. Only the depth is measured, not whether the brackets balance.
TEST(JsonIntake, NestingIsMeasuredOutsideStringsOnly)
{
    const struct {
        QByteArray text;
        int maxDepth;
        bool within;
    } cases[] = {
        {"[]", 1, true},
        {"[[]]", 1, false},
        {R"({"a":{"b":[1]}})", 3, true},
        {R"({"a":{"b":[1]}})", 2, false},
        {R"(["[[[[[[", "{{{{"])", 1, true},
        {R"(["\"[[[", 1])", 1, true},
        {R"(["\\", [[1]]])", 2, false},
        {"]]]]][[", 2, true}, // unbalanced: the parser's to refuse
        {nested(kMaxJsonDepth), kMaxJsonDepth, true},
        {nested(kMaxJsonDepth + 1), kMaxJsonDepth, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jsonDepthWithin(viewOf(c.text), c.maxDepth), c.within) << c.text.left(40).constData();

    // The depth check runs before the tree is built and throws FormatError rather than recursing
    // 30,000 levels.
    try {
        parseOutsideJson(viewOf(nested(kLevels)));
        ADD_FAILURE() << "a deep text was parsed";
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The node's answer is malformed: it nests deeper than 64 levels"));
    }
    // tryParseOutsideJson reports the same refusal as an empty optional. Exactly kMaxJsonDepth
    // levels still parse.
    EXPECT_FALSE(tryParseOutsideJson(viewOf(nested(kLevels))).has_value());
    EXPECT_TRUE(tryParseOutsideJson(viewOf(nested(kMaxJsonDepth))).has_value());
    try {
        // The second argument replaces "The node's answer" as the subject of the message.
        parseOutsideJson("<html>", QStringLiteral("The saved drafts"));
        ADD_FAILURE() << "markup was parsed";
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The saved drafts is malformed: not valid JSON (at byte 1)"));
    }
}

// Every signed-in call: each fails with the one message, the client goes on.
TEST_F(HostileNodeTest, SignedInCallsFailWithAMalformedAnswer)
{
    OrvaneNode node(server.base(), identity(), platform.platform());
    bool absorbed = false;
    // The sink records whether a cache hint got through. It must stay false, because the hint from
    // /talk is deep and the call has to fail before the hint is handed on.
    node.setCacheHintSink([&absorbed](Platform, nlohmann::json, QString, QString, QString) -> QCoro::Task<> {
        absorbed = true;
        co_return;
    });
    // Login succeeds because the auth endpoints answer normally. Every failure below therefore
    // comes from the deep answers.
    ASSERT_TRUE(await(node.login()));
    using Call = std::function<std::optional<std::string>()>;
    const QString id = QStringLiteral("atlas");
    const struct {
        const char *what;
        Call call;
    } cases[] = {
        {"beings", [&] { return failureOf(node.beings()); }},
        {"being_info", [&] { return failureOf(node.beingInfo(id)); }},
        {"wake", [&] { return failureOf(node.wake(id)); }},
        {"talk and its cache hint", [&] { return failureOf(node.talk(id, QStringLiteral("hi"))); }},
        {"history", [&] { return failureOf(node.history(id)); }},
        {"file read", [&] { return failureOf(node.fileRead(id, QStringLiteral("a.md"))); }},
        {"proposals", [&] { return failureOf(node.prList(id)); }},
        {"merge", [&] { return failureOf(node.prMerge(id, QStringLiteral("p1"))); }},
        {"resource from url", [&] { return failureOf(node.resourceFromUrl(id, QStringLiteral("https://e.x"), {})); }},
        {"save", [&] { return failureOf(node.save(id, QStringLiteral("m"))); }},
    };
    for (const auto &c : cases) {
        // failureOf gives the error text of a failed call, or nothing when the call succeeds.
        const auto failure = c.call();
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(*failure, "The node's answer is malformed: it nests deeper than 64 levels") << c.what;
    }
    EXPECT_FALSE(absorbed);
}

// The public face of a node, read before anyone signs in: each reader gives
// its own "nothing usable" and the rest of the client keeps working.
TEST_F(HostileNodeTest, PublicReadersTreatTheNodeAsUnusable)
{
    const QString base = server.base();
    // /health has "ok": true with a deep region. The probe still counts as reachable but drops the
    // load score, as it does for a wrongly typed field.
    const NodeProbe probe = await(NodeDirectory::_probeOne(base));
    EXPECT_TRUE(probe.reachable());
    EXPECT_FALSE(probe.loadScore.has_value());

    EXPECT_FALSE(await(ProvenanceCheck::isMaintainerNode(base)));
    EXPECT_FALSE(await(NodeDirectory::_fetchOne(base)).has_value());
    EXPECT_FALSE(await(MeshMap::fetchOne(base)).has_value());
    EXPECT_TRUE(failureOf(PublicBeings::list(base)).has_value());
    EXPECT_FALSE(await(PublicBeings::record(base, QStringLiteral("atlas"))).has_value());
    EXPECT_FALSE(
        await(AccountRecords::_pullRecord(QStringLiteral("nova"), QStringLiteral("d75a"), {base})).has_value());
    EXPECT_TRUE(await(AccountRecords::searchHandle(QStringLiteral("nova"), {base})).isEmpty());

    // A node that answers well still counts next to the hostile one.
    HttpTestServer good([](const HttpRequest &r) {
        if (r.path == QLatin1String("/mesh/map"))
            return HttpReply::json(200, R"({"points":[{"lat":1,"lon":2,"kind":"node","label":"ok"}]})");
        return HttpReply::json(404, "{}");
    });
    // The hostile node adds no points and does not stop the good node's single point from
    // counting.
    const MeshMapLoad load = await(MeshMap::load({base, good.base()}));
    EXPECT_EQ(load.points.size(), 1);
}

TEST_F(HostileNodeTest, TheStoragePeerTakesADeepPollForNoJob)
{
    PeerCore::Unlocker none;
    // The unlocker never yields an identity, so the identity is set directly with setIdentity.
    none.inputs = []() -> QCoro::Task<QByteArray> { co_return QByteArray("same"); };
    none.unlock = []() -> QCoro::Task<std::optional<OrvaneIdentity>> { co_return std::nullopt; };
    platform.preferences->setString(PeerConfig::nodeUrlKey, server.base());
    platform.preferences->setBool(PeerConfig::wifiOnlyKey, false);
    QStringList lines;
    PeerCore core(
        QStringLiteral("pc-"), [&lines](const QString &line) { lines.append(line); }, platform.platform(), none);
    core.setIdentity(identity());
    await(core.init());
    // A single tick polls the hostile server and receives the deep job_id.
    await(core.tick());
    EXPECT_TRUE(core.signedIn());
    EXPECT_EQ(core.heldShards(), 0);
    // The deep poll is treated as no job. No shards are held, at least one failure is counted, and
    // the session stays signed in.
    EXPECT_GE(core.failures(), 1);
}

} // namespace
