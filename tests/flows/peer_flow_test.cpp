// The storage peer against a real development node: registration, store jobs
// up to the cap, serve checks, restarts of the node and of the peer.
#include "devnode.h"
#include "platform/memory/memory_platform.h"
#include "services/account/orvane_identity.h"
#include "services/node/http_client.h"
#include "services/node/orvane_node.h"
#include "services/peer/peer_config.h"
#include "services/peer/peer_core.h"
#include "services/peer/shard_store.h"
#include "support/await.h"
#include "support/beings.h"
#include "vault/shard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orvane;
using namespace orvane::test;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// A node whose data outlives a restart on the same port.
class RestartableNode {
public:
    RestartableNode() { start(); }
    ~RestartableNode() { stop(); }

    void start()
    {
        devnode::NodeConfig cfg;
        cfg.port = m_port;
        cfg.dataDir = m_dir.path().toStdString();
        cfg.quiet = true;
        cfg.threads = 8;
        cfg.pollWaitSeconds = 1;
        cfg.admin = true;
        m_node = std::make_unique<devnode::DevNode>(cfg);
        m_node->start();
        m_port = m_node->port();
    }
    void stop()
    {
        if (!m_node)
            return;
        HttpClient::manager().clearConnectionCache();
        m_node->stop();
        m_node.reset();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    json admin(const QString &path, const QByteArray &body = {}) const
    {
        const HttpLimits limits{10'000, 1 << 20};
        const HttpResponse answer =
            body.isEmpty()
                ? await(HttpClient::get(QUrl(url() + path), {}, limits))
                : await(HttpClient::post(QUrl(url() + path), body, {{"content-type", "application/json"}}, limits));
        EXPECT_EQ(answer.status, 200) << path.toStdString() << " " << answer.body.toStdString();
        return json::parse(answer.body.toStdString(), nullptr, false);
    }

private:
    QTemporaryDir m_dir;
    int m_port = 0;
    std::unique_ptr<devnode::DevNode> m_node;
};

BeingSeed seedFor(const char *name)
{
    return BeingSeed{QString::fromUtf8(name), QStringLiteral("I keep the records of the valley."), 12, 12, 12};
}

class PeerFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        OrvaneIdentity::resetSession();
        p.preferences->setString(PeerConfig::nodeUrlKey, node.url());
        makeCore();
    }
    void TearDown() override
    {
        core.reset();
        OrvaneIdentity::resetSession();
    }

    void makeCore()
    {
        core = std::make_unique<PeerCore>(
            QStringLiteral("pc-"), [this](const QString &line) { lines.append(line); }, p.platform());
        core->setIdentity(identity);
        await(core->init());
    }
    // Ticks until the condition holds (at most `ticks` times).
    bool tickUntil(const std::function<bool()> &done, int ticks = 30)
    {
        for (int i = 0; i < ticks && !done(); ++i)
            await(core->tick());
        return done();
    }
    // The being's shards as the node cut them: one chunk of four frames.
    void createBeing(const QString &id)
    {
        OrvaneNode owner(node.url(), identity, p.platform());
        owner.setCacheHintSink({});
        ASSERT_TRUE(await(owner.login()));
        await(owner.create(id, seedFor("Archivist")));
    }
    QStringList held() const
    {
        return QDir(core->dir()).entryList({QStringLiteral("*.shard")}, QDir::Files, QDir::Name);
    }
    qint64 frameSize() const { return QFileInfo(core->dir() + QLatin1Char('/') + held().value(0)).size(); }

    RestartableNode node;
    MemoryPlatform p;
    OrvaneIdentity identity = freshIdentity();
    std::unique_ptr<PeerCore> core;
    QStringList lines;
};

TEST_F(PeerFlow, StoresUpToTheCapServesChecksAndSurvivesRestarts)
{
    createBeing(QStringLiteral("archivist"));
    // First learn the frame size with room for one shard only.
    p.preferences->setInt(PeerConfig::maxBytesKey, 4096);
    ASSERT_TRUE(tickUntil([&] { return core->heldShards() >= 1; }));
    ASSERT_GT(frameSize(), 24);
    // What a frame occupies on disk, in whole blocks: what the cap counts.
    const qint64 frame = ShardStore::at(core->dir())->diskCost(frameSize());
    // Room for exactly two: the rest are refused as full.
    p.preferences->setInt(PeerConfig::maxBytesKey, 2 * frame);
    ASSERT_TRUE(tickUntil([&] { return core->heldShards() == 2; }));
    for (int i = 0; i < 6; ++i)
        await(core->tick());
    EXPECT_EQ(core->heldShards(), 2);
    EXPECT_EQ(core->heldBytes(), 2 * frame);
    EXPECT_EQ(held().size(), 2);
    const QString peer = core->peerId();
    json state = node.admin(QStringLiteral("/admin/peer/") + peer);
    EXPECT_EQ(state["holdings"], 2) << state.dump();
    EXPECT_TRUE(lines.contains(QStringLiteral("holding 2 shards (0 / 0 MB)"))) << lines.join(" | ").toStdString();

    // A serve check: the node gets back exactly what it handed out.
    const json serve = node.admin(QStringLiteral("/admin/serve"), R"({"being_id":"archivist"})");
    ASSERT_TRUE(serve["jobs"].is_array());
    QStringList jobs;
    for (const auto &job : serve["jobs"])
        if (job["peer_id"] == peer.toStdString())
            jobs << QString::fromStdString(job["job_id"].get<std::string>());
    ASSERT_EQ(jobs.size(), 2);
    ASSERT_TRUE(tickUntil([&] {
        for (const QString &job : jobs)
            if (node.admin(QStringLiteral("/admin/jobs/") + job)["state"] != "verified")
                return false;
        return true;
    }));

    // The node restarts: the peer signs in again if it must and holds on.
    node.stop();
    await(core->tick());
    EXPECT_EQ(core->heldShards(), 2);
    node.start();
    ASSERT_TRUE(tickUntil([&] { return core->registered() && lines.last().startsWith(QStringLiteral("holding")); }));
    EXPECT_EQ(core->heldShards(), 2);

    // The peer restarts: it counts what it holds, not what it was sent.
    makeCore();
    EXPECT_EQ(core->heldShards(), 2);
    EXPECT_EQ(core->heldBytes(), 2 * frame);
    for (int i = 0; i < 4; ++i)
        await(core->tick());
    EXPECT_EQ(core->heldShards(), 2);

    // More room: the shards nobody holds arrive, each once.
    p.preferences->setInt(PeerConfig::maxBytesKey, 1 << 20);
    core->stop(); // a fresh registration hands them out
    core->resume();
    core->setIdentity(identity);
    ASSERT_TRUE(tickUntil([&] { return core->heldShards() == 4; }));
    for (int i = 0; i < 4; ++i)
        await(core->tick());
    EXPECT_EQ(core->heldShards(), 4);
    EXPECT_EQ(core->heldBytes(), 4 * frame);
    EXPECT_EQ(node.admin(QStringLiteral("/admin/peer/") + peer)["holdings"], 4);
}

TEST_F(PeerFlow, ANewerVersionTakesThePlaceOfTheOlderOne)
{
    createBeing(QStringLiteral("scribe"));
    ASSERT_TRUE(tickUntil([&] { return core->heldShards() == 4; }));
    const QStringList first = held();
    EXPECT_TRUE(first.value(0).startsWith(QStringLiteral("scribe-v1_"))) << first.join(' ').toStdString();
    OrvaneNode owner(node.url(), identity, p.platform());
    owner.setCacheHintSink({});
    ASSERT_TRUE(await(owner.login()));
    await(owner.save(QStringLiteral("scribe"), QStringLiteral("a second version")));
    ASSERT_TRUE(tickUntil([&] {
        const QStringList now = held();
        return now.size() == 4 && now.value(0).startsWith(QStringLiteral("scribe-v2_"));
    }));
    EXPECT_EQ(core->heldShards(), 4);
}

TEST_F(PeerFlow, StoppingEndsTheLongPollAtOnce)
{
    ASSERT_TRUE(tickUntil([&] { return core->registered(); }));
    auto ticking = core->tick();
    QElapsedTimer took;
    took.start();
    core->stop();
    await(std::move(ticking));
    EXPECT_LT(took.elapsed(), 900); // the node holds a poll for a second
    EXPECT_FALSE(core->hasIdentity());
}

} // namespace
