/*
 * These tests drive how a peer absorbs a cache hint from a node: a JSON object naming a blob and a
 * list of chunk and shard entries. A local HTTP server serves shard bytes by path and records
 * every request, so each test can count fetches and read the holding reports posted back. The
 * tests check what lands in the peer's shard directory and how entries are validated, and how the
 * storage cap, counted in whole file-system blocks, stops the loop. They also check that only one
 * hint runs at a time and that the link type and Wi-Fi-only setting gate the work.
 */
#include "platform/memory/memory_platform.h"
#include "services/peer/peer_config.h"
#include "services/peer/peer_core.h"
#include "services/peer/shard_store.h"
#include "support/await.h"
#include "support/http_test_server.h"
#include "support/vectors.h"
#include "vault/shard.h"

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
    // A framed shard is 24 bytes of header followed by the payload, so frame("one") is 27 bytes
    // long.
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
        server.setHandler([this](const HttpRequest &r) {
            if (r.path == QStringLiteral("/mesh/holding"))
                return holdingReply;
            // Any path not in the table, such as an unserved shard, gets a 404.
            return shards.value(r.path, HttpReply::json(404, "{}"));
        });
    }
    void serve(const QString &path, const QByteArray &bytes)
    {
        shards.insert(path, HttpReply{200, bytes, "application/octet-stream"});
    }
    QList<json> holdings() const
    {
        QList<json> out;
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
    // The directory is named from the peer id that PeerCore::localPeerId gives for the test key.
    QString dir() const { return p.paths->documentsDir() + QStringLiteral("/orvane-peer/pc-d75a980182b1"); }
    QStringList held() const { return QDir(dir()).entryList({QStringLiteral("*.shard")}, QDir::Files, QDir::Name); }
    QByteArray fileBytes(const QString &name) const
    {
        QFile f(dir() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file system's block: the unit the cap counts in.
    qint64 block() const
    {
        const std::shared_ptr<ShardStore> store = ShardStore::at(dir());
        // Opening the store under this directory reports the block size; zero is returned when it
        // cannot be opened.
        return await(store->open()) ? store->blockSize() : 0;
    }
    void absorb(const json &hint, const QString &token = QStringLiteral("tok-1"))
    {
        // The base URL passed here ends in a slash, and the token is sent with each request.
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
    const QByteArray good = frame("one"), unhashed = frame("two"), lying = frame("three");
    node.serve(QStringLiteral("/shard/atlas-v3/1/3"), good);
    node.serve(QStringLiteral("/shard/atlas-v3/0/1"), unhashed);
    node.serve(QStringLiteral("/shard/atlas-v3/0/2"), lying);
    // The entries for shards 4 and 6 are served with a wrong leading tag and with a header cut
    // short, shard 5 is never served, and shard 2's listed hash does not match its bytes; none of
    // these four is stored.
    node.serve(QStringLiteral("/shard/atlas-v3/0/4"), QByteArray("XVS2") + QByteArray(24, '\0'));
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
    absorb(hint);

    // Files are named blob_chunk, with chunk times 256 plus shard as the index: chunk 1 shard 3
    // gives 1*256+3 = 259, and chunk 0 shard 1 gives 1.
    EXPECT_EQ(held(), (QStringList{QStringLiteral("atlas-v3_1.shard"), QStringLiteral("atlas-v3_259.shard")}));
    EXPECT_EQ(fileBytes(QStringLiteral("atlas-v3_259.shard")), good);
    // An entry with an empty hash is stored without a hash check.
    EXPECT_EQ(fileBytes(QStringLiteral("atlas-v3_1.shard")), unhashed);
    // The bad entries in the middle are fetched and dropped without ending the hint, since all six
    // fetches happen.
    EXPECT_EQ(node.fetches(), 6); // the entries without chunk or shard are never fetched

    const QList<json> holdings = node.holdings();
    ASSERT_EQ(holdings.size(), 2);
    const QByteArray firstReport = node.server.requestsTo(QStringLiteral("/mesh/holding"))[0].body;
    // The report body lists its keys in this order, and it carries the size the hint gave.
    EXPECT_EQ(firstReport,
              QByteArray(R"({"peer_id":"pc-d75a980182b1","blob_id":"atlas-v3","chunk":1,"shard":3,"hash":")") +
                  vault::shardHashHex(good).toUtf8() + QByteArray(R"(","size":27})"));
    EXPECT_EQ(holdings[1]["shard"], 1);
    for (const auto &r : node.server.requests())
        EXPECT_EQ(r.headers.value("x-orvane-token"), QByteArray("tok-1")) << r.path.toStdString();
    EXPECT_TRUE(node.server.requestsTo(QStringLiteral("/mesh/holding"))[0]
                    .headers.value("content-type")
                    .startsWith("application/json"));
}

TEST_F(CacheHint, BlobIdsCannotLeaveTheShardDirectory)
{
    node.serve(QStringLiteral("/shard/etcatlas/0/1"), frame("x"));
    // The fetch path and the file name both use the blob id with its slashes, dots and colon
    // dropped.
    absorb({{"blob_id", "../../etc/at:las"}, {"shards", {{{"chunk", 0}, {"shard", 1}}}}});
    EXPECT_EQ(held(), QStringList{QStringLiteral("etcatlas_1.shard")});
    ASSERT_EQ(node.holdings().size(), 1);
    EXPECT_EQ(node.holdings()[0]["blob_id"], "../../etc/at:las"); // reported as the node named it
    EXPECT_FALSE(QFileInfo::exists(p.paths->documentsDir() + QStringLiteral("/etc")));
}

TEST_F(CacheHint, HeldShardsAreNotFetchedAgainAndTheCapStopsTheLoop)
{
    ASSERT_TRUE(QDir().mkpath(dir()));
    // This 40-byte file takes up one block of the cap.
    ASSERT_TRUE(vault::writeShardFile(dir() + QStringLiteral("/b_1.shard"), frame(QByteArray(16, 'h')))); // a block
    const qint64 b = block();
    await(PeerConfig::setMaxBytes(p.preferences, 2 * b));
    // 24 bytes of header plus b-14 bytes of payload is b+10, so this shard needs two blocks.
    node.serve(QStringLiteral("/shard/b/0/2"), frame(QByteArray(b - 14, 'a'))); // 10 bytes past a block
    node.serve(QStringLiteral("/shard/b/0/3"), frame("cd"));
    node.serve(QStringLiteral("/shard/b/0/4"), frame("ef"));
    // With a cap of 2b and one block used, a single block of room is left.
    absorb({{"blob_id", "b"},
            {"shards",
             {{{"chunk", 0}, {"shard", 1}, {"size", 40}},    // held already: skipped
              {{"chunk", 0}, {"shard", 3}, {"size", b + 1}}, // two more blocks pass the cap: the loop ends unfetched
              {{"chunk", 0}, {"shard", 4}}}}});
    EXPECT_EQ(held(), QStringList{QStringLiteral("b_1.shard")});
    EXPECT_EQ(node.fetches(), 0);

    // Without a size the shard is fetched, but cut off at the one block of
    // room left, which keeps it off the disk and ends the hint.
    absorb({{"blob_id", "b"}, {"shards", {{{"chunk", 0}, {"shard", 2}}, {{"chunk", 0}, {"shard", 4}}}}});
    EXPECT_EQ(held(), QStringList{QStringLiteral("b_1.shard")});
    EXPECT_EQ(node.fetches(), 1);
    EXPECT_TRUE(node.holdings().isEmpty());
}

// The cap counts the bytes received, in the whole blocks they take on disk.
TEST_F(CacheHint, TheCapCountsTheBytesReceivedNotTheSizeClaimed)
{
    const qint64 b = block();
    // 24 header bytes plus b+1-24 payload bytes is b+1, one byte past a block, so each copy takes
    // two blocks.
    const QByteArray big = frame(QByteArray(b + 1 - 24, 'x')); // one byte past a block: two blocks
    for (int shard = 1; shard <= 4; ++shard)
        node.serve(QStringLiteral("/shard/s/0/%1").arg(shard), big);
    struct Case {
        const char *name;
        qint64 cap;
        json shards;
        int stored;
        int fetches;
    } cases[] = {
        {"size understated",
         3 * b,
         {{{"chunk", 0}, {"shard", 1}, {"size", 1}},
          {{"chunk", 0}, {"shard", 2}, {"size", 1}},
          {{"chunk", 0}, {"shard", 3}, {"size", 1}}},
         1,
         2},
        {"no size, one shard beyond the cap", 2 * b - 1, {{{"chunk", 0}, {"shard", 1}}}, 0, 1},
        {"no size, exactly the cap", 4 * b, {{{"chunk", 0}, {"shard", 1}}, {{"chunk", 0}, {"shard", 2}}}, 2, 2},
        {"full already: nothing fetched",
         4 * b,
         {{{"chunk", 0}, {"shard", 1}}, {{"chunk", 0}, {"shard", 2}}, {{"chunk", 0}, {"shard", 3}}},
         2,
         0},
    };
    for (const auto &c : cases) {
        // The last case keeps the two files from the case before, so the 4b cap is already full.
        // The held shards are skipped, and shard 3 is not fetched at all, since no room is left
        // even without a claimed size.
        if (std::string(c.name) != "full already: nothing fetched")
            QDir(dir()).removeRecursively();
        node.server.clearRequests();
        await(PeerConfig::setMaxBytes(p.preferences, c.cap));
        absorb({{"blob_id", "s"}, {"shards", c.shards}});
        EXPECT_EQ(held().size(), c.stored) << c.name;
        EXPECT_EQ(node.fetches(), c.fetches) << c.name;
    }
}

TEST_F(CacheHint, NumbersThatAreNotIntegersInRangeEndTheHint)
{
    node.serve(QStringLiteral("/shard/k/0/1"), frame("k"));
    node.serve(QStringLiteral("/shard/k/8388607/255"), frame("top"));
    // Each bad entry comes first and is followed by a valid one; because nothing at all is
    // fetched, a bad number ends the whole hint rather than skipping one entry. Chunks run 0 to
    // 8388607, shards 0 to 255, sizes must be non-negative integers, and a JSON float such as 0.0
    // or 1.0 is rejected even when its value is whole.
    const char *bad[] = {
        R"({"chunk":99999999999999999,"shard":1})",
        R"({"chunk":18446744073709551615,"shard":1})",
        R"({"chunk":-1,"shard":1})",
        R"({"chunk":8388608,"shard":1})",
        R"({"chunk":1.5,"shard":1})",
        R"({"chunk":0.0,"shard":1})",
        R"({"chunk":1e300,"shard":1})",
        R"({"chunk":0,"shard":256})",
        R"({"chunk":0,"shard":-1})",
        R"({"chunk":0,"shard":1.0})",
        R"({"chunk":0,"shard":1,"size":-5})",
        R"({"chunk":0,"shard":1,"size":2.5})",
        R"({"chunk":0,"shard":1,"size":"10"})",
    };
    for (const char *entry : bad) {
        node.server.clearRequests();
        absorb(json::parse(std::string(R"({"blob_id":"k","shards":[)") + entry + R"(,{"chunk":0,"shard":1}]})"));
        EXPECT_EQ(node.fetches(), 0) << entry;
        EXPECT_TRUE(held().isEmpty()) << entry;
    }
    // The largest numbers in range name the last index a signed 32-bit number holds.
    absorb(json::parse(R"({"blob_id":"k","shards":[{"chunk":8388607,"shard":255,"size":27}]})"));
    // 8388607*256+255 = 2147483647, the largest signed 32-bit value, so the index cannot overflow.
    EXPECT_EQ(held(), QStringList{QStringLiteral("k_2147483647.shard")});
}

TEST_F(CacheHint, ASecondHintWhileOneRunsIsDropped)
{
    node.shards.insert(QStringLiteral("/shard/first/0/1"), HttpReply{200, frame("1"), "application/octet-stream", 400});
    node.serve(QStringLiteral("/shard/second/0/1"), frame("2"));
    const json first = {{"blob_id", "first"}, {"shards", {{{"chunk", 0}, {"shard", 1}}}}};
    const json second = {{"blob_id", "second"}, {"shards", {{{"chunk", 0}, {"shard", 1}}}}};
    // The first hint is started but not awaited, so it is still running when the second one is
    // absorbed. It is given the base URL with no trailing slash and an empty token.
    auto running = PeerCore::absorbCacheHint(p.platform(), first, node.server.base(), v::pubHex, {});
    // The second hint returns without fetching anything; it is dropped, not queued.
    await(PeerCore::absorbCacheHint(p.platform(), second, node.server.base(), v::pubHex, {}));
    await(std::move(running));
    EXPECT_EQ(held(), QStringList{QStringLiteral("first_1.shard")});
    EXPECT_TRUE(node.server.requestsTo(QStringLiteral("/shard/second/0/1")).isEmpty());

    // Once the first is done, the next hint is taken.
    absorb(second);
    EXPECT_EQ(held(), (QStringList{QStringLiteral("first_1.shard"), QStringLiteral("second_1.shard")}));
}

TEST_F(CacheHint, OnlyTheFirstThirtyTwoEntriesAndAMalformedEntryEndsTheHint)
{
    json many = json::array();
    for (int i = 0; i < 40; ++i)
        many.push_back({{"chunk", 0}, {"shard", i}});
    absorb({{"blob_id", "m"}, {"shards", many}});
    // Entries past the 32nd are ignored.
    EXPECT_EQ(node.fetches(), 32);

    node.server.clearRequests();
    absorb(json::parse(R"({"blob_id":"n","shards":[{"chunk":0,"shard":1},"junk",{"chunk":0,"shard":2}]})"));
    // The string entry stops the hint after the first shard, so the shard behind it is not
    // fetched.
    EXPECT_EQ(node.fetches(), 1);
    node.server.clearRequests();
    absorb(json::parse(R"({"blob_id":"n","shards":[{"chunk":"zero","shard":1},{"chunk":0,"shard":2}]})"));
    // A chunk given as text ends the hint before any fetch.
    EXPECT_EQ(node.fetches(), 0);
}

TEST_F(CacheHint, AFailedReportDoesNotStopTheRest)
{
    // The holding endpoint's reply is set up to fail, yet both shards are still stored.
    node.holdingReply = HttpReply{200, {}, {}, 0, true};
    node.serve(QStringLiteral("/shard/r/0/1"), frame("1"));
    node.serve(QStringLiteral("/shard/r/0/2"), frame("2"));
    absorb({{"blob_id", "r"}, {"shards", {{{"chunk", 0}, {"shard", 1}}, {{"chunk", 0}, {"shard", 2}}}}});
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
        // Each case starts with an empty shard directory and a clean request log, so a shard
        // stored in one case cannot be skipped as held in the next.
        QDir(dir()).removeRecursively();
        node.server.clearRequests();
        p.connectivity->links = c.links;
        await(PeerConfig::setWifiOnly(p.preferences, c.wifiOnly));
        absorb(c.hint);
        EXPECT_EQ(node.fetches(), c.fetches) << c.name;
    }
}
