// What keeps a node on a public address answering: slow clients are cut off
// at a total deadline and never hold a worker, the queue and the connections
// are bounded (503 with Retry-After beyond), long polls are bounded per key
// and in all, peer ids stay with the key they name, deep JSON is refused, and
// account tags are read in either form. Over raw loopback sockets where the
// bytes on the wire matter.
#include "devnode_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::devnode::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A client that writes exactly what it is told and reads what comes back.
class RawConn {
public:
    explicit RawConn(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConn()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConn(const RawConn &) = delete;
    RawConn &operator=(const RawConn &) = delete;
    bool ok() const { return m_fd >= 0; }
    bool send(const std::string &bytes) const
    {
        return m_fd >= 0 && ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // True when an answer (or the close) has arrived, without waiting.
    bool answered() const
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    // What has arrived once `done` holds for it, the node closed, or `limit`
    // passed.
    std::string read(const std::function<bool(const std::string &)> &done, Clock::duration limit = 20s)
    {
        auto end = Clock::now() + limit;
        while (!done(m_in) && Clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0)
                break;
            char buf[4096];
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            m_in.append(buf, static_cast<std::size_t>(n));
        }
        return m_in;
    }
    // Until a whole head and the body its Content-Length names are in.
    std::string readAnswer(Clock::duration limit = 20s)
    {
        return read(
            [](const std::string &in) {
                std::size_t head = in.find("\r\n\r\n");
                if (head == std::string::npos)
                    return false;
                std::size_t length = 0;
                auto cl = in.find("Content-Length: ");
                if (cl != std::string::npos && cl < head)
                    length = std::stoul(in.substr(cl + 16));
                return in.size() >= head + 4 + length;
            },
            limit);
    }

private:
    int m_fd = -1;
    std::string m_in;
};

int statusOf(const std::string &answer)
{
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12)
        return 0;
    return std::stoi(answer.substr(9, 3));
}

bool hasHeader(const std::string &answer, const std::string &name)
{
    return answer.find("\r\n" + name + ": ") < answer.find("\r\n\r\n");
}

// Waits for a state of the node, checked often, with a generous deadline.
bool eventually(const std::function<bool()> &what, Clock::duration limit = 30s)
{
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (what())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return what();
}

std::string pollRequest(const std::string &peer, const std::string &token)
{
    return "GET /mesh/poll/" + peer + " HTTP/1.1\r\nHost: node\r\nX-Orvane-Token: " + token + "\r\n\r\n";
}

const std::string kHealth = "GET /health HTTP/1.1\r\nHost: node\r\n\r\n";

TEST(DevnodeIntake, AClientThatDribblesIsCutOffAtTheRequestDeadline)
{
    TestNode node([](NodeConfig &c) { c.requestDeadlineMs = 300; });
    struct Case {
        const char *what;
        std::string start; // sent at once
        std::string drip;  // then one of these at a time, until the node answers
    } cases[] = {
        {"headers that never end", "GET /health HTTP/1.1\r\nHost: node\r\n", "X-Slow: a\r\n"},
        {"a body that never ends", "POST /talk HTTP/1.1\r\nHost: node\r\nContent-Length: 100000\r\n\r\n", "{"},
        {"nothing at all", "", ""},
    };
    for (const auto &c : cases) {
        RawConn conn(node.node().port());
        ASSERT_TRUE(conn.ok());
        ASSERT_TRUE(conn.send(c.start));
        // A timeout per read alone would wait for ever here: bytes keep coming.
        auto giveUp = Clock::now() + 30s;
        while (!conn.answered() && Clock::now() < giveUp) {
            if (!c.drip.empty())
                conn.send(c.drip);
            std::this_thread::sleep_for(20ms);
        }
        std::string answer = conn.readAnswer();
        EXPECT_EQ(statusOf(answer), 408) << c.what << ": " << answer;
        EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << c.what;
    }
    // None of it held a worker.
    EXPECT_EQ(httpGet(node.url(), "/health").status, 200);
}

TEST(DevnodeIntake, MalformedFramingIsRefusedBeforeAnyWorkerSeesIt)
{
    TestNode node;
    struct Case {
        const char *what;
        std::string request;
        int status;
    } cases[] = {
        {"chunked body", "POST /talk HTTP/1.1\r\nHost: n\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         411},
        {"two lengths", "POST /talk HTTP/1.1\r\nHost: n\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
        {"length not a number", "POST /talk HTTP/1.1\r\nHost: n\r\nContent-Length: 2x\r\n\r\n{}", 400},
        {"head too large", "GET /health HTTP/1.1\r\nHost: n\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431},
        {"body over the cap", "POST /talk HTTP/1.1\r\nHost: n\r\nContent-Length: 999999999\r\n\r\n", 413},
    };
    for (const auto &c : cases) {
        RawConn conn(node.node().port());
        ASSERT_TRUE(conn.send(c.request)) << c.what;
        std::string answer = conn.readAnswer();
        EXPECT_EQ(statusOf(answer), c.status) << c.what << ": " << answer;
    }

    // Pipelined requests on one connection are answered in order, and a
    // client that waits for "100 Continue" gets it once.
    RawConn pipe(node.node().port());
    ASSERT_TRUE(pipe.send(kHealth + kHealth));
    auto count = [](const std::string &in, const std::string &what) {
        std::size_t n = 0;
        for (auto at = in.find(what); at != std::string::npos; at = in.find(what, at + 1))
            ++n;
        return n;
    };
    std::string both = pipe.read(
        [&](const std::string &in) { return count(in, "HTTP/1.1 200") == 2 && count(in, "\r\n\r\nok\n") == 2; });
    EXPECT_EQ(count(both, "HTTP/1.1 200"), 2u) << both;
    EXPECT_EQ(count(both, "\r\n\r\nok\n"), 2u) << both;

    RawConn expect(node.node().port());
    ASSERT_TRUE(expect.send("POST /account_search HTTP/1.1\r\nHost: n\r\nExpect: 100-continue\r\n"
                            "Content-Length: 2\r\n\r\n"));
    std::string cont = expect.readAnswer();
    EXPECT_EQ(cont, "HTTP/1.1 100 Continue\r\n\r\n");
}

TEST(DevnodeIntake, WhenWorkersAndQueueAreFullANewRequestGets503WithRetryAfter)
{
    TestNode node([](NodeConfig &c) {
        c.threads = 2;
        c.queueLimit = 1;
        c.pollsMax = 2;
        c.pollWaitSeconds = 60;
    });
    User u(node.url());
    ASSERT_EQ(u.login(), 200);
    const std::string peer = "pc-" + u.pub().substr(0, 12);
    ASSERT_EQ(u.post("/mesh/register", {{"peer_id", peer}}).status, 200);

    // Both workers wait in long polls, one request waits for a worker.
    RawConn poll1(node.node().port()), poll2(node.node().port());
    ASSERT_TRUE(poll1.send(pollRequest(peer, u.token())));
    ASSERT_TRUE(poll2.send(pollRequest(peer, u.token())));
    ASSERT_TRUE(eventually([&] { return node.node().pollsWaiting() == 2; }));
    RawConn waiting(node.node().port());
    ASSERT_TRUE(waiting.send(kHealth));
    ASSERT_TRUE(eventually([&] { return node.node().intakeStats().queued == 1; }));

    RawConn over(node.node().port());
    ASSERT_TRUE(over.send(kHealth));
    std::string answer = over.readAnswer();
    EXPECT_EQ(statusOf(answer), 503) << answer;
    EXPECT_TRUE(hasHeader(answer, "Retry-After")) << answer;
    EXPECT_FALSE(waiting.answered()) << "the queued request keeps its place";
}

TEST(DevnodeIntake, ConnectionsBeyondTheBoundGet503WithRetryAfter)
{
    TestNode node([](NodeConfig &c) { c.maxConnections = 4; });
    std::vector<std::unique_ptr<RawConn>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConn>(node.node().port()));
        ASSERT_TRUE(held.back()->send("GET /health HTTP/1.1\r\n"));
    }
    ASSERT_TRUE(eventually([&] { return node.node().intakeStats().connections == 4; }));
    RawConn over(node.node().port());
    ASSERT_TRUE(over.send(kHealth));
    std::string answer = over.readAnswer();
    EXPECT_EQ(statusOf(answer), 503) << answer;
    EXPECT_TRUE(hasHeader(answer, "Retry-After")) << answer;

    // A held connection that completes its request is answered as usual.
    ASSERT_TRUE(held[0]->send("Host: node\r\n\r\n"));
    EXPECT_EQ(statusOf(held[0]->readAnswer()), 200);
}

TEST(DevnodePolls, BeyondTheBoundsAPollIsAnsweredAtOnceWithNoJob)
{
    TestNode node([](NodeConfig &c) {
        c.pollsPerKey = 2;
        c.pollsMax = 3;
        c.pollWaitSeconds = 60;
    });
    User alice(node.url()), bob(node.url());
    ASSERT_EQ(alice.login(), 200);
    ASSERT_EQ(bob.login(), 200);
    // All four shards of alice's being go to her storage box, which
    // registers first; her computer and bob's have nothing to do.
    ASSERT_EQ(alice.create("held"), 200);
    ASSERT_EQ(alice.post("/mesh/register", {{"peer_id", "box"}, {"mode", "storage"}}).status, 200);
    const std::string pa = "pc-" + alice.pub().substr(0, 12), pb = "pc-" + bob.pub().substr(0, 12);
    ASSERT_EQ(alice.post("/mesh/register", {{"peer_id", pa}}).status, 200);
    ASSERT_EQ(bob.post("/mesh/register", {{"peer_id", pb}}).status, 200);

    std::vector<std::unique_ptr<RawConn>> polls;
    auto poll = [&](const std::string &peer, const User &who) {
        polls.push_back(std::make_unique<RawConn>(node.node().port()));
        EXPECT_TRUE(polls.back()->send(pollRequest(peer, who.token())));
        return polls.back().get();
    };
    poll(pa, alice);
    poll(pa, alice);
    ASSERT_TRUE(eventually([&] { return node.node().pollsWaiting() == 2; }));
    // A held poll would answer after 60 s; these answer at once.
    std::string perKey = poll(pa, alice)->readAnswer();
    EXPECT_EQ(statusOf(perKey), 204) << "alice's third";
    EXPECT_TRUE(hasHeader(perKey, "Retry-After")) << perKey;

    poll(pb, bob);
    ASSERT_TRUE(eventually([&] { return node.node().pollsWaiting() == 3; }));
    std::string inAll = poll(pb, bob)->readAnswer();
    EXPECT_EQ(statusOf(inAll), 204) << "bob's second, over the bound in all";
    EXPECT_TRUE(hasHeader(inAll, "Retry-After")) << inAll;

    // A job goes out at once to a poll over both bounds: only waiting is
    // bounded.
    std::string job = poll("box", alice)->readAnswer();
    EXPECT_EQ(statusOf(job), 200) << job;
}

TEST(DevnodePeerIds, BelongToTheKeyTheyNameAndAreBoundedPerKey)
{
    TestNode node;
    User alice(node.url()), bob(node.url());
    ASSERT_EQ(alice.login(), 200);
    ASSERT_EQ(bob.login(), 200);
    const std::string a12 = alice.pub().substr(0, 12);
    std::string upper = a12;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    auto reg = [](const User &who, const std::string &peer) {
        return who.post("/mesh/register", {{"peer_id", peer}, {"mode", "hidden"}}).status;
    };
    struct Case {
        const char *what;
        const User &who;
        std::string peer;
        int status;
    } cases[] = {
        {"bob takes alice's device id first", bob, "pc-" + a12, 403},
        {"bob in another case", bob, "phone-" + upper, 403},
        {"bob with another prefix", bob, "store-" + a12, 403},
        {"alice's own", alice, "pc-" + a12, 200},
        {"alice again", alice, "pc-" + a12, 200},
        {"a plain id", bob, "store-1", 200},
        {"taken by bob", alice, "store-1", 403},
        {"not twelve digits", bob, "pc-" + a12.substr(0, 11), 200},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reg(c.who, c.peer), c.status) << c.what;

    // Bob holds two; six more fit, then no new one does, but his own still
    // register again.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(reg(bob, "box-" + std::to_string(i)), 200) << i;
    Resp over = bob.post("/mesh/register", {{"peer_id", "box-6"}});
    EXPECT_EQ(over.status, 403);
    EXPECT_TRUE(over.body["error"].is_string());
    EXPECT_EQ(reg(bob, "box-0"), 200);
    EXPECT_EQ(reg(bob, "pc-" + bob.pub().substr(0, 12)), 403) << "his device id too counts against the bound";
}

TEST(DevnodeWire, NestingIsMeasuredOutsideStringsAndBoundedAt64)
{
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case {
        const char *what;
        std::string text;
        std::size_t depth;
    } cases[] = {
        {"flat", R"({"a":1})", 1},
        {"at the bound", nested(64), 64},
        {"one beyond", nested(65), 65},
        {"brackets in a string", R"({"a":"[[[[{{{{"})", 1},
        {"escaped quote keeps the string open", R"({"a":"\"[[[["})", 1},
        {"escaped backslash closes it", R"({"a":"\\",  "b":[[1]]})", 3},
        {"unbalanced closers do not go negative", "]]]]{[", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jsonNestingDepth(c.text), c.depth) << c.what;

    EXPECT_FALSE(parseBounded(nested(64)).is_discarded());
    EXPECT_TRUE(parseBounded(nested(65)).is_discarded());
    EXPECT_TRUE(parseBounded(std::string(1000000, '[')).is_discarded());

    TestNode node;
    User u(node.url());
    ASSERT_EQ(u.login(), 200);
    std::string deep = R"({"being_id":"x","seed":)" + std::string(200000, '{') + std::string(200000, '}') + "}";
    Resp r = httpPost(node.url(), "/create", deep, u.token());
    EXPECT_EQ(r.status, 400);
    EXPECT_TRUE(r.body["error"].is_string()) << r.raw;
    EXPECT_EQ(httpGet(node.url(), "/health").status, 200);
}

TEST(DevnodeAccounts, PulledAndSearchedByAFullTagOrBySplitParts)
{
    TestNode node;
    User twin(node.url());
    ASSERT_EQ(httpPost(node.url(), "/account_publish", twin.account("twin", "{}", 1700000000).dump()).status, 200);
    const std::string disc = twin.pub().substr(0, 4);
    std::string upper = disc;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string other = disc == "ffff" ? "0000" : "ffff";
    struct Case {
        std::string query;
        int status;
    } cases[] = {
        {"handle=twin%23" + disc + "&disc=" + disc, 200},
        {"handle=twin%23" + disc, 200},
        {"handle=twin&disc=" + disc, 200},
        {"handle=TWIN%23" + upper + "&disc=" + disc, 200},
        {"handle=twin%23" + disc + "&disc=" + other, 400},
        {"handle=twin%23" + other, 404},
        {"handle=twin%23", 400},
        {"handle=twin", 400},
        {"handle=%23" + disc, 400},
    };
    for (const auto &c : cases) {
        Resp r = httpGet(node.url(), "/account_pull?" + c.query);
        EXPECT_EQ(r.status, c.status) << c.query << ": " << r.raw;
        if (c.status == 200)
            EXPECT_EQ(r.body["pub_hex"], twin.pub()) << c.query;
        else
            EXPECT_TRUE(r.body["error"].is_string()) << c.query;
    }
    for (const std::string &query : {"handle=twin%23" + disc + "&disc=" + disc, "handle=twin&disc=" + disc,
                                     "handle=twin%23" + disc, std::string("handle=twin")}) {
        Resp r = httpGet(node.url(), "/account_search?" + query);
        ASSERT_EQ(r.status, 200) << query;
        EXPECT_EQ(r.body["accounts"].size(), 1u) << query;
    }
    EXPECT_EQ(httpGet(node.url(), "/account_search?handle=twin&disc=" + other).body["accounts"].size(), 0u);
}

TEST(DevnodeRelay, RecordsWaitingForAPeerThatIsDownAreBounded)
{
    // A peer address where nothing listens: every record waits its turn of
    // retries, so the backlog grows with every publish until the bound.
    int deadPort = 0;
    {
        TestNode gone;
        deadPort = gone.node().port();
    }
    TestNode node([&](NodeConfig &c) { c.peers = {"http://127.0.0.1:" + std::to_string(deadPort)}; });
    constexpr int kRecords = 1100;
    for (int i = 0; i < kRecords; ++i) {
        User u(node.url());
        ASSERT_EQ(
            httpPost(node.url(), "/account_publish", u.account("user" + std::to_string(i), "{}", 1700000000).dump())
                .status,
            200)
            << i;
        ASSERT_LE(node.node().relayBacklog(), 1024u) << i;
    }
}

// The node's answer to /health while others hold connections open that
// dribble bytes and long polls wait: every probe is answered, because slow
// senders hold no worker and waiting polls hold at most half of them.
TEST(DevnodeUnderLoad, HealthIsAnsweredWhile200SlowSendersAnd200LongPollsHold)
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 2048 && files.rlim_max > files.rlim_cur) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &files);
    }
    TestNode node([](NodeConfig &c) {
        c.threads = 64;
        c.pollWaitSeconds = 120;
        c.requestDeadlineMs = 120000;
    });
    const int port = node.node().port();
    constexpr int kAttackers = 200;

    std::vector<std::unique_ptr<RawConn>> slow;
    for (int i = 0; i < kAttackers; ++i) {
        slow.push_back(std::make_unique<RawConn>(port));
        ASSERT_TRUE(slow.back()->send("POST /talk HTTP/1.1\r\nHost: node\r\nContent-Length: 4096\r\n\r\n{")) << i;
    }
    std::vector<std::unique_ptr<User>> users;
    std::vector<std::unique_ptr<RawConn>> polls;
    for (int i = 0; i < kAttackers; ++i) {
        users.push_back(std::make_unique<User>(node.url()));
        User &u = *users.back();
        ASSERT_EQ(u.login(), 200) << i;
        const std::string peer = "pc-" + u.pub().substr(0, 12);
        ASSERT_EQ(u.post("/mesh/register", {{"peer_id", peer}}).status, 200) << i;
        polls.push_back(std::make_unique<RawConn>(port));
        ASSERT_TRUE(polls.back()->send(pollRequest(peer, u.token())));
    }
    // Half the workers hold polls; the other polls were told "no job" at once.
    ASSERT_TRUE(eventually([&] { return node.node().pollsWaiting() == 32; }));
    ASSERT_TRUE(eventually([&] {
        return std::count_if(polls.begin(), polls.end(), [](const auto &p) { return p->answered(); }) ==
               kAttackers - 32;
    }));
    for (auto &p : polls)
        if (p->answered())
            EXPECT_EQ(statusOf(p->readAnswer()), 204);

    for (int round = 0; round < 20; ++round) {
        for (auto &s : slow)
            ASSERT_TRUE(s->send("\"")) << "a slow sender was cut off before its deadline";
        Resp health = httpGet(node.url(), "/health");
        EXPECT_EQ(health.status, 200) << round;
    }
    IntakeStats stats = node.node().intakeStats();
    EXPECT_GE(stats.reading, kAttackers) << "the slow senders are all still held";
    EXPECT_EQ(node.node().pollsWaiting(), 32);
}

} // namespace
} // namespace orvane::devnode::test
