// The storage-peer engine against a scripted node: every status line, the
// counters, the cap, the checks on what a node sends, and stopping.
#include "platform/memory/memory_platform.h"
#include "services/account/orvane_identity.h"
#include "services/mesh/map_optin.h"
#include "services/peer/in_app_peer_service.h"
#include "services/peer/peer_config.h"
#include "services/peer/peer_core.h"
#include "services/peer/peer_runner.h"
#include "services/peer/shard_store.h"
#include "support/await.h"
#include "support/http_test_server.h"
#include "support/vectors.h"
#include "vault/shard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using nlohmann::json;
namespace v = orvane::test::vectors;

namespace {

// Builds a shard-shaped body: a four-byte marker, twenty copies of the header byte, then the
// payload. The result is always 24 bytes longer than the payload, so a 60-byte payload gives 84
// bytes and an empty one gives 24. Changing the header byte makes two frames of equal length
// differ.
QByteArray frame(const QByteArray &payload, char header = '\x01')
{
    return QByteArray("CVS2") + QByteArray(20, header) + payload;
}

// Every call yields the same key from the shared test seed, which the expected peer id
// "pc-d75a980182b1" and the shard directory below rely on.
OrvaneIdentity sampleIdentity()
{
    return OrvaneIdentity::fromSeed(vault::SecretBytes(vault::unhex(v::seedHex)));
}

// Builds a 200 poll answer naming one job. idx is a qint64 so tests can put any index into the
// JSON. The type string ("store" or "serve") decides which path the engine takes.
HttpReply jobReply(const QString &id, const QString &blob, qint64 idx, const QString &type)
{
    json job{{"job_id", id.toStdString()}, {"blob_id", blob.toStdString()}, {"idx", idx}, {"type", type.toStdString()}};
    return HttpReply::json(200, QByteArray::fromStdString(job.dump()));
}

// A node whose every answer the test decides: sign-in and registration
// succeed unless told otherwise, polls take their answers from a queue
// (204 when it is empty), payloads come from a table by job id.
struct ScriptedNode {
    HttpTestServer server;
    HttpReply challenge = HttpReply::json(200, R"({"challenge":"orvane-login:abc"})");
    HttpReply login = HttpReply::json(200, R"({"token":"tok-1"})");
    HttpReply registration = HttpReply::json(200, R"({"ok":true})");
    // Consumed front-first, one entry per poll request; each queued reply is used once.
    QList<HttpReply> polls;
    // Sent whenever the queue is empty, so an engine with nothing queued sees a 204. Tests may
    // replace it to change how idle polls are answered.
    HttpReply idlePoll{204, {}};
    QHash<QString, HttpReply> payloads;

    ScriptedNode()
    {
        // Routing goes by path, and the order of the checks matters. Auth and register paths match
        // exactly, poll matches by prefix, and payload, ack and result match by suffix. Anything
        // else gets a 404.
        server.setHandler([this](const HttpRequest &r) -> HttpReply {
            if (r.path == QLatin1String("/auth/challenge"))
                return challenge;
            if (r.path == QLatin1String("/auth/login"))
                return login;
            if (r.path == QLatin1String("/mesh/register"))
                return registration;
            if (r.path.startsWith(QLatin1String("/mesh/poll/")))
                return polls.isEmpty() ? idlePoll : polls.takeFirst();
            if (r.path.endsWith(QLatin1String("/payload"))) {
                // Splitting "/mesh/job/<peer>/<job>/payload" on '/' leaves an empty section 0, so
                // section 4 is the job id, the same shape as the result path asserted in the serve
                // test.
                const QString id = r.path.section(QLatin1Char('/'), 4, 4);
                // A job id with no scripted payload answers 404, which the engine sees as a failed
                // download.
                return payloads.value(id, HttpReply::json(404, "{}"));
            }
            // Acks and results always succeed. Their bodies are checked afterwards from the
            // server's request log, not here.
            if (r.path.endsWith(QLatin1String("/ack")) || r.path.endsWith(QLatin1String("/result")))
                return HttpReply::json(200, R"({"ok":true})");
            return HttpReply::json(404, "{}");
        });
    }
    void shard(const QString &jobId, const QByteArray &bytes)
    {
        payloads.insert(jobId, HttpReply{200, bytes, "application/octet-stream"});
    }
    // Parses every ack body in request order. nlohmann's parse throws if a body is not JSON, which
    // would fail the test.
    QList<json> acks() const
    {
        QList<json> out;
        for (const auto &r : server.requests())
            if (r.path.endsWith(QLatin1String("/ack")))
                out.append(json::parse(r.body.toStdString()));
        return out;
    }
    // Counts requests whose path contains the text anywhere, not only at the end. So "/mesh/"
    // matches register, poll and job calls alike, and "/s2/" matches any call for job s2.
    int count(const QString &suffix) const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.path.contains(suffix) ? 1 : 0;
        return n;
    }
};

class PeerEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears any session identity a previous test left, so tests that expect no identity start
        // without one.
        OrvaneIdentity::resetSession();
        // The node URL is stored with two extra trailing slashes, so
        // RegistersPollsAndReportsWhatItHolds can check that the engine strips them from its base.
        p.preferences->setString(PeerConfig::nodeUrlKey, node.server.base() + QStringLiteral("//"));
        makeCore();
    }
    void TearDown() override { OrvaneIdentity::resetSession(); }

    // Rebuilds the engine. Tests that pass their own unlocker replace the one SetUp built, and the
    // old core is released by the unique_ptr.
    void makeCore(std::optional<PeerCore::Unlocker> unlocker = std::nullopt)
    {
        if (!unlocker) {
            // No stash: the identity is handed over, as the app does.
            PeerCore::Unlocker none;
            // The inputs never change, so after one failed unlock the engine has no reason to try
            // again.
            none.inputs = []() -> QCoro::Task<QByteArray> { co_return QByteArray("same"); };
            // Counts calls and never yields an identity. Tests that rely on setIdentity or the
            // session can check that the counter stays 0.
            none.unlock = [this]() -> QCoro::Task<std::optional<OrvaneIdentity>> {
                ++unlocks;
                co_return std::nullopt;
            };
            unlocker = none;
        }
        core = std::make_unique<PeerCore>(
            QStringLiteral("pc-"), [this](const QString &line) { lines.append(line); }, p.platform(), unlocker);
        // Three-second deadlines keep the drip-feed and redirect tests far below their own time
        // bounds.
        PeerCore::Limits quick;
        quick.poll.deadlineMs = 3'000;
        quick.payload.deadlineMs = 3'000;
        core->setLimits(quick);
    }
    // Runs one full engine step to completion on the test's event loop.
    void tick() { await(core->tick()); }
    // The shard directory sits under documents and is named after the expected peer id, so it only
    // matches while sampleIdentity is the key in use.
    QString dir() const { return p.paths->documentsDir() + QStringLiteral("/orvane-peer/pc-d75a980182b1"); }
    // Sorted by name and limited to *.shard files, so temp or lock files never show up and
    // comparisons with literal lists are stable.
    QStringList held() const { return QDir(dir()).entryList({QStringLiteral("*.shard")}, QDir::Files, QDir::Name); }
    // The engine reads this preference when deciding on a store, so tests can raise or lower the
    // cap between ticks.
    void setCap(qint64 bytes) { p.preferences->setInt(PeerConfig::maxBytesKey, bytes); }
    // The file system's block: what the smallest shard occupies, and the
    // unit the cap counts in.
    qint64 block() const
    {
        // Opens a second store handle on the same directory only to ask for its block size. If
        // open fails the result is 0, and any block-based expectation would then be wrong.
        const std::shared_ptr<ShardStore> store = ShardStore::at(dir());
        return await(store->open()) ? store->blockSize() : 0;
    }

    MemoryPlatform p;
    ScriptedNode node;
    std::unique_ptr<PeerCore> core;
    QStringList lines;
    int unlocks = 0;
};

// ---- status lines ----

TEST_F(PeerEngine, WithoutANodeSaysOpenTheAppOnceAndSendsNothing)
{
    // With no node URL the engine has nowhere to go. Init reports "starting…", the tick reports
    // "open the app once", and not one request leaves.
    p.preferences->remove(PeerConfig::nodeUrlKey);
    core->setIdentity(sampleIdentity());
    await(core->init());
    tick();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("starting…"), QStringLiteral("open the app once")}));
    EXPECT_TRUE(node.server.requests().isEmpty());
}

// The peer signs in as every other caller does: a node it talks to must not
// obtain the account key's signature over a text shaped like a grant or an
// account record, however the challenge is dressed.
TEST_F(PeerEngine, NeverSignsAChallengeShapedLikeASignedRecord)
{
    // Grant-shaped JSON with the account's own public key as grantor, the kind of text a signature
    // must never cover.
    const std::string grantForm = R"({"being":"atlas","capability":"push","expires":1731536000,"grantor":")" +
                                  v::pubHex.toStdString() + R"(","issued":1700000000,"subject":"ab"})";
    // The second variant puts whitespace and a newline in front, so the refusal has to hold even
    // when the text does not begin with the brace.
    for (const std::string &challenge : {grantForm, std::string("  \n") + grantForm}) {
        // Cleared on each round so the login and mesh counts cover only this challenge.
        node.server.clearRequests();
        node.challenge = HttpReply::json(200, QByteArray::fromStdString(json{{"challenge", challenge}}.dump()));
        core->setIdentity(sampleIdentity());
        tick();
        EXPECT_FALSE(core->signedIn());
        EXPECT_TRUE(node.server.requestsTo(QStringLiteral("/auth/login")).isEmpty());
        EXPECT_EQ(node.count(QStringLiteral("/mesh/")), 0);
        // Each refused challenge leaves the sign-in line with whatever failure count the engine
        // has reached, and nothing further is sent.
        EXPECT_EQ(lines.last(), QStringLiteral("signing in… (%1)").arg(core->failures()));
    }
}

TEST_F(PeerEngine, RegistersPollsAndReportsWhatItHolds)
{
    core->setIdentity(sampleIdentity());
    tick();
    // SetUp added "//" to the URL, and the base equals the server's own, so trailing slashes were
    // removed.
    EXPECT_EQ(core->base(), node.server.base()); // trailing slashes gone
    EXPECT_EQ(core->peerId(), QStringLiteral("pc-d75a980182b1"));
    EXPECT_TRUE(core->registered());
    EXPECT_EQ(lines.last(), QStringLiteral("holding 0 shards (0 / 1024 MB)"));
    const auto reg = node.server.requestsTo(QStringLiteral("/mesh/register"));
    ASSERT_EQ(reg.size(), 1);
    // Without a map opt-in the body carries only the peer id and the hidden mode.
    EXPECT_EQ(reg[0].body, R"({"peer_id":"pc-d75a980182b1","mode":"hidden"})");
    // The token from the scripted login is sent as x-orvane-token on registration.
    EXPECT_EQ(reg[0].headers.value("x-orvane-token"), "tok-1");
    const auto login = node.server.requestsTo(QStringLiteral("/auth/login"));
    ASSERT_EQ(login.size(), 1);
    const json body = json::parse(login[0].body.toStdString());
    EXPECT_EQ(body["challenge"], "orvane-login:abc");
    EXPECT_EQ(body["sig"].get<std::string>().size(), 128u);
    // The same line again is not passed on.
    tick();
    EXPECT_EQ(lines.count(QStringLiteral("holding 0 shards (0 / 1024 MB)")), 1);
    EXPECT_EQ(node.count(QStringLiteral("/mesh/register")), 1);
}

TEST_F(PeerEngine, TakesTheSessionIdentityWhenNoneIsGiven)
{
    // With a session identity set and none handed to the core, the tick registers without ever
    // calling the unlocker.
    OrvaneIdentity::setSession(sampleIdentity(), vault::Password(v::password));
    tick();
    EXPECT_TRUE(core->registered());
    EXPECT_EQ(unlocks, 0);
}

TEST_F(PeerEngine, LockedWithoutIdentityAndTheFailedUnlockIsNotRepeated)
{
    QByteArray inputs = "bundle-1";
    PeerCore::Unlocker counting;
    // The lambda reads inputs by reference, so changing the local variable later changes what the
    // engine sees on its next tick.
    counting.inputs = [&inputs]() -> QCoro::Task<QByteArray> { co_return QByteArray(inputs); };
    counting.unlock = [this]() -> QCoro::Task<std::optional<OrvaneIdentity>> {
        ++unlocks;
        co_return std::nullopt;
    };
    makeCore(counting);
    tick();
    tick();
    // Two ticks with unchanged inputs give one unlock attempt. Being locked is not counted as a
    // failure, so failures stays 0.
    EXPECT_EQ(lines.last(), QStringLiteral("locked — turn on App lock to hold in the background"));
    EXPECT_EQ(unlocks, 1);
    EXPECT_EQ(core->failures(), 0);
    inputs = "bundle-2"; // a new bundle or stash: worth one more try
    tick();
    EXPECT_EQ(unlocks, 2);
    // The engine never reached sign-in in any of the three ticks.
    EXPECT_TRUE(node.server.requests().isEmpty());
}

TEST_F(PeerEngine, DropsAnIdentityTheStoreNoLongerHolds)
{
    // Unlocked from the stash, then the store changes under it.
    PeerCore::Unlocker stash;
    // The inputs are the digest of what the secure store holds, so writing a new seed value
    // changes them.
    stash.inputs = [this]() -> QCoro::Task<QByteArray> { return PeerCore::storedIdentityDigest(p.secureStore); };
    stash.unlock = [this]() -> QCoro::Task<std::optional<OrvaneIdentity>> {
        ++unlocks;
        co_return std::optional<OrvaneIdentity>(sampleIdentity());
    };
    // Written before the core is built so the first digest already reflects "bundle-1".
    await(p.secureStore->write(keys::secretSeed, QStringLiteral("bundle-1")));
    makeCore(stash);
    tick();
    EXPECT_TRUE(core->registered());
    EXPECT_EQ(unlocks, 1);
    tick();
    EXPECT_EQ(unlocks, 1);
    // A changed stored value makes the engine drop its identity, unlock once more and sign in
    // again, which gives the second login.
    await(p.secureStore->write(keys::secretSeed, QStringLiteral("bundle-2")));
    tick();
    EXPECT_EQ(unlocks, 2);
    EXPECT_EQ(node.count(QStringLiteral("/auth/login")), 2); // signed in afresh
}

TEST_F(PeerEngine, WaitsForWifiAndResetsTheCounter)
{
    core->setIdentity(sampleIdentity());
    // A 500 on login fails the sign-in: one failure, and "signing in… (1)".
    node.login = HttpReply::json(500, "{}");
    tick();
    EXPECT_EQ(lines.last(), QStringLiteral("signing in… (1)"));
    // A mobile-only link is one that allowsShards refuses (see PeerLinks below). The engine waits
    // instead of trying, and the failure count goes back to 0.
    p.connectivity->links = {Connectivity::Link::Mobile};
    tick();
    EXPECT_EQ(lines.last(), QStringLiteral("waiting for WiFi"));
    EXPECT_EQ(core->failures(), 0);
    // Mobile data allowed: on it goes.
    p.preferences->setBool(PeerConfig::wifiOnlyKey, false);
    tick();
    EXPECT_EQ(lines.last(), QStringLiteral("signing in… (1)"));
    tick();
    EXPECT_EQ(lines.last(), QStringLiteral("signing in… (2)"));
}

TEST_F(PeerEngine, ARefusedRegistrationCountsAsAFailure)
{
    core->setIdentity(sampleIdentity());
    // A 403 on registration counts as a connect failure on each tick. No poll is made while the
    // peer is unregistered.
    node.registration = HttpReply::json(403, R"({"error":"peer id belongs to another key"})");
    tick();
    EXPECT_EQ(lines.last(), QStringLiteral("connecting… (1)"));
    tick();
    EXPECT_EQ(lines.last(), QStringLiteral("connecting… (2)"));
    EXPECT_EQ(node.count(QStringLiteral("/mesh/poll/")), 0);
}

TEST_F(PeerEngine, RegistrationAnswered401SignsOut)
{
    core->setIdentity(sampleIdentity());
    // A 401 on registration drops the sign-in. The next tick logs in a second time and then
    // registers.
    node.registration = HttpReply::json(401, "{}");
    tick();
    EXPECT_FALSE(core->signedIn());
    node.registration = HttpReply::json(200, "{}");
    tick();
    EXPECT_EQ(node.count(QStringLiteral("/auth/login")), 2);
    EXPECT_TRUE(core->registered());
}

TEST_F(PeerEngine, FivePollFailuresDropTheRegistrationAnd204ResetsTheCount)
{
    core->setIdentity(sampleIdentity());
    // Four 500s followed by one 204 fill five ticks. The failure count climbs to 4 and the 204
    // resets it to 0 while keeping the registration.
    for (int i = 0; i < 4; ++i)
        node.polls.append(HttpReply::json(500, "{}"));
    node.polls.append(HttpReply{204, {}});
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(core->failures(), 0);
    EXPECT_TRUE(core->registered());
    // Five 500s in a row drop the registration with "connecting… (5)". The following tick
    // registers again, giving two register calls in all.
    for (int i = 0; i < 5; ++i)
        node.polls.append(HttpReply::json(500, "{}"));
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_FALSE(core->registered());
    EXPECT_EQ(lines.last(), QStringLiteral("connecting… (5)"));
    tick();
    EXPECT_EQ(node.count(QStringLiteral("/mesh/register")), 2);
    EXPECT_TRUE(core->registered());
}

TEST_F(PeerEngine, APoll401SignsInAgainBeforeTheNextPoll)
{
    core->setIdentity(sampleIdentity());
    // A 401 on a poll signs out. The next tick logs in again and re-registers before polling.
    node.polls.append(HttpReply::json(401, "{}"));
    tick();
    EXPECT_FALSE(core->signedIn());
    tick();
    EXPECT_EQ(node.count(QStringLiteral("/auth/login")), 2);
    EXPECT_TRUE(core->registered());
}

TEST_F(PeerEngine, AnotherNodeMeansSigningOutAndRegisteringThere)
{
    core->setIdentity(sampleIdentity());
    tick();
    ScriptedNode other;
    // Changing the node URL between ticks makes the next tick sign in and register at the new
    // node. The old node sees no further login.
    p.preferences->setString(PeerConfig::nodeUrlKey, other.server.base());
    tick();
    EXPECT_EQ(other.count(QStringLiteral("/auth/login")), 1);
    EXPECT_EQ(other.count(QStringLiteral("/mesh/register")), 1);
    EXPECT_EQ(node.count(QStringLiteral("/auth/login")), 1);
}

TEST_F(PeerEngine, AMapChoiceChangeRegistersAgainAtTheNextTick)
{
    core->setIdentity(sampleIdentity());
    tick();
    await(MapOptIn::setEnabled(p.preferences, true));
    // The label is saved with surrounding spaces. The next register body sends it trimmed, along
    // with map_optin and map_kind.
    await(MapOptIn::setLabel(p.preferences, QStringLiteral("  Lisbon attic  ")));
    tick();
    auto reg = node.server.requestsTo(QStringLiteral("/mesh/register"));
    ASSERT_EQ(reg.size(), 2);
    EXPECT_EQ(
        reg[1].body,
        R"({"peer_id":"pc-d75a980182b1","mode":"hidden","map_optin":true,"map_label":"Lisbon attic","map_kind":"peer"})");
    // An unchanged map choice does not register again.
    tick();
    EXPECT_EQ(node.count(QStringLiteral("/mesh/register")), 2);
    // An all-space label registers again with the plain body: map_optin is gone even though the
    // opt-in is still enabled.
    await(MapOptIn::setLabel(p.preferences, QStringLiteral("   ")));
    tick();
    reg = node.server.requestsTo(QStringLiteral("/mesh/register"));
    ASSERT_EQ(reg.size(), 3);
    EXPECT_EQ(reg[2].body, R"({"peer_id":"pc-d75a980182b1","mode":"hidden"})");
}

TEST_F(PeerEngine, ATickWhileAnotherRunsReturnsAtOnce)
{
    core->setIdentity(sampleIdentity());
    // The idle poll is scripted so that the first tick is still busy when the second is started.
    node.idlePoll = HttpReply{204, {}, "application/json", 400};
    auto first = core->tick();
    EXPECT_TRUE(core->busy());
    const int before = lines.size();
    // A tick started while another runs adds no status line and sends no poll. Only one poll
    // reaches the node in all.
    await(core->tick());
    EXPECT_EQ(lines.size(), before);
    await(std::move(first));
    EXPECT_FALSE(core->busy());
    EXPECT_EQ(node.count(QStringLiteral("/mesh/poll/")), 1);
}

// ---- jobs ----

TEST_F(PeerEngine, StoresAShardAndAcknowledgesItsDigest)
{
    core->setIdentity(sampleIdentity());
    const QByteArray bytes = frame("payload");
    // A store job: the payload is fetched, written as "<blob>_<idx>.shard", and acknowledged with
    // the raw byte count and the shard hash.
    node.polls.append(jobReply("j1", "being-v1", 259, "store"));
    node.shard("j1", bytes);
    tick();
    EXPECT_EQ(held(), QStringList{QStringLiteral("being-v1_259.shard")});
    ASSERT_EQ(node.acks().size(), 1);
    EXPECT_EQ(node.acks()[0],
              json({{"ok", true}, {"size", bytes.size()}, {"hash", vault::shardHashHex(bytes).toStdString()}}));
    EXPECT_EQ(core->heldShards(), 1);
    // heldBytes counts disk blocks, not raw bytes: one small shard occupies one whole block.
    EXPECT_EQ(core->heldBytes(), block()); // what it occupies on disk
    // One block rounds to 0 MB against the 1024 MB default cap.
    EXPECT_EQ(lines.last(), QStringLiteral("holding 1 shards (0 / 1024 MB)"));
}

TEST_F(PeerEngine, TheCapTakesAShardThatFillsItExactlyAndRefusesOneByteMore)
{
    core->setIdentity(sampleIdentity());
    const qint64 b = block();
    // The cap equals one block. The first tick stores only j1, since each tick takes one poll.
    setCap(b);
    node.polls.append(jobReply("j1", "b-v1", 0, "store"));
    node.shard("j1", frame(QByteArray(60, 'a'))); // 84 bytes: one block
    node.polls.append(jobReply("j2", "b-v1", 1, "store"));
    // b − 24 bytes of payload plus the 24-byte frame makes exactly b bytes, one block, so j1 and
    // j2 together take 2b.
    node.shard("j2", frame(QByteArray(b - 24, 'b'), '\x02')); // one block exactly: two in all
    tick();
    EXPECT_EQ(core->heldBytes(), b);
    // Raised to 2b, the cap admits j2 and lands exactly on it, so a shard that brings the total to
    // equal the cap is accepted.
    setCap(2 * b);
    tick();
    EXPECT_EQ(core->heldBytes(), 2 * b); // exactly at the cap
    node.polls.append(jobReply("j3", "b-v1", 2, "store"));
    node.shard("j3", frame(QByteArray())); // 24 bytes still take a block
    // j3 needs a third block, 3b, which exceeds 3b − 1. The ack is refused with reason "full", and
    // nothing is added on disk or to the count.
    setCap(3 * b - 1);                     // one byte short of it
    tick();
    const auto acks = node.acks();
    ASSERT_EQ(acks.size(), 3);
    EXPECT_EQ(acks[2], json({{"ok", false}, {"size", 0}, {"hash", ""}, {"reason", "full"}}));
    EXPECT_EQ(held().size(), 2);
    EXPECT_EQ(core->heldBytes(), 2 * b);
}

TEST_F(PeerEngine, ADownloadPastTheRoomLeftIsCutOffAndRefusedAsFull)
{
    core->setIdentity(sampleIdentity());
    // The cap is one block. The first payload is one block plus 24 bytes. The second is 200,024
    // bytes streamed with no announced length (per the comment above).
    setCap(block());
    // Announced too large, and streamed without a length: both stop early.
    node.polls.append(jobReply("big", "b-v1", 0, "store"));
    node.shard("big", frame(QByteArray(block(), 'x')));
    node.polls.append(jobReply("stream", "b-v1", 1, "store"));
    node.payloads.insert("stream", HttpReply{200, frame(QByteArray(200'000, 'y')), "application/octet-stream", 0, false,
                                             false, 0, true});
    tick();
    tick();
    const auto acks = node.acks();
    ASSERT_EQ(acks.size(), 2);
    for (const auto &ack : acks)
        EXPECT_EQ(ack, json({{"ok", false}, {"size", 0}, {"hash", ""}, {"reason", "full"}}));
    EXPECT_TRUE(held().isEmpty());
    EXPECT_EQ(core->heldBytes(), 0);
}

TEST_F(PeerEngine, AStoreSentAgainIsNotCountedTwice)
{
    core->setIdentity(sampleIdentity());
    const QByteArray bytes = frame(QByteArray(1000, 'r'));
    // The cap leaves room for exactly one block, so a second shard could only fit if it replaced
    // the first.
    setCap(block()); // room for this one shard only
    // j1 is queued twice and j2 once, all for blob b-v1 at index 4, so all three target the same
    // file.
    for (const char *id : {"j1", "j1", "j2"}) {
        node.polls.append(jobReply(id, "b-v1", 4, "store"));
    }
    node.shard("j1", bytes);
    const QByteArray changed = frame(QByteArray(1000, 's'));
    node.shard("j2", changed); // same name, other bytes, same size
    tick();
    const QDateTime written = QFileInfo(dir() + QStringLiteral("/b-v1_4.shard")).lastModified();
    // The pause makes any rewrite show a later modification time than the one saved.
    QThread::msleep(20);
    tick();
    EXPECT_EQ(QFileInfo(dir() + QStringLiteral("/b-v1_4.shard")).lastModified(), written); // not rewritten
    tick();
    const auto acks = node.acks();
    ASSERT_EQ(acks.size(), 3);
    EXPECT_TRUE(acks[1]["ok"].get<bool>());
    // j2's bytes differ but have the same size. Replacing the old file frees its block, so the new
    // shard fits under the one-block cap.
    EXPECT_TRUE(acks[2]["ok"].get<bool>()); // the replaced file made room for its successor
    EXPECT_EQ(acks[2]["hash"], vault::shardHashHex(changed).toStdString());
    EXPECT_EQ(core->heldShards(), 1);
    EXPECT_EQ(core->heldBytes(), block());
}

TEST_F(PeerEngine, AMalformedShardIsRefusedAndNothingWritten)
{
    core->setIdentity(sampleIdentity());
    node.polls.append(jobReply("j1", "b-v1", 0, "store"));
    // A body with a different four-byte marker is not a valid shard. The next job's payload
    // answers 410.
    node.shard("j1", QByteArray("CVS3") + QByteArray(30, '\0'));
    node.polls.append(jobReply("j2", "b-v1", 1, "store"));
    node.payloads.insert("j2", HttpReply::json(410, R"({"error":"gone"})"));
    tick();
    tick();
    const auto acks = node.acks();
    ASSERT_EQ(acks.size(), 2);
    for (const auto &ack : acks)
        EXPECT_EQ(ack, json({{"ok", false}, {"size", 0}, {"hash", ""}}));
    EXPECT_TRUE(held().isEmpty());
}

TEST_F(PeerEngine, JobsWhosePiecesCouldChangeAPathAreNoJobs)
{
    core->setIdentity(sampleIdentity());
    // Each body has a flaw: a path separator or "..", a query character, an idx that is
    // fractional, negative, out of range or a string, a non-object, or non-JSON.
    const QList<QByteArray> bodies = {
        R"({"job_id":"../../x","blob_id":"b","idx":1,"type":"store"})",
        R"({"job_id":"a/b","blob_id":"b","idx":1,"type":"store"})",
        R"({"job_id":"j","blob_id":"../b","idx":1,"type":"store"})",
        R"({"job_id":"j","blob_id":"b","idx":1.5,"type":"store"})",
        R"({"job_id":"j","blob_id":"b","idx":-1,"type":"store"})",
        R"({"job_id":"j","blob_id":"b","idx":99999999999,"type":"store"})",
        R"({"job_id":"j","blob_id":"b","idx":"7","type":"store"})",
        R"({"job_id":"j?x=1","blob_id":"b","idx":1,"type":"store"})",
        R"([1,2,3])",
        R"(not json)",
    };
    for (const QByteArray &body : bodies)
        node.polls.append(HttpReply::json(200, body));
    // One bad job per tick. The failure count rises by exactly one each time, so none of them was
    // accepted or reset the count.
    for (int i = 0; i < bodies.size(); ++i) {
        tick();
        EXPECT_EQ(core->failures(), i + 1) << bodies[i].toStdString();
    }
    EXPECT_EQ(node.count(QStringLiteral("/payload")), 0);
    EXPECT_EQ(node.count(QStringLiteral("/ack")), 0);
    // A bad body counts as a failure but leaves the registration in place, and no payload is
    // fetched or ack sent.
    EXPECT_TRUE(core->registered()); // a bad body is no reason to register again
    EXPECT_TRUE(held().isEmpty());
}

TEST_F(PeerEngine, ServesAHeldShardAndStaysSilentForOneItDoesNotHold)
{
    core->setIdentity(sampleIdentity());
    const QByteArray bytes = frame("kept");
    // The shard is written straight to disk before the engine runs, so the engine learns about it
    // only from the directory.
    QDir().mkpath(dir());
    ASSERT_TRUE(vault::writeShardFile(dir() + QStringLiteral("/b-v2_3.shard"), bytes));
    node.polls.append(jobReply("s1", "b-v2", 3, "serve"));
    node.polls.append(jobReply("s2", "b-v2", 4, "serve"));
    node.polls.append(jobReply("s2", "b-v2", 4, "serve"));
    tick();
    tick();
    tick();
    // For a held shard, the serve job posts its exact bytes to the job's result URL as
    // octet-stream.
    const auto results = node.server.requestsTo(QStringLiteral("/mesh/job/pc-d75a980182b1/s1/result"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].body, bytes);
    EXPECT_EQ(results[0].headers.value("content-type"), "application/octet-stream");
    // Serve jobs for an index not held, even when sent twice, produce no request at all: no result
    // and no ack.
    EXPECT_EQ(node.count(QStringLiteral("/s2/")), 0);
    EXPECT_EQ(node.count(QStringLiteral("/ack")), 0);
}

// A newer version replaces the older ones this node placed here through its
// jobs, and nothing else: not a file the store found on disk, not a shard a
// talk reply's hint brought, not another node's.
TEST_F(PeerEngine, ANewerVersionOfABlobReplacesOnlyTheOlderOnesThisNodePlaced)
{
    QDir().mkpath(dir());
    // A file present on disk before any job, which the newer version must leave in place.
    ASSERT_TRUE(vault::writeShardFile(dir() + QStringLiteral("/mira-v1_9.shard"), frame("found")));
    core->setIdentity(sampleIdentity());
    int job = 0;
    // Each call makes a fresh job id (j1, j2, …), queues the job with a payload built from that id
    // so each shard differs, and runs one tick.
    const auto store = [&](const char *blob, qint64 idx) {
        const QString id = QStringLiteral("j%1").arg(++job);
        node.polls.append(jobReply(id, QLatin1String(blob), idx, QStringLiteral("store")));
        node.shard(id, frame(id.toUtf8()));
        tick();
    };
    store("mira-v1", 0);
    store("mira-v1", 1);
    store("other-v1", 0);
    ShardStore::Placement hint;
    hint.origin = QStringLiteral("hint ") + node.server.base();
    // 1 << 30 bytes is 1,073,741,824, far more than the few blocks used here.
    hint.maxDiskBytes = qint64(1) << 30;
    // Placed directly through the store with a hint origin, not through a node job.
    ASSERT_TRUE(await(ShardStore::at(dir())->store(QStringLiteral("mira-v1"), 7, frame("hinted"), hint)).held());

    store("mira-v2", 0);
    // mira-v2 removed mira-v1_0 and mira-v1_1, which came from this node's jobs. The hinted _7,
    // the pre-existing _9 and other-v1_0 remain.
    EXPECT_EQ(held(), (QStringList{QStringLiteral("mira-v1_7.shard"), QStringLiteral("mira-v1_9.shard"),
                                   QStringLiteral("mira-v2_0.shard"), QStringLiteral("other-v1_0.shard")}));

    // Another node's newer version removes none of this node's shards.
    ScriptedNode other;
    // At the new node the first tick signs in and registers there, then takes the o1 store.
    p.preferences->setString(PeerConfig::nodeUrlKey, other.server.base());
    other.polls.append(jobReply(QStringLiteral("o1"), QStringLiteral("mira-v8"), 0, QStringLiteral("store")));
    other.shard(QStringLiteral("o1"), frame("other node"));
    tick();
    // mira-v8 from another node adds a fifth file and removes nothing. Each small shard takes one
    // block, so the count is 5 blocks.
    EXPECT_EQ(held().size(), 5);
    EXPECT_EQ(core->heldShards(), 5);
    EXPECT_EQ(core->heldBytes(), 5 * block());
}

TEST_F(PeerEngine, TheCapCountsWhatTheKeyAlreadyHoldsBeforeTheFirstPoll)
{
    QDir().mkpath(dir());
    // A 76-byte payload in a 100-byte frame, already on disk before the engine starts: one block.
    ASSERT_TRUE(vault::writeShardFile(dir() + QStringLiteral("/hinted_1.shard"), frame(QByteArray(76, 'h'))));
    // The cap is one block plus 100 bytes. j1's 54-byte frame needs a second block, which passes
    // the cap whenever a block exceeds 100 bytes.
    setCap(block() + 100);
    core->setIdentity(sampleIdentity());
    node.polls.append(jobReply("j1", "b-v1", 0, "store"));
    node.shard("j1", frame(QByteArray(30, 'z'))); // a second block would pass the cap
    tick();
    // The refusal shows the engine counted the existing file before its first poll.
    EXPECT_EQ(node.acks().value(0), json({{"ok", false}, {"size", 0}, {"hash", ""}, {"reason", "full"}}));
    EXPECT_EQ(core->heldShards(), 1);
    EXPECT_EQ(core->heldBytes(), block());
}

// ---- deadlines, redirects, stopping ----

TEST_F(PeerEngine, ADripFeedingPollEndsAtItsDeadline)
{
    core->setIdentity(sampleIdentity());
    // The last field makes the 2,002-byte poll body arrive slowly, as the test name describes. The
    // 3-second poll deadline from makeCore ends it.
    node.polls.append(HttpReply{200, QByteArray(2000, ' ') + "{}", "application/json", 0, false, false, 50});
    QElapsedTimer took;
    took.start();
    tick();
    EXPECT_LT(took.elapsed(), 20'000);
    EXPECT_EQ(core->failures(), 1);
    // A poll that ran out of time costs one failure but keeps the registration, so the status
    // stays the holding line.
    EXPECT_EQ(lines.last(), QStringLiteral("holding 0 shards (0 / 1024 MB)"));
}

TEST_F(PeerEngine, TokenBearingRequestsDoNotFollowARedirectElsewhere)
{
    core->setIdentity(sampleIdentity());
    HttpTestServer elsewhere([](const HttpRequest &) { return HttpReply{204, {}}; });
    // A 302 whose Location points at another server. The token-bearing poll must not follow it.
    node.polls.append(HttpReply{302,
                                {},
                                "text/plain",
                                0,
                                false,
                                false,
                                0,
                                false,
                                {{"Location", (elsewhere.base() + QStringLiteral("/mesh/poll/x")).toUtf8()}}});
    tick();
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    // The unfollowed redirect counts as one failed poll.
    EXPECT_EQ(core->failures(), 1);
}

TEST_F(PeerEngine, StoppingAbandonsTheLongPollAndWipesTheIdentity)
{
    core->setIdentity(sampleIdentity());
    // A poll answer that holds the request open. The tick is started but not awaited, so stop can
    // be called mid-poll.
    node.polls.append(HttpReply{200, {}, "application/json", 0, false, true});
    auto ticking = core->tick();
    // Waits until the poll has really reached the node before stopping.
    ASSERT_TRUE(eventually([&] { return node.count(QStringLiteral("/mesh/poll/")) == 1; }));
    QElapsedTimer took;
    took.start();
    core->stop();
    await(std::move(ticking));
    // Stop ends the pending tick within two seconds, clears the identity and the sign-in, and
    // later ticks send nothing.
    EXPECT_LT(took.elapsed(), 2'000);
    EXPECT_FALSE(core->busy());
    EXPECT_FALSE(core->hasIdentity());
    EXPECT_FALSE(core->signedIn());
    const int requests = node.server.requests().size();
    tick(); // a stopped engine does nothing
    EXPECT_EQ(node.server.requests().size(), requests);
}

TEST_F(PeerEngine, AStoreInterruptedByAStopIsNotAcknowledged)
{
    core->setIdentity(sampleIdentity());
    node.polls.append(jobReply("j1", "b-v1", 0, "store"));
    // The payload download is held open so the stop lands in the middle of a store.
    node.payloads.insert("j1", HttpReply{200, frame("x"), "application/octet-stream", 0, false, true});
    auto ticking = core->tick();
    ASSERT_TRUE(eventually([&] { return node.count(QStringLiteral("/payload")) == 1; }));
    core->stop();
    await(std::move(ticking));
    // An interrupted store sends no ack and leaves no shard file.
    EXPECT_EQ(node.count(QStringLiteral("/ack")), 0);
    EXPECT_TRUE(held().isEmpty());
}

// ---- the shard store ----

TEST(ShardStore, ClearingRemovesOnlyHeldShardFiles)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // Four regular files of 5 bytes each: two ending in ".shard", one temp file and one lock file.
    for (const char *name : {"a_1.shard", "b_2.shard", "a_1.shard.tmp", "peer.lock"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12345");
    }
    // A directory whose name ends in ".shard" must not be taken for a shard.
    QDir().mkpath(dir + QStringLiteral("/sub.shard"));
    const vault::HeldShards removed = clearHeldShards(dir);
    EXPECT_EQ(removed.count, 2);
    // Only the two regular .shard files are removed: 2 files, 5 + 5 = 10 bytes.
    EXPECT_EQ(removed.bytes, 10);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("a_1.shard.tmp"), QStringLiteral("peer.lock"), QStringLiteral("sub.shard")}));
}

// ---- the runner ----

class PeerRunnerTest : public PeerEngine {};

TEST_F(PeerRunnerTest, RunsTicksBackToBackAndStopsCleanly)
{
    PeerRunner runner(QStringLiteral("pc-"), p.platform());
    // Short rests make three polls arrive within the wait used below.
    runner.setRest(50, 50);
    QStringList seen;
    QObject::connect(&runner, &PeerRunner::statusChanged, [&](const QString &line) { seen.append(line); });
    ASSERT_TRUE(runner.start(sampleIdentity()));
    EXPECT_TRUE(runner.isRunning());
    // The profile counts as busy while the runner holds it, which is why the second runner below
    // is refused.
    EXPECT_TRUE(PeerRunner::profileBusy(p.paths));
    ASSERT_TRUE(eventually([&] { return node.count(QStringLiteral("/mesh/poll/")) >= 3; }));
    EXPECT_EQ(seen.value(0), QStringLiteral("starting…"));
    EXPECT_TRUE(seen.contains(QStringLiteral("holding 0 shards (0 / 1024 MB)")));
    // A second peer of the same profile is refused.
    PeerRunner second(QStringLiteral("pc-"), p.platform());
    EXPECT_FALSE(second.start(sampleIdentity()));
    EXPECT_FALSE(second.error().isEmpty());
    // After stop the profile is free, and a 200 ms wait adds no further polls.
    await(runner.stop());
    EXPECT_FALSE(runner.isRunning());
    EXPECT_FALSE(PeerRunner::profileBusy(p.paths));
    const int polls = node.count(QStringLiteral("/mesh/poll/"));
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(200);
    // Runs the event loop until the single-shot timer expires, so the runner would have had 200 ms
    // to poll again.
    ASSERT_TRUE(eventually([&] { return !wait.isActive(); }));
    EXPECT_EQ(node.count(QStringLiteral("/mesh/poll/")), polls);
}

TEST_F(PeerRunnerTest, RestsLongerWhileTheNodeRefuses)
{
    // Every login fails, so the runner keeps meeting refusals.
    node.login = HttpReply::json(500, "{}");
    PeerRunner runner(QStringLiteral("pc-"), p.platform());
    runner.setRest(10, 300);
    ASSERT_TRUE(runner.start(sampleIdentity()));
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(700);
    ASSERT_TRUE(eventually([&] { return !wait.isActive(); }));
    // Rests of 300, 600, ... ms: a handful of tries, not hundreds.
    EXPECT_LE(node.count(QStringLiteral("/auth/challenge")), 3);
    await(runner.stop());
}

} // namespace

// Which links shards may use when the user keeps them off mobile data.
TEST(PeerLinks, OnlyFixedOrUnnamedLinksCarryShards)
{
    using L = Connectivity::Link;
    // Wifi, Ethernet, Other, and Mobile alongside Wifi are allowed. Mobile, Vpn or Bluetooth
    // alone, None, and an empty list are refused.
    const QList<std::pair<QList<L>, bool>> cases = {
        {{L::Wifi}, true},    {{L::Ethernet}, true}, {{L::Other}, true},      {{L::Mobile, L::Wifi}, true},
        {{L::Mobile}, false}, {{L::Vpn}, false},     {{L::Bluetooth}, false}, {{L::None}, false},
        {{}, false},
    };
    for (const auto &[links, allowed] : cases)
        EXPECT_EQ(Connectivity::allowsShards(links), allowed) << links.size();
}

// The desktop's in-app peer: only for a signed-in account, one per profile,
// and stopping lets go of everything.
TEST_F(PeerRunnerTest, InAppServiceRunsForTheSignedInAccountOnly)
{
    InAppPeerService service(p.platform());
    // With no session identity, start fails with a "Sign in first" error and the service does not
    // run.
    EXPECT_FALSE(await(service.start()));
    EXPECT_TRUE(service.startError().startsWith(QStringLiteral("Sign in first"))) << service.startError().toStdString();
    EXPECT_FALSE(service.isRunning());

    OrvaneIdentity::setSession(sampleIdentity(), vault::Password(v::password));
    int changes = 0;
    // Counts running-state changes. Start and stop together should give at least two.
    QObject::connect(&service, &PeerService::runningChanged, [&] { ++changes; });
    ASSERT_TRUE(await(service.start()));
    EXPECT_TRUE(service.isRunning());
    ASSERT_TRUE(eventually([&] { return service.status().startsWith(QStringLiteral("holding 0 shards")); }))
        << service.status().toStdString();
    const auto permissions = await(service.permissionStatus());
    // The memory platform reports both the battery exemption and the notification permission as
    // granted.
    EXPECT_TRUE(permissions.batteryExempt && permissions.notification);

    // A headless peer of the same profile would be refused; so is a second service.
    InAppPeerService second(p.platform());
    // The first service holds the profile, so a second one fails with "already running".
    EXPECT_FALSE(await(second.start()));
    EXPECT_TRUE(second.startError().contains(QStringLiteral("already running")));

    ASSERT_TRUE(await(service.stop()));
    EXPECT_FALSE(service.isRunning());
    EXPECT_FALSE(service.isChanging());
    EXPECT_GE(changes, 2);
    // After stop the service is neither running nor changing, and the profile is free for another
    // peer.
    EXPECT_FALSE(PeerRunner::profileBusy(p.paths));
}
