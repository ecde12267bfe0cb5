/*
 * Tests how NodeDirectory scores, ranks and picks mesh nodes from health probes, and how it fills
 * in its probe map by asking each node's /health over HTTP. Scoring weighs each probe's latency by
 * its load score. Ranking keeps only reachable probes and orders them by that weighted latency.
 * pickBest and failoverOrder choose from the ranking and fall back on the directory list set by
 * replaceCurrent. NodeDirectory is used only through static calls, so its probes and directory
 * outlive a single test; the fixture resets them around every test. Tests either plant probes with
 * _setProbes or run real probes against local HttpTestServer instances, using await to drive the
 * event loop.
 */
#include "services/mesh/node_directory.h"
#include "support/await.h"
#include "support/http_test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace orvane;
using namespace orvane::test;

namespace {

// Builds a probe that answered in `ms` milliseconds, with an optional load score and prefer-peer
// hint.
NodeProbe reachable(const QString &url, qint64 ms, std::optional<double> load = std::nullopt,
                    const QString &preferPeer = {})
{
    NodeProbe p;
    p.url = url;
    p.ms = ms;
    p.loadScore = load;
    p.preferPeer = preferPeer;
    return p;
}

// Leaves every field but the URL at its default. The tests expect such a probe to score 9999 and
// to stay out of the ranking.
NodeProbe unreachable(const QString &url)
{
    NodeProbe p;
    p.url = url;
    return p;
}

const QString A = QStringLiteral("http://a.example");
const QString B = QStringLiteral("http://b.example");
const QString C = QStringLiteral("http://c.example");

class Probing : public ::testing::Test {
protected:
    // Resetting in SetUp as well as TearDown means no test depends on another having cleaned up
    // after itself.
    void SetUp() override { NodeDirectory::_reset(); }
    void TearDown() override { NodeDirectory::_reset(); }
};

} // namespace

// The weighted latency is ms * (1 + load / 100). With 100 ms and load 50 that is 150. With no
// load, or load 0, it is the plain ms. An unreachable probe gets the fixed 9999.
TEST_F(Probing, EffectiveLatencyWeighsLoad)
{
    struct Case {
        NodeProbe probe;
        double key;
    } cases[] = {
        {reachable(A, 100, 50.0), 150.0},
        {reachable(A, 140), 140.0},
        {reachable(A, 80, 0.0), 80.0},
        {unreachable(A), 9999.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(NodeDirectory::effectiveMs(c.probe), c.key);
}

TEST_F(Probing, RankingSortsReachableNodesByEffectiveLatencyStably)
{
    // C is unreachable and drops out. B scores 140, and both A (100 at load 50) and d score 150.
    NodeDirectory::_setProbes({reachable(A, 100, 50.0), unreachable(C), reachable(B, 140),
                               reachable(QStringLiteral("http://d.example"), 150)});
    // ProbeMap is indexed by rank here, not looked up by URL.
    const ProbeMap ranked = NodeDirectory::ranking();
    ASSERT_EQ(ranked.size(), 3);
    EXPECT_EQ(ranked[0].url, B);
    EXPECT_EQ(ranked[1].url, A); // 150, listed before d at 150
    EXPECT_EQ(ranked[2].url, QStringLiteral("http://d.example"));
    EXPECT_EQ(NodeDirectory::pickBest(), B);
}

// The verifier is called with candidate URLs and returns whether each one checks out. Here only B
// does. A node whose weighted latency is at most 15 ms above the best is still asked.
TEST_F(Probing, AVerifiedNodeWinsWithinFifteenMilliseconds)
{
    struct Case {
        const char *name;
        qint64 secondMs;
        std::optional<double> secondLoad;
        QString expected;
    } cases[] = {
        {"15 above the best is still asked", 115, std::nullopt, B},
        {"15.5 above is not", 110, 5.0, A}, // 110 * 1.05 = 115.5
    };
    // Each case replaces the probes completely, so nothing from the previous case is carried over.
    for (const auto &c : cases) {
        NodeDirectory::_setProbes({reachable(A, 100), reachable(B, c.secondMs, c.secondLoad)});
        QStringList asked;
        const QString best = NodeDirectory::pickBest([&](const QString &url) {
            asked.append(url);
            return url == B;
        });
        EXPECT_EQ(best, c.expected) << c.name;
        // The best-ranked node is always asked first, even when it then fails the check. In the
        // second case B's score is 110 * 1.05 = 115.5, which is above 100 + 15. B is never asked,
        // and A is returned although it was refused.
        EXPECT_EQ(asked.first(), A) << c.name;
    }
}

TEST_F(Probing, PreferPeerIsHonouredOnlyWhenProbed)
{
    // The hint names a probed node (even an unreachable one): that node.
    NodeDirectory::_setProbes(
        {reachable(A, 50, std::nullopt, C + QStringLiteral("/")), reachable(B, 90), unreachable(C)});
    // The hint carries a trailing slash but still matches C's probe. The bare URL is returned,
    // even though C never answered and B ranks higher.
    EXPECT_EQ(NodeDirectory::pickBest(), C);
    // A hint naming a node that was not probed: the best node itself.
    NodeDirectory::_setProbes(
        {reachable(A, 50, std::nullopt, QStringLiteral("http://elsewhere.example")), reachable(B, 90)});
    // A hint that matches no probe is ignored rather than returned.
    EXPECT_EQ(NodeDirectory::pickBest(), A);
}

// replaceCurrent sets the directory's node list, which is the fallback when the ranking is empty.
TEST_F(Probing, FailoverGoesThroughTheRankingThenTheDirectory)
{
    NodeDirectory::replaceCurrent({A, B, C});
    // Nothing measured, or nothing reachable: the directory's first node, then the rest in order.
    EXPECT_EQ(NodeDirectory::pickBest(), A);
    NodeDirectory::_setProbes({unreachable(A), unreachable(B), unreachable(C)});
    EXPECT_EQ(NodeDirectory::pickBest(), A);
    // failoverOrder takes the URLs already tried and returns what is left. "A/" matches A, so only
    // B and C remain, in directory order.
    EXPECT_EQ(NodeDirectory::failoverOrder({A + QStringLiteral("/")}), (QStringList{B, C}));

    // Reachable nodes first, in ranking order; an unreachable one only through the directory;
    // a reachable node outside the directory comes through the ranking.
    const QString seed = QStringLiteral("http://seed.example");
    NodeDirectory::_setProbes({unreachable(A), reachable(B, 200), reachable(C, 100), reachable(seed, 300)});
    // The ranking gives C (100), B (200) and seed (300). A is unreachable and comes last, from the
    // directory. seed is not in the directory and appears only because it ranks.
    EXPECT_EQ(NodeDirectory::failoverOrder({}), (QStringList{C, B, seed, A}));
    // When every candidate has been tried, nothing is left.
    EXPECT_EQ(NodeDirectory::failoverOrder({C, B, seed, A}), QStringList{});
}

// A plain 200 makes the probe reachable whatever the body holds. Load, region, city and
// prefer-peer are kept only from an "ok": true answer. A single wrong-typed field discards all of
// them, even a well-formed load score. A 503 or a dropped connection makes the probe unreachable.
TEST_F(Probing, ProbeOneReadsTheHealthAnswer)
{
    struct Case {
        const char *name;
        HttpReply reply;
        bool reachable;
        std::optional<double> load;
        QString region, city, preferPeer;
    } cases[] = {
        {"full answer",
         HttpReply::json(200, R"({"ok":true,"load_score":42.5,"region":"eu","city":"Oslo",)"
                              R"("prefer_peer":"http://p/","cpu_pct":3,"mem_pct":4.5,"beings_active":2})"),
         true, 42.5, QStringLiteral("eu"), QStringLiteral("Oslo"), QStringLiteral("http://p/")},
        {"bare ok", HttpReply::json(200, R"({"ok":true})"), true, std::nullopt, {}, {}, {}},
        {"not json", HttpReply{200, "ok", "text/plain"}, true, std::nullopt, {}, {}, {}},
        {"ok false",
         HttpReply::json(200, R"({"ok":false,"load_score":5,"region":"eu"})"),
         true,
         std::nullopt,
         {},
         {},
         {}},
        {"region of the wrong type",
         HttpReply::json(200, R"({"ok":true,"load_score":5,"region":7})"),
         true,
         std::nullopt,
         {},
         {},
         {}},
        {"cpu of the wrong type",
         HttpReply::json(200, R"({"ok":true,"load_score":5,"cpu_pct":"high"})"),
         true,
         std::nullopt,
         {},
         {},
         {}},
        {"503", HttpReply::json(503, R"({"ok":true})"), false, std::nullopt, {}, {}, {}},
        {"dropped", HttpReply{200, {}, {}, 0, true}, false, std::nullopt, {}, {}, {}},
    };
    // Each case gets its own server, so requests() counts only that case's probe.
    for (auto &c : cases) {
        HttpTestServer node;
        node.route(QStringLiteral("/health"), c.reply);
        // Both trailing slashes are stripped, so the probe's URL equals the bare base.
        const NodeProbe probe = await(NodeDirectory::_probeOne(node.base() + QStringLiteral("//")));
        EXPECT_EQ(probe.url, node.base()) << c.name;
        EXPECT_EQ(probe.reachable(), c.reachable) << c.name;
        EXPECT_EQ(probe.loadScore, c.load) << c.name;
        EXPECT_EQ(probe.region, c.region) << c.name;
        EXPECT_EQ(probe.city, c.city) << c.name;
        EXPECT_EQ(probe.preferPeer, c.preferPeer) << c.name;
        ASSERT_FALSE(node.requests().isEmpty()) << c.name; // Qt repeats a GET once on a dropped connection
        // Every probe asks for JSON both through the query string and through the Accept header.
        EXPECT_EQ(node.requests()[0].query, QStringLiteral("json=1"));
        EXPECT_EQ(node.requests()[0].headers.value("accept"), QByteArray("application/json"));
    }
}

// Three local nodes stand in for a healthy node, a heavily loaded node and a failing node. The
// probe planted for A must be gone once the round has replaced the map.
TEST_F(Probing, PingAllProbesEveryCandidateAndReplacesTheMap)
{
    HttpTestServer fast, loaded, down;
    fast.route(QStringLiteral("/health"), HttpReply::json(200, R"({"ok":true})"));
    loaded.route(QStringLiteral("/health"), HttpReply::json(200, R"({"ok":true,"load_score":1000})"));
    down.route(QStringLiteral("/health"), HttpReply::json(503, "{}"));
    // The directory order loaded, down, fast is chosen to differ from the order of their health.
    NodeDirectory::replaceCurrent({loaded.base(), down.base(), fast.base()});
    NodeDirectory::_setProbes({reachable(A, 1)});

    // Seeds are probed as well, so the round also touches whatever seedUrls() points at.
    const ProbeMap probes = await(NodeDirectory::pingAll());
    // The directory first, then the seeds, in candidate order.
    QStringList urls;
    for (const auto &probe : probes)
        urls.append(probe.url);
    // The results keep candidate order even though the probes run concurrently.
    EXPECT_EQ(urls, (QStringList{loaded.base(), down.base(), fast.base()} + NodeDirectory::seedUrls()));
    EXPECT_EQ(NodeDirectory::probes().size(), probes.size());
    EXPECT_FALSE(findProbe(NodeDirectory::probes(), A));
    EXPECT_FALSE(findProbe(probes, down.base())->reachable());
    EXPECT_TRUE(findProbe(probes, fast.base())->reachable());
    // A load of 1000 weights the score heavily but does not make the node unreachable.
    EXPECT_EQ(findProbe(probes, loaded.base())->loadScore, 1000.0);
    // The ranking holds the reachable nodes only (the seeds may answer too
    // when a build points them at local nodes).
    QStringList ranked;
    for (const auto &probe : NodeDirectory::ranking())
        ranked.append(probe.url);
    EXPECT_TRUE(ranked.contains(fast.base()));
    EXPECT_TRUE(ranked.contains(loaded.base()));
    EXPECT_FALSE(ranked.contains(down.base()));
}

// The test counts requests that have arrived at the servers while the round is still running.
TEST_F(Probing, PingAllKeepsABoundedNumberOfProbesInFlight)
{
    // More nodes than may be probed at once, each slow to answer: the first
    // batch stays alone until its answers come back.
    constexpr int kNodes = 40;
    std::vector<std::unique_ptr<HttpTestServer>> nodes;
    QStringList urls;
    for (int i = 0; i < kNodes; ++i) {
        nodes.push_back(std::make_unique<HttpTestServer>());
        // Every answer is held back for 2000 ms, far longer than the windows sampled below.
        nodes.back()->route(QStringLiteral("/health"), HttpReply{200, R"({"ok":true})", "application/json", 2000});
        urls.append(nodes.back()->base());
    }
    NodeDirectory::replaceCurrent(urls);
    auto asked = [&] {
        int n = 0;
        for (const auto &node : nodes)
            n += int(node->requests().size());
        return n;
    };

    auto round = NodeDirectory::pingAll();
    QElapsedTimer clock;
    clock.start();
    // The event loop is pumped in 20 ms slices until the first batch has arrived, with a 10 s cap
    // so a stalled round cannot hang the test.
    while (asked() < NodeDirectory::kMaxParallelProbes && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const qint64 firstBatch = clock.elapsed();
    // Another 300 ms passes, well short of the 2000 ms delay, so no slot has been freed. If more
    // probes had been started anyway, the count would now exceed the bound.
    while (clock.elapsed() < firstBatch + 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(asked(), NodeDirectory::kMaxParallelProbes);

    // Moving the task into await lets the rest of the round finish. Each node must then have been
    // asked exactly once.
    const ProbeMap probes = await(std::move(round));
    EXPECT_EQ(asked(), kNodes);
    QStringList probed;
    for (const auto &probe : probes) {
        probed.append(probe.url);
        // Only the local nodes are required to be reachable. Whether the seeds answer depends on
        // the build.
        if (urls.contains(probe.url))
            EXPECT_TRUE(probe.reachable()) << probe.url.toStdString();
    }
    EXPECT_EQ(probed, urls + NodeDirectory::seedUrls());
    EXPECT_EQ(NodeDirectory::probes().size(), probes.size());
}
