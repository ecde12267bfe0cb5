// What keeps a self-hosted development node safe to expose: /resource_url
// does not reach this machine or private networks, administration is off
// unless asked for, sign-in challenges are bounded per caller, holdings are
// only taken for shards that were handed out, account records cannot be dated
// far ahead, and a kept database is upgraded in place.
#include "db.h"
#include "devnode_test_support.h"
#include "fetch_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace orvane::devnode::test {
namespace {

// Each address literal in the table is checked against isPrivateAddress. The pairs on both sides
// of 172.16/12 and 192.168/16 pin the exact prefix lengths. The IPv6 forms that embed an IPv4
// address (mapped, compatible and under 64:ff9b::) must follow the IPv4 address they carry: one
// 64:ff9b:: case is expected private, the other public.
TEST(DevnodeFetchGuard, AddressesOfThisMachineAndPrivateNetworksAreNotPublic)
{
    // isPrivate true means the address must not be taken as public. The last two rows show that a
    // non-numeric name and an empty string count as private rather than public.
    struct Case {
        const char *address;
        bool isPrivate;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.255.255.254", true},
        {"0.0.0.0", true},
        {"10.0.0.1", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.15.255.255", false},
        {"172.32.0.1", false},
        {"192.168.1.1", true},
        {"192.169.0.1", false},
        {"169.254.169.254", true},
        {"100.64.0.1", true},
        {"224.0.0.1", true},
        {"255.255.255.255", true},
        {"8.8.8.8", false},
        {"93.184.216.34", false},
        {"::1", true},
        {"::", true},
        {"fc00::1", true},
        {"fdff:ffff::1", true},
        {"fe80::1", true},
        {"febf::1", true},
        {"ff02::1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"::127.0.0.1", true},
        {"64:ff9b::a9fe:a9fe", true},
        {"64:ff9b::808:808", false},
        {"2001:4860:4860::8888", false},
        {"2606:4700::1111", false},
        {"localhost", true}, // not numeric: never taken for a public address
        {"", true},
    };
    // Each failure prints the address, so a single wrong row can be found.
    for (const auto &c : cases)
        EXPECT_EQ(isPrivateAddress(c.address), c.isPrivate) << c.address;

    // Numeric forms other than dotted quads resolve to the address they mean,
    // so they are checked like it.
    for (const char *host : {"127.1", "2130706433", "0x7f000001", "localhost"}) {
        // resolveHost must turn the shortened ("127.1"), decimal ("2130706433") and hex
        // ("0x7f000001") IPv4 spellings, and the name localhost, into real addresses. The ASSERT
        // matters because an empty list would let the inner loop pass without checking anything.
        auto addrs = resolveHost(host);
        ASSERT_FALSE(addrs.empty()) << host;
        // Every resolved address is checked, not only the first.
        for (const auto &a : addrs)
            EXPECT_TRUE(isPrivateAddress(a)) << host << " -> " << a;
    }
}

TEST(DevnodeFetchGuard, OnlyPlainHttpUrlsAreParsed)
{
    // A row whose host is nullptr expects refusal; its port and path are then ignored.
    struct Case {
        const char *url;
        const char *host; // nullptr: refused
        int port;
        const char *path;
    } cases[] = {
        {"http://example.org", "example.org", 80, "/"},
        {"http://Example.ORG:8080/a/b?c=d", "example.org", 8080, "/a/b?c=d"},
        {"http://example.org?q=1", "example.org", 80, "/?q=1"},
        {"http://[::1]:81/x", "::1", 81, "/x"},
        {"http://10.0.0.1/", "10.0.0.1", 80, "/"},
        {"https://example.org/", nullptr, 0, nullptr},
        {"ftp://example.org/", nullptr, 0, nullptr},
        {"HTTP://example.org/", nullptr, 0, nullptr},
        {"http://user:pw@example.org/", nullptr, 0, nullptr},
        {"http://example.org@127.0.0.1/", nullptr, 0, nullptr},
        {"http://example.org/#frag", nullptr, 0, nullptr},
        {"http://example.org:0/", nullptr, 0, nullptr},
        {"http://example.org:65536/", nullptr, 0, nullptr},
        {"http://example.org:/", nullptr, 0, nullptr},
        {"http://[::1/", nullptr, 0, nullptr},
        {"http://[fe80::1%25eth0]/", nullptr, 0, nullptr},
        {"http://exa mple.org/", nullptr, 0, nullptr},
        {"http://example.org\\@127.0.0.1/", nullptr, 0, nullptr},
        {"http:///path", nullptr, 0, nullptr},
    };
    for (const auto &c : cases) {
        auto t = parseFetchUrl(c.url);
        // Refused rows only check that no target came back.
        if (!c.host) {
            EXPECT_FALSE(t) << c.url;
            continue;
        }
        // For accepted rows the ASSERT guards the dereference of t before host, port and path are
        // compared.
        ASSERT_TRUE(t) << c.url;
        EXPECT_EQ(t->host, c.host) << c.url;
        EXPECT_EQ(t->port, c.port) << c.url;
        EXPECT_EQ(t->path, c.path) << c.url;
    }
}

// A page on loopback that counts the requests it gets and remembers the Host
// header of the last one.
class LoopbackPage {
public:
    // Binds to a free port the OS picks on bindTo and serves /page from a background thread. If
    // binding fails, port stays non-positive and no thread starts, so callers check port before
    // use.
    explicit LoopbackPage(const char *bindTo = "127.0.0.1")
    {
        // The handler runs on server threads, so hits is atomic and the Host header is stored
        // under m_mu. The fixed title "Secret" lets a test tell a real fetch from a refusal.
        m_server.Get("/page", [this](const httplib::Request &req, httplib::Response &res) {
            ++hits;
            {
                std::lock_guard lk(m_mu);
                m_host = req.get_header_value("Host");
            }
            res.set_content("<html><head><title>Secret</title></head><body>inside</body></html>", "text/html");
        });
        port = m_server.bind_to_any_port(bindTo);
        if (port <= 0)
            return;
        // listen_after_bind blocks, so it runs on its own thread. The spin on is_running keeps the
        // constructor from returning before requests can be served.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes listen_after_bind return, which lets the join finish. joinable covers the case
    // where binding failed and no thread was started.
    ~LoopbackPage()
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    // Returns a copy taken under the lock, because the handler may be writing m_host at the same
    // time.
    std::string host()
    {
        std::lock_guard lk(m_mu);
        return m_host;
    }
    int port = -1;
    std::atomic<int> hits{0};

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_mu;
    std::string m_host;
};

// The node has admin on so that its own /admin/faults route is a real target. Every loopback
// spelling, and each private, link-local and unique-local range, must get 403.
TEST(DevnodeResourceUrl, PrivateAddressesAreRefusedUnlessAllowed)
{
    LoopbackPage page;
    ASSERT_GT(page.port, 0);
    // p is ":<port>" of the loopback page, appended to each host below.
    const std::string p = ":" + std::to_string(page.port);

    TestNode node([](NodeConfig &c) { c.admin = true; });
    User u(node.url());
    ASSERT_EQ(u.login(), 200);
    ASSERT_EQ(u.create("reader"), 200);
    // Posts to /resource_url for the being "reader", using that user's vault key for it.
    auto fetch = [&](const User &who, const std::string &url) {
        return who.post("/resource_url", {{"being_id", "reader"}, {"url", url}, {"vault_key", who.vaultKey("reader")}});
    };
    // nodePort is the ":<port>" suffix of the node's own URL, cut at the last colon.
    const std::string nodePort = node.url().substr(node.url().rfind(':'));
    const std::string refused[] = {
        "http://127.0.0.1" + p + "/page",
        "http://127.0.0.1" + nodePort + "/admin/faults", // the node's own administration
        "http://localhost" + p + "/page",
        "http://127.1" + p + "/page",
        "http://2130706433" + p + "/page",
        "http://0.0.0.0" + p + "/page",
        "http://[::1]" + p + "/page",
        "http://[::ffff:127.0.0.1]" + p + "/page",
        "http://10.1.2.3/",
        "http://172.16.5.4/",
        "http://192.168.0.1/",
        "http://169.254.169.254/latest/meta-data/",
        "http://[fc00::1]/",
        "http://[fe80::1]/",
    };
    for (const auto &url : refused) {
        Resp r = fetch(u, url);
        EXPECT_EQ(r.status, 403) << url << ": " << r.raw;
    }
    // A 403 alone is not enough: the hit counter proves no request reached the socket, and
    // /being_info must show no resources stored for reader.
    EXPECT_EQ(page.hits.load(), 0) << "nothing may reach the page";
    EXPECT_EQ(
        u.post("/being_info", {{"being_id", "reader"}, {"vault_key", u.vaultKey("reader")}}).body["resources"].size(),
        0u);

    // With the flag for tests the same loopback page is fetched; a name goes
    // to the address it was checked at and the page still sees its own name.
    TestNode open([](NodeConfig &c) { c.allowPrivateFetch = true; });
    User v(open.url());
    ASSERT_EQ(v.login(), 200);
    ASSERT_EQ(v.create("reader"), 200);
    // Each spelling reaches the same page. page.host() shows that the Host header kept the URL's
    // own spelling (for example "127.1:<port>"), not the address it resolved to.
    for (const char *host : {"127.0.0.1", "localhost", "127.1"}) {
        Resp r = fetch(v, std::string("http://") + host + p + "/page");
        ASSERT_EQ(r.status, 200) << host << ": " << r.raw;
        EXPECT_EQ(r.body["title"], "Secret");
        EXPECT_EQ(page.host(), std::string(host) + p);
    }
    // The IPv6 loopback case runs only when ::1 can be bound on this machine; otherwise it is
    // skipped without failing.
    LoopbackPage page6("::1");
    if (page6.port > 0) {
        Resp r = fetch(v, "http://[::1]:" + std::to_string(page6.port) + "/page");
        EXPECT_EQ(r.status, 200) << r.raw;
    }
}

// Without c.admin, every /admin route answers 404. With it, /admin/clock takes only a non-negative
// integer "advance" in seconds up to tenYears, and the total advance over the node's life is
// capped by the same bound.
TEST(DevnodeAdmin, OffUnlessAskedAndTheClockOnlyMovesForwardWithinBounds)
{
    {
        TestNode plain;
        EXPECT_EQ(httpPost(plain.url(), "/admin/clock", R"({"advance":61})").status, 404);
        EXPECT_EQ(httpGet(plain.url(), "/admin/faults").status, 404);
        EXPECT_EQ(httpPost(plain.url(), "/admin/serve", R"({"being_id":"x"})").status, 404);
        EXPECT_EQ(httpPost(plain.url(), "/admin/resend", R"({"job_id":"ab"})").status, 404);
        EXPECT_EQ(httpGet(plain.url(), "/admin/peer/someone").status, 404);
    }
    TestNode node([](NodeConfig &c) { c.admin = true; });
    // tenYears = 10 * 366 * 86400 = 316224000 seconds. tenYears + 1 is the smallest single step
    // that is refused.
    const std::int64_t tenYears = 10LL * 366 * 86400;
    struct Case {
        std::string body;
        int status;
    } cases[] = {
        {R"({"advance":-1})", 400},
        {R"({"advance":-9223372036854775808})", 400},
        {R"({"advance":9223372036854775807})", 400},
        {R"({"advance":)" + std::to_string(tenYears + 1) + "}", 400},
        {R"({"advance":"61"})", 400},
        {R"({"advance":1.5})", 400},
        {R"({})", 400},
        {R"({"advance":0})", 200},
        {R"({"advance":61})", 200},
    };
    // Refused inputs: a negative value, both int64 extremes, one past the bound, a string, a
    // fraction and a missing field. 0 and 61 are accepted, so 61 seconds are already used.
    for (const auto &c : cases)
        EXPECT_EQ(httpPost(node.url(), "/admin/clock", c.body).status, c.status) << c.body;
    // Steps that are each allowed still cannot add up past the bound.
    EXPECT_EQ(httpPost(node.url(), "/admin/clock", R"({"advance":)" + std::to_string(tenYears - 61) + "}").status, 200);
    // 61 + (tenYears - 61) = tenYears seconds are used in total, so even a 1-second step goes over
    // and gets 400.
    EXPECT_EQ(httpPost(node.url(), "/admin/clock", R"({"advance":1})").status, 400);
}

// Admin is on here only to move the clock. Every challenge comes from this one client for the same
// pubkey.
TEST(DevnodeSignIn, OpenChallengesAreBoundedPerAddress)
{
    TestNode node([](NodeConfig &c) { c.admin = true; });
    User u(node.url());
    auto challenge = [&] { return httpPost(node.url(), "/auth/challenge", json{{"pubkey", u.pub()}}.dump()); };
    std::vector<std::string> open;
    // 64 open challenges is the limit this test pins; the 65th gets 429 with an error field. Each
    // challenge is kept so later steps can sign in with a chosen one.
    for (int i = 0; i < 64; ++i) {
        Resp r = challenge();
        ASSERT_EQ(r.status, 200) << i;
        open.push_back(r.body["challenge"]);
    }
    Resp over = challenge();
    EXPECT_EQ(over.status, 429);
    EXPECT_TRUE(over.body.contains("error"));

    // Signing in with one of them frees its place, and only that one.
    Resp login = httpPost(node.url(), "/auth/login",
                          json{{"pubkey", u.pub()}, {"challenge", open[0]}, {"sig", u.sign(open[0])}}.dump());
    // Signing in with open[0] uses up that challenge and frees exactly one place. The next request
    // succeeds and the one after it is refused again.
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(challenge().status, 200);
    EXPECT_EQ(challenge().status, 429);

    // Expired challenges are dropped and count no more; a dropped one no
    // longer signs in.
    ASSERT_EQ(httpPost(node.url(), "/admin/clock", R"({"advance":121})").status, 200);
    // After 121 seconds the earlier challenges have expired and no longer count, so 64 new ones
    // fit again.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(challenge().status, 200) << i;
    // open[1] was never used but has expired, so signing in with it now gives 401.
    EXPECT_EQ(httpPost(node.url(), "/auth/login",
                       json{{"pubkey", u.pub()}, {"challenge", open[1]}, {"sig", u.sign(open[1])}}.dump())
                  .status,
              401);
}

// A /mesh/holding claim is accepted only for a shard the node handed to that peer id: through a
// cache hint to the owner's key, or through a store job the peer polled. The correct hash and size
// are not enough on their own. holders counts the accepted claims.
TEST(DevnodeHoldings, TakenOnlyForShardsHandedOut)
{
    TestNode node([](NodeConfig &c) { c.pollWaitSeconds = 1; });
    User owner(node.url()), intruder(node.url()), peerUser(node.url());
    ASSERT_EQ(owner.login(), 200);
    ASSERT_EQ(intruder.login(), 200);
    ASSERT_EQ(peerUser.login(), 200);
    ASSERT_EQ(owner.create("kept"), 200); // k + 1 = 4 shards, no peer yet
    const std::string vk = owner.vaultKey("kept");
    const std::string blob = "kept-v1";

    // hash is the hex SHA-256 of the raw shard bytes and size is their length, as a claim reports
    // them.
    struct Frame {
        std::string hash;
        std::size_t size = 0;
    };
    // The real bytes are read through the owner, so every claim below carries a correct hash and
    // size. Only the hand-out rule decides the outcome.
    auto frame = [&](std::int64_t chunk, std::int64_t shard) {
        Resp r = owner.get("/shard/" + blob + "/" + std::to_string(chunk) + "/" + std::to_string(shard));
        EXPECT_EQ(r.status, 200);
        return Frame{vault::hex(vault::sha256(QByteArray::fromStdString(r.raw))).toStdString(), r.raw.size()};
    };
    auto claim = [&](const User &who, const std::string &peer, std::int64_t chunk, std::int64_t shard) {
        Frame f = frame(chunk, shard);
        return who
            .post("/mesh/holding", {{"peer_id", peer},
                                    {"blob_id", blob},
                                    {"chunk", chunk},
                                    {"shard", shard},
                                    {"hash", f.hash},
                                    {"size", f.size}})
            .status;
    };
    // Reads the holders count of the first being in the owner's /beings list, which here is
    // "kept".
    auto holders = [&] { return owner.post("/beings", json::object()).body["beings"][0]["holders"].get<int>(); };
    // A device's peer id is "pc-" plus the first 12 characters of its pubkey. Each claimant uses
    // its own id.
    const std::string ownerPc = "pc-" + owner.pub().substr(0, 12);
    const std::string intruderPc = "pc-" + intruder.pub().substr(0, 12);

    // The right bytes are readable by any signed-in key, but knowing them is
    // not having been given the shard.
    EXPECT_EQ(claim(intruder, intruderPc, 0, 0), 403);
    EXPECT_EQ(claim(owner, ownerPc, 0, 0), 403) << "no cache hint was sent yet";
    EXPECT_EQ(holders(), 0);

    // A cache hint sent to the owner's key makes its shards claimable by the
    // owner's devices, and by nobody else.
    Resp talk = owner.post("/talk", {{"being_id", "kept"}, {"text", "hi"}, {"vault_key", vk}});
    ASSERT_EQ(talk.status, 200);
    // The hint covers every shard of the being.
    ASSERT_EQ(talk.body["cache_hint"]["shards"].size(), 4u);
    EXPECT_EQ(claim(intruder, intruderPc, 0, 0), 403);
    EXPECT_EQ(claim(owner, ownerPc, 0, 0), 200);
    EXPECT_EQ(holders(), 1);

    // A registered peer is given the other three by store jobs; a shard is
    // claimable once its job has gone out to that peer, not while queued.
    const std::string peer = "store-" + peerUser.pub().substr(0, 12);
    ASSERT_EQ(peerUser.post("/mesh/register", {{"peer_id", peer}, {"mode", "storage"}}).status, 200);
    EXPECT_EQ(claim(peerUser, peer, 0, 1), 403) << "queued, not yet handed out";
    // One poll hands out one store job. Its idx packs the chunk into the high bits and the shard
    // into the low 8; for example, idx 0x0102 means chunk 1, shard 2.
    Resp job = peerUser.get("/mesh/poll/" + peer);
    ASSERT_EQ(job.status, 200);
    std::int64_t idx = job.body["idx"];
    EXPECT_EQ(claim(peerUser, peer, idx >> 8, idx & 0xFF), 200);
    // Shard (0,0) went to the owner's devices through the hint, so this peer's claim for it is
    // refused.
    EXPECT_EQ(claim(peerUser, peer, 0, 0), 403) << "hinted to the owner, never to this peer";
    // Two claims were accepted: the owner's and the peer's.
    EXPECT_EQ(holders(), 2);
}

// /account_publish refuses records whose issued time is more than a day ahead. Account_pull
// returns the last accepted record, so issued reads now + 3601.
TEST(DevnodeAccounts, RecordsDatedMoreThanADayAheadAreRefused)
{
    TestNode node;
    User alice(node.url());
    // now is read once, so every case is measured from the same instant. The cut-off lies between
    // now + 3601 (accepted) and now + 90000 (refused).
    const std::int64_t now = std::time(nullptr);
    struct Case {
        const char *what;
        std::int64_t issued;
        int status;
    } cases[] = {
        {"a year ahead", now + 365 * 86400, 400},
        {"two days ahead", now + 2 * 86400, 400},
        {"a day and an hour ahead", now + 86400 + 3600, 400},
        {"an hour ahead (clock skew)", now + 3600, 200},
        {"a second later", now + 3601, 200},
    };
    for (const auto &c : cases) {
        Resp r = httpPost(node.url(), "/account_publish", alice.account("alice", "{}", c.issued).dump());
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw;
    }
    Resp held = httpGet(node.url(), "/account_pull?pub_hex=" + alice.pub());
    ASSERT_EQ(held.status, 200);
    EXPECT_EQ(held.body["issued"], now + 3601);
}

std::int64_t userVersion(Db &db)
{
    auto s = db.q("PRAGMA user_version");
    return s.step() ? s.i64(0) : -1;
}

// The first node writes a database, which is then stripped back by hand. The next node must raise
// it to version 2 and keep the being and the account. A file marked 99 must make start() throw and
// be left as it was.
TEST(DevnodeDatabase, AVersionZeroFileIsUpgradedInPlaceAndKeepsItsData)
{
    auto dir = freshDir("upgrade");
    const std::string dbPath = (dir / "node.db").string();
    // kVectorSeed gives a fixed key, so alice's pubkey equals kVectorPub when the account is
    // pulled back.
    User alice("", kVectorSeed);
    // Every node in this test uses dir, so later nodes open the same node.db.
    auto atDir = [&](NodeConfig &c) { c.dataDir = dir.string(); };
    {
        // The scope stops the node before the file is edited directly.
        TestNode node(atDir);
        alice.setBase(node.url());
        ASSERT_EQ(alice.login(), 200);
        ASSERT_EQ(alice.create("old-timer", "Old Timer"), 200);
        ASSERT_EQ(httpPost(node.url(), "/account_publish", alice.account("alice", "{}", 1700000000).dump()).status,
                  200);
    }
    {
        // Back to what a node wrote before the schema carried a version.
        Db db(dbPath);
        db.exec("DROP TABLE hints; DROP INDEX jobs_shard; ALTER TABLE holdings DROP COLUMN checked; "
                "ALTER TABLE jobs DROP COLUMN sends; PRAGMA user_version = 0;");
        ASSERT_EQ(userVersion(db), 0);
    }
    {
        TestNode node(atDir);
        alice.setBase(node.url());
        ASSERT_EQ(alice.login(), 200);
        Resp info = alice.post("/being_info", {{"being_id", "old-timer"}, {"vault_key", alice.vaultKey("old-timer")}});
        ASSERT_EQ(info.status, 200) << info.raw;
        EXPECT_EQ(info.body["name"], "Old Timer");
        EXPECT_EQ(httpGet(node.url(), std::string("/account_pull?pub_hex=") + kVectorPub).body["handle"], "alice");
        // The table the upgrade added is in use: a hinted shard is claimable.
        Resp talk = alice.post("/talk",
                               {{"being_id", "old-timer"}, {"text", "hi"}, {"vault_key", alice.vaultKey("old-timer")}});
        ASSERT_EQ(talk.status, 200);
        // The claim reuses the hint's own chunk, shard, hash and size.
        json first = talk.body["cache_hint"]["shards"][0];
        EXPECT_EQ(alice
                      .post("/mesh/holding", {{"peer_id", "pc-" + alice.pub().substr(0, 12)},
                                              {"blob_id", talk.body["cache_hint"]["blob_id"]},
                                              {"chunk", first["chunk"]},
                                              {"shard", first["shard"]},
                                              {"hash", first["hash"]},
                                              {"size", first["size"]}})
                      .status,
                  200);
    }
    {
        Db db(dbPath);
        // Version 2 confirms the upgrade ran and was recorded.
        EXPECT_EQ(userVersion(db), 2);
        // A database from a newer build is left alone, with a message that
        // says why.
        db.exec("PRAGMA user_version = 99;");
    }
    // DevNode is built directly instead of through TestNode so the exception from start() can be
    // caught. Port 0 lets the OS pick.
    NodeConfig cfg;
    cfg.port = 0;
    cfg.quiet = true;
    cfg.dataDir = dir.string();
    DevNode newer(cfg);
    try {
        newer.start();
        ADD_FAILURE() << "a newer database was opened";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("newer than this orvane-devnode knows"), std::string::npos) << e.what();
    }
    // stop() is still called after the failed start.
    newer.stop();
    {
        Db db(dbPath);
        // The refused start left user_version at 99 and the being's row readable.
        EXPECT_EQ(userVersion(db), 99);
        auto s = db.q("SELECT name FROM beings WHERE id = 'old-timer'");
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.text(0), "Old Timer");
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace orvane::devnode::test
