/*
 * Tests the process-wide list of mesh node addresses: the built-in seeds, how addresses are
 * cleaned and deduplicated, loading a cached list from preferences, refreshing it from the nodes
 * themselves, and the pinned affinity address. NodeDirectory keeps its list in static state, so
 * the fixture resets it before and after every test, and MemoryPlatform supplies in-memory
 * preferences that load(), refresh() and the affinity calls read and write. Refresh walks the
 * current list in order and stops at the first node whose answer is accepted. Each HttpTestServer
 * records the requests it got, which is how the tests see who was asked.
 */
#include "platform/memory/memory_platform.h"
#include "services/mesh/node_directory.h"
#include "support/await.h"
#include "support/http_test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

// Runs the event loop until the predicate holds (the background refresh of
// load() has no handle to wait on).
template <typename Pred> void spinUntil(Pred pred, int limitMs = 5000)
{
    // Gives up silently after limitMs; a predicate that never holds shows up as a failure in the
    // caller's next assertion, not here. Each pass waits at most 20 ms for events.
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

HttpReply nodeList(const QByteArray &json)
{
    return HttpReply::json(200, json);
}

// The reset runs on both sides because the directory's list is static: without it a list learned
// or replaced in one test would be the starting list of the next.
class Directory : public ::testing::Test {
protected:
    void SetUp() override { NodeDirectory::_reset(); }
    void TearDown() override { NodeDirectory::_reset(); }
    MemoryPlatform p;
};

} // namespace

// With nothing loaded the current list is the seed list. seedLabel looks up an address with a
// trailing slash and still finds its seed, and an unknown label gives no value rather than an
// empty address.
TEST_F(Directory, FirstStartGivesTheThreeSeedsInTableOrder)
{
    const auto &seeds = NodeDirectory::seeds();
    ASSERT_EQ(seeds.size(), 3);
    EXPECT_EQ(seeds[0].label, QStringLiteral("orvane-us"));
    EXPECT_EQ(seeds[1].label, QStringLiteral("orvane-uk"));
    EXPECT_EQ(seeds[2].label, QStringLiteral("orvane-east"));
    EXPECT_EQ(NodeDirectory::current(), NodeDirectory::seedUrls());
    EXPECT_EQ(NodeDirectory::seedUrl(QStringLiteral("orvane-uk")), seeds[1].url);
    EXPECT_EQ(NodeDirectory::seedLabel(seeds[2].url + QStringLiteral("/")), QStringLiteral("orvane-east"));
    EXPECT_FALSE(NodeDirectory::seedUrl(QStringLiteral("orvane-mars")).has_value());
}

TEST_F(Directory, CleaningAndDeduplication)
{
    struct Case {
        QString in, out;
    } cases[] = {
        {QStringLiteral("  https://a.example/  "), QStringLiteral("https://a.example")},
        {QStringLiteral("https://a.example//"), QStringLiteral("https://a.example")},
        {QStringLiteral("HTTPS://A.example:8080/x/"), QStringLiteral("HTTPS://A.example:8080/x")},
        {QStringLiteral("///"), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cleanNodeUrl(c.in), c.out) << c.in.toStdString();

    EXPECT_EQ(NodeDirectory::_dedupe({QStringLiteral("http://b"), QStringLiteral(" http://a/ "), QString(),
                                      QStringLiteral("http://b//"), QStringLiteral("http://A")}),
              (QStringList{QStringLiteral("http://b"), QStringLiteral("http://a"), QStringLiteral("http://A")}));
}

// The four cached entries clean to one address. load() completes before the node has been asked,
// so the list seen first comes from the cache; the later request is the background refresh. An
// empty answer then leaves the list as it was.
TEST_F(Directory, LoadCleansTheCachedListAndRefreshesInTheBackground)
{
    HttpTestServer node;
    node.route(QStringLiteral("/mesh/nodes"), nodeList(R"({"nodes":[]})"));
    p.preferences->setStringList(
        NodeDirectory::cachedUrlsKey,
        {QStringLiteral(" ") + node.base() + QStringLiteral("/ "), node.base() + "//", QString(), node.base()});
    await(NodeDirectory::load(p.preferences));
    EXPECT_EQ(NodeDirectory::current(), QStringList{node.base()});
    spinUntil([&] { return !node.requests().isEmpty(); });
    ASSERT_EQ(node.requests().size(), 1);
    EXPECT_EQ(node.requests()[0].headers.value("accept"), QByteArray("application/json"));
    EXPECT_EQ(NodeDirectory::current(), QStringList{node.base()});
}

// An answer with an empty list still counts as an answer: refresh reports success and stops there,
// so the second node is never asked, and neither the current list nor the cache changes.
TEST_F(Directory, AnEmptyAnswerCountsAndChangesNothing)
{
    HttpTestServer first, second;
    first.route(QStringLiteral("/mesh/nodes"), nodeList(R"({"nodes":[]})"));
    second.route(QStringLiteral("/mesh/nodes"), nodeList(R"({"nodes":["http://x.example"]})"));
    const QStringList cached{first.base(), second.base()};
    p.preferences->setStringList(NodeDirectory::cachedUrlsKey, cached);
    NodeDirectory::replaceCurrent(cached);

    EXPECT_TRUE(await(NodeDirectory::refresh(p.preferences)));
    EXPECT_TRUE(second.requests().isEmpty());
    EXPECT_EQ(NodeDirectory::current(), cached);
    EXPECT_EQ(p.preferences->getStringList(NodeDirectory::cachedUrlsKey), cached);
}

// The unreachable address and the failing node are passed over in order. From the answer, the
// trailing slash is cleaned, the ftp and scheme-less entries and the empty one are dropped, and
// the repeated n1 is kept once; the seeds are not mixed in, and the result is also written to the
// cache.
TEST_F(Directory, TheFirstAnsweringNodeReplacesTheListWithoutSeeds)
{
    HttpTestServer failing, answering;
    failing.route(QStringLiteral("/mesh/nodes"), HttpReply{200, {}, {}, 0, true});
    answering.route(QStringLiteral("/mesh/nodes"),
                    nodeList(R"({"nodes":["http://n1.example/","ftp://n2.example","n3.example","",)"
                             R"("http://n1.example","https://n4.example"]})"));
    NodeDirectory::replaceCurrent({closedLoopbackUrl(), failing.base(), answering.base()});

    EXPECT_TRUE(await(NodeDirectory::refresh(p.preferences)));
    const QStringList learned{QStringLiteral("http://n1.example"), QStringLiteral("https://n4.example")};
    EXPECT_EQ(NodeDirectory::current(), learned);
    EXPECT_EQ(p.preferences->getStringList(NodeDirectory::cachedUrlsKey), learned);
    EXPECT_FALSE(failing.requests().isEmpty());
}

TEST_F(Directory, FetchOneAcceptsOnlyWellFormedLists)
{
    struct Case {
        const char *name;
        HttpReply reply;
        std::optional<QStringList> expected;
    } cases[] = {
        {"two urls", nodeList(R"({"nodes":["http://a/","https://b"]})"),
         QStringList{QStringLiteral("http://a"), QStringLiteral("https://b")}},
        {"missing nodes", nodeList(R"({"ok":true})"), QStringList{}},
        {"null nodes", nodeList(R"({"nodes":null})"), QStringList{}},
        {"other schemes dropped", nodeList(R"({"nodes":["ws://a"," HTTP://b","http://c"]})"),
         QStringList{QStringLiteral("http://c")}},
        {"status 500", HttpReply::json(500, R"({"nodes":["http://a"]})"), std::nullopt},
        {"not an object", nodeList(R"(["http://a"])"), std::nullopt},
        {"not json", nodeList("<html>"), std::nullopt},
        {"nodes not a list", nodeList(R"({"nodes":"http://a"})"), std::nullopt},
        {"an element not a text", nodeList(R"({"nodes":["http://a",7]})"), std::nullopt},
        {"no host, bad syntax, duplicates",
         nodeList(R"({"nodes":["http://","https:///x","http://a b","http://[::1","http://a/","http://a//",)"
                  R"("http://a","http://user@c:8080/p"]})"),
         QStringList{QStringLiteral("http://a"), QStringLiteral("http://user@c:8080/p")}},
    };
    for (auto &c : cases) {
        HttpTestServer node;
        node.route(QStringLiteral("/mesh/nodes"), c.reply);
        // The base is given with a trailing slash; the request must still reach /mesh/nodes.
        EXPECT_EQ(await(NodeDirectory::_fetchOne(node.base() + QStringLiteral("/"))), c.expected) << c.name;
    }
    // A node that cannot be reached gives no value, the same as a refused answer.
    EXPECT_EQ(await(NodeDirectory::_fetchOne(closedLoopbackUrl())), std::nullopt);
}

TEST_F(Directory, ALearnedListIsBounded)
{
    // 300 distinct nodes, each named twice: the first 200 distinct ones stay.
    QByteArray list = R"({"nodes":[)";
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        const QString url = QStringLiteral("http://n%1.example").arg(i);
        if (expected.size() < NodeDirectory::kMaxLearnedNodes)
            expected.append(url);
        list += QStringLiteral("\"%1\",\"%1/\",").arg(url).toUtf8();
    }
    list += R"("http://last.example"]})";
    HttpTestServer node;
    node.route(QStringLiteral("/mesh/nodes"), nodeList(list));
    EXPECT_EQ(await(NodeDirectory::_fetchOne(node.base())), expected);

    // refresh() applies the same bound to the list it installs.
    NodeDirectory::replaceCurrent({node.base()});
    EXPECT_TRUE(await(NodeDirectory::refresh(p.preferences)));
    EXPECT_EQ(NodeDirectory::current(), expected);
}

// Writing cleans the address first. An empty stored string reads back as no affinity, and
// clearAffinity removes the key altogether rather than storing an empty value.
TEST_F(Directory, AffinityIsStoredCleanedAndEmptyMeansNone)
{
    EXPECT_FALSE(NodeDirectory::readAffinity(p.preferences).has_value());
    NodeDirectory::writeAffinity(p.preferences, QStringLiteral("https://pinned.example//"));
    EXPECT_EQ(p.preferences->getString(NodeDirectory::affinityKey), QStringLiteral("https://pinned.example"));
    EXPECT_EQ(NodeDirectory::readAffinity(p.preferences), QStringLiteral("https://pinned.example"));
    p.preferences->setString(NodeDirectory::affinityKey, QString());
    EXPECT_FALSE(NodeDirectory::readAffinity(p.preferences).has_value());
    NodeDirectory::writeAffinity(p.preferences, QStringLiteral("https://pinned.example"));
    NodeDirectory::clearAffinity(p.preferences);
    EXPECT_FALSE(p.preferences->contains(NodeDirectory::affinityKey));
}
