/*
 * Tests how a peer absorbs a cache hint. The hint names a blob and lists chunk and shard entries.
 * PeerCore::absorbCacheHint fetches each shard from a node, checks its frame and hash, writes it
 * under the peer's own directory and reports each stored shard back to the node. ShardNode plays
 * that node: an HttpTestServer serving frames from a path table and answering holding reports,
 * with helpers that count fetches and parse reports from the recorded requests. The CacheHint
 * fixture pairs it with a MemoryPlatform that supplies preferences, paths and connectivity, and
 * reads the held files back from disk.
 */
#include "platform/memory/memory_platform.h"
#include "services/peer_config.h"
#include "services/peer_core.h"
#include "services/vault/shard.h"
#include "support/await.h"
#include "support/http_test_server.h"
#include "support/vectors.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using nlohmann::json;
namespace v = orvane::test::vectors;

namespace {

QByteArray frame(const QByteArray &payload)
{
    // A frame is a four-byte prefix, 20 filler bytes, then the payload, so its size is 24 plus the
    // payload. For example, frame("one") is 27 bytes, the size the first hint entry declares.
    return QByteArray("CVS2") + QByteArray(20, '\x01') + payload;
}

// A node that serves shards from a table keyed by "/shard/{blob}/{chunk}/{shard}"
// and accepts holding reports.
struct ShardNode {
    HttpTestServer server;
    QHash<QString, HttpReply> shards;
    HttpReply holdingReply = HttpReply::json(200, R"({"ok":true})");

    ShardNode()
    {
        // The handler reads shards and holdingReply through this when each request arrives. A test
        // may therefore change either one after construction, as the failed-report test does. For
        // the same reason the node must stay where it was built.
        server.setHandler([this](const HttpRequest &r) {
            if (r.path == QStringLiteral("/mesh/holding"))
                return holdingReply;
            // Unknown paths answer 404, so an entry naming an unserved shard is still fetched once
            // and then dropped.
            return shards.value(r.path, HttpReply::json(404, "{}"));
        });
    }
    void serve(const QString &path, const QByteArray &bytes)
    {
        // Serving a path again replaces its earlier reply.
        shards.insert(path, HttpReply{200, bytes, "application/octet-stream"});
    }
    QList<json> holdings() const
    {
        QList<json> out;
        // Each report body is parsed as JSON, so a body that is not JSON would throw here.
        for (const auto &r : server.requestsTo(QStringLiteral("/mesh/holding")))
            out.append(json::parse(r.body.toStdString()));
        return out;
    }
    int fetches() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.path.startsWith(QStringLiteral("/shard/")) ? 1 : 0;
        return n;
    }
};

class CacheHint : public ::testing::Test {
protected:
    // The peer's own shard directory under the documents folder, named with the id the PeerId test
    // expects for v::pubHex.
    QString dir() const { return p.paths->documentsDir() + QStringLiteral("/orvane-peer/pc-d75a980182b1"); }
    // The list is sorted by name so comparisons with expected lists do not depend on directory
    // order.
    QStringList held() const { return QDir(dir()).entryList({QStringLiteral("*.shard")}, QDir::Files, QDir::Name); }
    QByteArray fileBytes(const QString &name) const
    {
        QFile f(dir() + QLatin1Char('/') + name);
        // A missing file reads as empty bytes instead of failing inside the helper.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void absorb(const json &hint, const QString &token = QStringLiteral("tok-1"))
    {
        // PeerCore is given the node's base address with a trailing slash. The token passed here
        // is sent with every request, as the first test checks.
        await(
            PeerCore::absorbCacheHint(p.platform(), hint, node.server.base() + QStringLiteral("/"), v::pubHex, token));
    }

    MemoryPlatform p;
    ShardNode node;
};

} // namespace

TEST(PeerId, IsPcAndTwelveHexDigits)
{
    EXPECT_EQ(PeerCore::localPeerId(v::pubHex), QStringLiteral("pc-d75a980182b1"));
}

TEST_F(CacheHint, FetchesChecksStoresAndReports)
{
    // The three frames differ only in payload, so each has its own hash.
    const QByteArray good = frame("one"), unhashed = frame("two"), lying = frame("three");
    node.serve(QStringLiteral("/shard/atlas-v3/1/3"), good);
    node.serve(QStringLiteral("/shard/atlas-v3/0/1"), unhashed);
    node.serve(QStringLiteral("/shard/atlas-v3/0/2"), lying);
    // This has the same length as a four-byte-payload frame but a different prefix. The entry
    // carries no hash, so only the prefix check can refuse it.
    node.serve(QStringLiteral("/shard/atlas-v3/0/4"), QByteArray("XVS2") + QByteArray(24, '\0'));
    // Only the prefix is present, too short to be a frame.
    node.serve(QStringLiteral("/shard/atlas-v3/0/6"), QByteArray("CVS2"));
    const json hint = {{"blob_id", "atlas-v3"},
                       {"shards",
                        {{{"chunk", 1}, {"shard", 3}, {"hash", vault::shardHashHex(good).toStdString()}, {"size", 27}},
                         {{"chunk", 0}, {"shard", 1}, {"hash", ""}},
                         {{"chunk", 0}, {"shard", 2}, {"hash", std::string(64, 'a')}},
                         {{"chunk", 0}, {"shard", 4}},
                         {{"chunk", 0}, {"shard", 5}},
                         {{"chunk", 0}, {"shard", 6}},
                         {{"shard", 7}},
                         {{"chunk", 0}}}}};
    // Outcome per entry: shard 3 matches its hash and is stored. Shard 1 has an empty hash and is
    // stored unchecked. Shard 2's hash does not match, shard 4 has the wrong prefix, shard 5 is
    // not served and shard 6 is too short. The last two entries each lack a chunk or a shard.
    absorb(hint);

    // The expected file names fit chunk × 256 + shard: chunk 1, shard 3 gives 259, and chunk 0,
    // shard 1 gives 1.
    EXPECT_EQ(held(), (QStringList{QStringLiteral("atlas-v3_1.shard"), QStringLiteral("atlas-v3_259.shard")}));
    EXPECT_EQ(fileBytes(QStringLiteral("atlas-v3_259.shard")), good);
    EXPECT_EQ(fileBytes(QStringLiteral("atlas-v3_1.shard")), unhashed);
    EXPECT_EQ(node.fetches(), 6); // the entries without chunk or shard are never fetched

    const QList<json> holdings = node.holdings();
    ASSERT_EQ(holdings.size(), 2);
    const QByteArray firstReport = node.server.requestsTo(QStringLiteral("/mesh/holding"))[0].body;
    // The report is compared byte for byte, so key order, compact form and the declared size of 27
    // all matter.
    EXPECT_EQ(firstReport,
              QByteArray(R"({"peer_id":"pc-d75a980182b1","blob_id":"atlas-v3","chunk":1,"shard":3,"hash":")") +
                  vault::shardHashHex(good).toUtf8() + QByteArray(R"(","size":27})"));
    // Reports follow hint order, so the second one is for shard 1.
    EXPECT_EQ(holdings[1]["shard"], 1);
    for (const auto &r : node.server.requests())
        EXPECT_EQ(r.headers.value("x-orvane-token"), QByteArray("tok-1")) << r.path.toStdString();
    // Only the start of the content type is checked, so parameters after the media type are
    // allowed.
    EXPECT_TRUE(node.server.requestsTo(QStringLiteral("/mesh/holding"))[0]
                    .headers.value("content-type")
                    .startsWith("application/json"));
}

TEST_F(CacheHint, BlobIdsCannotLeaveTheShardDirectory)
{
    node.serve(QStringLiteral("/shard/etcatlas/0/1"), frame("x"));
    // Dots, slashes and colons are dropped from the blob id, leaving etcatlas for both the fetch
    // path and the file name.
    absorb({{"blob_id", "../../etc/at:las"}, {"shards", {{{"chunk", 0}, {"shard", 1}}}}});
    EXPECT_EQ(held(), QStringList{QStringLiteral("etcatlas_1.shard")});
    ASSERT_EQ(node.holdings().size(), 1);
    EXPECT_EQ(node.holdings()[0]["blob_id"], "../../etc/at:las"); // reported as the node named it
    // Nothing was created outside the peer's directory.
    EXPECT_FALSE(QFileInfo::exists(p.paths->documentsDir() + QStringLiteral("/etc")));
}

TEST_F(CacheHint, HeldShardsAreNotFetchedAgainAndTheCapStopsTheLoop)
{
    // This caps the bytes the peer may hold at 60.
    await(PeerConfig::setMaxBytes(p.preferences, 60));
    ASSERT_TRUE(QDir().mkpath(dir()));
    // The shard already on disk counts toward the cap, using 40 of the 60 bytes before anything is
    // fetched.
    ASSERT_TRUE(vault::writeShardFile(dir() + QStringLiteral("/b_1.shard"), frame(QByteArray(16, 'h')))); // 40 bytes
    node.serve(QStringLiteral("/shard/b/0/2"), frame("ab"));                                              // 26 bytes
    node.serve(QStringLiteral("/shard/b/0/3"), frame("cd"));
    node.serve(QStringLiteral("/shard/b/0/4"), frame("ef"));
    absorb({{"blob_id", "b"},
            {"shards",
             {{{"chunk", 0}, {"shard", 1}, {"size", 40}}, // held already: skipped
              {{"chunk", 0}, {"shard", 2}},               // no size: fetched though it passes the cap
              {{"chunk", 0}, {"shard", 3}, {"size", 1}},  // 66 + 1 > 60: the loop ends
              {{"chunk", 0}, {"shard", 4}}}}});
    // Only shard 2 was fetched. The loop ended at shard 3, so shard 4 is never reached even though
    // it declares no size.
    EXPECT_EQ(held(), (QStringList{QStringLiteral("b_1.shard"), QStringLiteral("b_2.shard")}));
    EXPECT_EQ(node.fetches(), 1);
}

TEST_F(CacheHint, OnlyTheFirstThirtyTwoEntriesAndAMalformedEntryEndsTheHint)
{
    json many = json::array();
    for (int i = 0; i < 40; ++i)
        many.push_back({{"chunk", 0}, {"shard", i}});
    absorb({{"blob_id", "m"}, {"shards", many}});
    // Of 40 entries, only the first 32 are fetched. None is served, so each fetch is a 404 but
    // still counted.
    EXPECT_EQ(node.fetches(), 32);

    node.server.clearRequests();
    // The non-object entry stops the loop: shard 1 before it is fetched, shard 2 after it is not.
    absorb(json::parse(R"({"blob_id":"n","shards":[{"chunk":0,"shard":1},"junk",{"chunk":0,"shard":2}]})"));
    EXPECT_EQ(node.fetches(), 1);
    node.server.clearRequests();
    // A chunk that is not a number ends the hint at the first entry, so nothing is fetched.
    absorb(json::parse(R"({"blob_id":"n","shards":[{"chunk":"zero","shard":1},{"chunk":0,"shard":2}]})"));
    EXPECT_EQ(node.fetches(), 0);
}

TEST_F(CacheHint, AFailedReportDoesNotStopTheRest)
{
    // Every report now gets a dropped connection.
    node.holdingReply = HttpReply{200, {}, {}, 0, true};
    node.serve(QStringLiteral("/shard/r/0/1"), frame("1"));
    node.serve(QStringLiteral("/shard/r/0/2"), frame("2"));
    absorb({{"blob_id", "r"}, {"shards", {{{"chunk", 0}, {"shard", 1}}, {{"chunk", 0}, {"shard", 2}}}}});
    // Both shards are stored even though both reports failed.
    EXPECT_EQ(held().size(), 2);
}

TEST_F(CacheHint, NothingHappensWithoutAnAllowedLinkOrAUsableHint)
{
    node.serve(QStringLiteral("/shard/w/0/1"), frame("1"));
    const json hint = {{"blob_id", "w"}, {"shards", {{{"chunk", 0}, {"shard", 1}}}}};
    struct Case {
        const char *name;
        json hint;
        QList<Connectivity::Link> links;
        bool wifiOnly;
        int fetches;
    } cases[] = {
        {"mobile link, Wi-Fi only", hint, {Connectivity::Link::Mobile}, true, 0},
        {"no link", hint, {}, true, 0},
        {"empty blob id", {{"blob_id", ""}, {"shards", hint["shards"]}}, {Connectivity::Link::Wifi}, true, 0},
        {"no shards", {{"blob_id", "w"}, {"shards", json::array()}}, {Connectivity::Link::Wifi}, true, 0},
        {"shards not a list", {{"blob_id", "w"}, {"shards", 3}}, {Connectivity::Link::Wifi}, true, 0},
        {"mobile link allowed", hint, {Connectivity::Link::Mobile}, false, 1},
    };
    for (const auto &c : cases) {
        // Each case starts with no held shards and no recorded requests, so one case's fetch
        // cannot suppress or inflate the next.
        QDir(dir()).removeRecursively();
        node.server.clearRequests();
        // Links and the Wi-Fi-only preference are set per case. Only the last case allows a fetch:
        // a mobile link with Wi-Fi-only turned off.
        p.connectivity->links = c.links;
        await(PeerConfig::setWifiOnly(p.preferences, c.wifiOnly));
        absorb(c.hint);
        EXPECT_EQ(node.fetches(), c.fetches) << c.name;
    }
}
