// The storage-peer side of the development node over loopback HTTP: serve
// checks on a schedule, serves that are never answered, sending a job again
// at once, and how pins on the map follow what peers register and how
// recently they were seen.
#include "devnode_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace orvane::devnode::test {
namespace {

std::string sha256Hex(const std::string &bytes)
{
    return vault::hex(vault::sha256(QByteArray::fromStdString(bytes))).toStdString();
}

Resp advanceClock(const std::string &base, std::int64_t seconds)
{
    return httpPost(base, "/admin/clock", json{{"advance", seconds}}.dump());
}

json jobState(const std::string &base, const json &job)
{
    return httpGet(base, "/admin/jobs/" + job["job_id"].get<std::string>()).body;
}

// A registered peer driven by hand: it stores what it is given and answers
// serve jobs with whatever bytes a test chooses.
class HandPeer {
public:
    explicit HandPeer(const std::string &base) : m_base(base), m_user(base)
    {
        EXPECT_EQ(m_user.login(), 200);
        m_id = "phone-" + m_user.pub().substr(0, 12);
    }
    const std::string &id() const { return m_id; }
    const User &user() const { return m_user; }
    Resp enrol(json fields = json::object())
    {
        json body = {{"peer_id", m_id}, {"mode", "hidden"}};
        body.update(fields);
        return m_user.post("/mesh/register", body);
    }
    Resp poll() const { return m_user.get("/mesh/poll/" + m_id); }
    std::string jobPath(const json &job, const char *what) const
    {
        return "/mesh/job/" + m_id + "/" + job["job_id"].get<std::string>() + "/" + what;
    }
    // Fetches and acknowledges a store job with the right digest.
    void store(const json &job)
    {
        ASSERT_EQ(job["type"], "store");
        Resp payload = m_user.get(jobPath(job, "payload"));
        ASSERT_EQ(payload.status, 200);
        Resp ack = httpPost(m_base, jobPath(job, "ack"),
                            json{{"ok", true}, {"size", payload.raw.size()}, {"hash", sha256Hex(payload.raw)}}.dump(),
                            m_user.token());
        ASSERT_EQ(ack.status, 200);
        ASSERT_EQ(ack.body["recorded"], true);
        m_held[job["idx"].get<std::int64_t>()] = payload.raw;
    }
    // Polls until the node has nothing more and stores every job; returns
    // how many it stored.
    int storeAll()
    {
        int stored = 0;
        for (Resp r = poll(); r.status == 200; r = poll()) {
            store(r.body);
            ++stored;
        }
        return stored;
    }
    // The jobs handed out until the node has nothing more.
    std::vector<json> drain() const
    {
        std::vector<json> jobs;
        for (Resp r = poll(); r.status == 200 && jobs.size() < 64; r = poll())
            jobs.push_back(r.body);
        return jobs;
    }
    Resp answer(const json &job, const std::string &bytes) const
    {
        return httpPost(m_base, jobPath(job, "result"), bytes, m_user.token(), "application/octet-stream");
    }
    Resp answerTruly(const json &job) const { return answer(job, m_held.at(job["idx"].get<std::int64_t>())); }
    const std::map<std::int64_t, std::string> &held() const { return m_held; }
    json admin() const { return httpGet(m_base, "/admin/peer/" + m_id).body; }

private:
    std::string m_base;
    User m_user;
    std::string m_id;
    std::map<std::int64_t, std::string> m_held;
};

std::set<std::int64_t> indexes(const std::vector<json> &jobs)
{
    std::set<std::int64_t> out;
    for (const auto &j : jobs)
        out.insert(j["idx"].get<std::int64_t>());
    return out;
}

std::set<std::string> jobIds(const std::vector<json> &jobs)
{
    std::set<std::string> out;
    for (const auto &j : jobs)
        out.insert(j["job_id"].get<std::string>());
    return out;
}

TEST(DevnodeServeChecks, QueuedWhenDueOncePerHoldingAndOnlyForRegisteredPeers)
{
    TestNode node([](NodeConfig &c) {
        c.admin = true;
        c.serveEverySeconds = 600;
    });
    User owner(node.url());
    ASSERT_EQ(owner.login(), 200);
    HandPeer peer(node.url());
    ASSERT_EQ(peer.enrol().status, 200);
    ASSERT_EQ(owner.create("kept"), 200);
    ASSERT_EQ(peer.storeAll(), 4);

    // The owner's own device holds one shard through a cache hint; such a
    // device never polls, so it is never asked.
    Resp talk = owner.post("/talk", {{"being_id", "kept"}, {"text", "hi"}, {"vault_key", owner.vaultKey("kept")}});
    ASSERT_EQ(talk.status, 200);
    json first = talk.body["cache_hint"]["shards"][0];
    const std::string ownerPc = "pc-" + owner.pub().substr(0, 12);
    ASSERT_EQ(owner
                  .post("/mesh/holding", {{"peer_id", ownerPc},
                                          {"blob_id", talk.body["cache_hint"]["blob_id"]},
                                          {"chunk", first["chunk"]},
                                          {"shard", first["shard"]},
                                          {"hash", first["hash"]},
                                          {"size", first["size"]}})
                  .status,
              200);

    // Steps well clear of the interval: real seconds pass too.
    ASSERT_EQ(advanceClock(node.url(), 500).status, 200);
    Resp early = peer.poll();
    EXPECT_EQ(early.status, 204) << "not yet due: " << early.raw;

    ASSERT_EQ(advanceClock(node.url(), 200).status, 200);
    std::vector<json> checks = peer.drain();
    ASSERT_EQ(checks.size(), 4u);
    for (const auto &c : checks)
        EXPECT_EQ(c["type"], "serve");
    EXPECT_EQ(indexes(checks), (std::set<std::int64_t>{0, 1, 2, 3}));
    json hinted = httpGet(node.url(), "/admin/peer/" + ownerPc).body;
    EXPECT_EQ(hinted["mode"], "hint");
    EXPECT_EQ(hinted["holdings"], 1);
    EXPECT_EQ(hinted["open_jobs"], 0);

    // Due again while the first checks are still out: those go out again,
    // no second check is queued beside them.
    ASSERT_EQ(advanceClock(node.url(), 700).status, 200);
    std::vector<json> again = peer.drain();
    EXPECT_EQ(jobIds(again), jobIds(checks));
    for (const auto &c : again) {
        Resp r = peer.answerTruly(c);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.body["match"], true);
        EXPECT_EQ(jobState(node.url(), c)["state"], "verified");
    }
    EXPECT_EQ(peer.poll().status, 204);

    // Answered checks make way for the next round.
    ASSERT_EQ(advanceClock(node.url(), 700).status, 200);
    std::vector<json> next = peer.drain();
    ASSERT_EQ(next.size(), 4u);
    for (const auto &id : jobIds(next))
        EXPECT_EQ(jobIds(checks).count(id), 0u) << "a new check, not the old one";
    EXPECT_EQ(peer.admin()["holdings"], 4);
}

TEST(DevnodeServeChecks, RunOnTheirOwnWithAShortIntervalAndStopWithTheNode)
{
    auto node = std::make_unique<TestNode>([](NodeConfig &c) {
        c.admin = true;
        c.serveEverySeconds = 1;
    });
    User owner(node->url());
    ASSERT_EQ(owner.login(), 200);
    HandPeer peer(node->url());
    ASSERT_EQ(peer.enrol().status, 200);
    ASSERT_EQ(owner.create("kept"), 200);

    // No clock is moved: the node's own timer queues a check of a shard
    // stored a moment before.
    json check;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (check.is_null() && std::chrono::steady_clock::now() < deadline) {
        Resp r = peer.poll();
        if (r.status == 200 && r.body["type"] == "store")
            peer.store(r.body);
        else if (r.status == 200)
            check = r.body;
    }
    ASSERT_FALSE(check.is_null()) << "no serve check came within 20 s";
    EXPECT_EQ(check["type"], "serve");
    ASSERT_EQ(peer.held().count(check["idx"].get<std::int64_t>()), 1u);
    EXPECT_EQ(peer.answerTruly(check).body["match"], true);
    node.reset();

    // At the default interval the timer sleeps for half a minute at a time;
    // stopping must not wait for it.
    auto idle = std::make_unique<TestNode>([](NodeConfig &c) { c.serveEverySeconds = 600; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto before = std::chrono::steady_clock::now();
    idle.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10)) << "the timer held up stop()";
}

TEST(DevnodeServeChecks, AHoldingThatFailsItsCheckIsDroppedAndTheShardPlacedAgain)
{
    struct Case {
        const char *name;
        const char *finalState;
        // Leads the unanswered serve job to its end.
        std::function<void(const std::string &base, HandPeer &, const json &job)> fail;
    };
    const Case cases[] = {
        {"the minute's wait, twice", "unanswered",
         [](const std::string &base, HandPeer &peer, const json &job) {
             ASSERT_EQ(advanceClock(base, 61).status, 200);
             Resp resent = peer.poll();
             ASSERT_EQ(resent.status, 200);
             EXPECT_EQ(resent.body["job_id"], job["job_id"]) << "the first wait sends it once more";
             EXPECT_EQ(jobState(base, job)["sends"], 2);
             ASSERT_EQ(advanceClock(base, 61).status, 200);
         }},
        {"sent again by hand, twice", "unanswered",
         [](const std::string &base, HandPeer &peer, const json &job) {
             Resp first = httpPost(base, "/admin/resend", json{{"job_id", job["job_id"]}}.dump());
             ASSERT_EQ(first.status, 200);
             EXPECT_EQ(first.body["state"], "queued");
             Resp resent = peer.poll();
             ASSERT_EQ(resent.status, 200);
             EXPECT_EQ(resent.body["job_id"], job["job_id"]);
             Resp second = httpPost(base, "/admin/resend", json{{"job_id", job["job_id"]}}.dump());
             ASSERT_EQ(second.status, 200);
             EXPECT_EQ(second.body["state"], "unanswered");
         }},
        {"answered with other bytes", "corrupt",
         [](const std::string &, HandPeer &peer, const json &job) {
             Resp r = peer.answer(job, "CVS2 not the shard at all..");
             ASSERT_EQ(r.status, 200);
             EXPECT_EQ(r.body["match"], false);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Checks only on request here, so nothing else is queued meanwhile.
        TestNode node([](NodeConfig &cfg) {
            cfg.admin = true;
            cfg.serveEverySeconds = 0;
        });
        User owner(node.url());
        ASSERT_EQ(owner.login(), 200);
        HandPeer peer(node.url());
        ASSERT_EQ(peer.enrol().status, 200);
        ASSERT_EQ(owner.create("kept"), 200);
        ASSERT_EQ(peer.storeAll(), 4);
        std::int64_t allBytes = 0;
        for (const auto &[idx, bytes] : peer.held())
            allBytes += static_cast<std::int64_t>(bytes.size());
        EXPECT_EQ(peer.admin()["bytes"], allBytes);

        ASSERT_EQ(httpPost(node.url(), "/admin/serve", R"({"being_id":"kept"})").status, 200);
        std::vector<json> checks = peer.drain();
        ASSERT_EQ(checks.size(), 4u);
        const json lost = checks[1]; // the peer says nothing for this one
        const std::int64_t lostIdx = lost["idx"];
        for (const auto &check : checks)
            if (check["job_id"] != lost["job_id"])
                ASSERT_EQ(peer.answerTruly(check).body["match"], true);

        c.fail(node.url(), peer, lost);
        EXPECT_EQ(jobState(node.url(), lost)["state"], c.finalState);
        json after = peer.admin();
        EXPECT_EQ(after["holdings"], 3);
        EXPECT_EQ(after["bytes"], allBytes - static_cast<std::int64_t>(peer.held().at(lostIdx).size()));

        // A late answer does not bring the holding back; the shard goes out
        // again as a store job, and the serve job is not sent a third time.
        EXPECT_EQ(peer.answerTruly(lost).status, 409);
        EXPECT_EQ(peer.admin()["holdings"], 3);
        Resp replace = peer.poll();
        ASSERT_EQ(replace.status, 200);
        EXPECT_EQ(replace.body["type"], "store");
        EXPECT_EQ(replace.body["idx"], lostIdx);
        peer.store(replace.body);
        EXPECT_EQ(peer.admin()["holdings"], 4);
        ASSERT_EQ(advanceClock(node.url(), 61).status, 200);
        EXPECT_EQ(peer.poll().status, 204);
    }
}

TEST(DevnodeAdminResend, PutsOnlyASentJobBackAtOnce)
{
    TestNode node([](NodeConfig &c) { c.admin = true; });
    User owner(node.url());
    ASSERT_EQ(owner.login(), 200);
    HandPeer peer(node.url());
    ASSERT_EQ(peer.enrol().status, 200);
    ASSERT_EQ(owner.create("kept"), 200);
    std::vector<json> jobs = peer.drain();
    ASSERT_EQ(jobs.size(), 4u);
    auto resend = [&](const json &body) { return httpPost(node.url(), "/admin/resend", body.dump()); };

    // Sent and never acknowledged: back out on the next poll, no waiting.
    Resp back = resend({{"job_id", jobs[2]["job_id"]}});
    ASSERT_EQ(back.status, 200);
    EXPECT_EQ(back.body["state"], "queued");
    EXPECT_EQ(resend({{"job_id", jobs[2]["job_id"]}}).status, 409) << "already queued";
    Resp again = peer.poll();
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["job_id"], jobs[2]["job_id"]);
    EXPECT_EQ(jobState(node.url(), jobs[2])["sends"], 2);
    EXPECT_EQ(peer.poll().status, 204);

    peer.store(jobs[0]);
    struct Case {
        json body;
        int status;
    } cases[] = {
        {{{"job_id", jobs[0]["job_id"]}}, 409}, // held: nothing to send again
        {{{"job_id", std::string(24, 'a')}}, 404}, {{{"job_id", "../x"}}, 400}, {{{"job_id", ""}}, 400},
        {{{"job_id", std::string(65, 'a')}}, 400}, {{{"job_id", 7}}, 400},      {json::object(), 400},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resend(c.body).status, c.status) << c.body.dump();
    EXPECT_EQ(jobState(node.url(), jobs[0])["state"], "held");

    // A serve put back in line may still be answered from its first sending,
    // and is then not sent again.
    ASSERT_EQ(httpPost(node.url(), "/admin/serve", R"({"being_id":"kept"})").status, 200);
    Resp serve = peer.poll();
    ASSERT_EQ(serve.status, 200);
    ASSERT_EQ(serve.body["type"], "serve");
    ASSERT_EQ(resend({{"job_id", serve.body["job_id"]}}).body["state"], "queued");
    Resp answer = peer.answerTruly(serve.body);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body["match"], true);
    EXPECT_EQ(peer.answerTruly(serve.body).status, 409) << "answered once";
    EXPECT_EQ(peer.poll().status, 204);
}

// The labels of the pins other than the node's own.
std::multiset<std::string> pins(const std::string &base)
{
    std::multiset<std::string> out;
    Resp map = httpGet(base, "/mesh/map");
    EXPECT_EQ(map.status, 200);
    for (const auto &p : map.body["points"])
        if (p["kind"] != "node")
            out.insert(p["kind"].get<std::string>() + ":" + p["label"].get<std::string>());
    return out;
}

TEST(DevnodeMapPins, FadeWhenAPeerGoesQuietAndReturnWhenItIsSeenAgain)
{
    TestNode node([](NodeConfig &c) { c.admin = true; });
    HandPeer device(node.url());
    ASSERT_EQ(device.enrol({{"map_optin", true}, {"map_label", "Pixel"}, {"map_kind", "peer"}}).status, 200);
    User storageOwner(node.url());
    ASSERT_EQ(storageOwner.login(), 200);
    auto enrolStorage = [&] {
        return storageOwner.post("/mesh/register", {{"peer_id", "store-1"}, {"mode", "storage"}}).status;
    };
    ASSERT_EQ(enrolStorage(), 200);
    using Pins = std::multiset<std::string>;
    EXPECT_EQ(pins(node.url()), (Pins{"peer:Pixel", "storage:store-1"}));

    // A poll counts as being seen; the storage node only registered.
    ASSERT_EQ(advanceClock(node.url(), 200).status, 200);
    EXPECT_EQ(device.poll().status, 204);
    ASSERT_EQ(advanceClock(node.url(), 150).status, 200);
    EXPECT_EQ(pins(node.url()), (Pins{"peer:Pixel"}));
    ASSERT_EQ(advanceClock(node.url(), 151).status, 200);
    EXPECT_EQ(pins(node.url()), Pins{});

    ASSERT_EQ(enrolStorage(), 200);
    EXPECT_EQ(device.poll().status, 204);
    EXPECT_EQ(pins(node.url()), (Pins{"peer:Pixel", "storage:store-1"}));

    // The time is the node's setting.
    TestNode keeping([](NodeConfig &c) {
        c.admin = true;
        c.pinTtlSeconds = 0;
    });
    HandPeer kept(keeping.url());
    ASSERT_EQ(kept.enrol({{"map_optin", true}, {"map_label", "Tab"}}).status, 200);
    ASSERT_EQ(advanceClock(keeping.url(), 86400).status, 200);
    EXPECT_EQ(pins(keeping.url()), (Pins{"peer:Tab"}));
}

TEST(DevnodeMapPins, EachRegistrationReplacesThePinAtOnce)
{
    TestNode node([](NodeConfig &c) { c.admin = true; });
    HandPeer device(node.url());
    struct Step {
        json fields;
        std::optional<std::string> pin; // expected label, none: no pin
    };
    const Step steps[] = {
        {{{"map_optin", true}, {"map_label", "Pixel"}}, "Pixel"},
        {{{"map_optin", true}, {"map_label", " Tablet "}}, "Tablet"},
        {{{"map_optin", true}, {"map_label", "   "}}, std::nullopt},
        {{{"map_optin", true}, {"map_label", "Tablet"}}, "Tablet"},
        {{{"map_optin", false}, {"map_label", "Tablet"}}, std::nullopt},
        {{{"map_optin", true}, {"map_label", "Pixel"}, {"map_kind", "peer"}}, "Pixel"},
        {json::object(), std::nullopt},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.fields.dump());
        ASSERT_EQ(device.enrol(s.fields).status, 200);
        json admin = device.admin();
        if (s.pin) {
            EXPECT_EQ(pins(node.url()), std::multiset<std::string>{"peer:" + *s.pin});
            EXPECT_EQ(admin["map_label"], *s.pin);
        } else {
            EXPECT_EQ(pins(node.url()), std::multiset<std::string>{});
            EXPECT_TRUE(admin["map_label"].is_null());
        }
    }
    EXPECT_EQ(httpGet(node.url(), "/admin/peer/nobody").status, 404);
}

} // namespace
} // namespace orvane::devnode::test
