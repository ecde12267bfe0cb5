// How fast a development node answers /health while others lean on it: 200
// connections that send a request one byte at a time and 200 storage peers
// whose long polls wait. Prints the latency of /health (a new connection per
// probe) idle and under that load. Runs on loopback, in one process.
//
//   devnode_load_bench [probes=200] [slow=200] [polls=200]
#include "devnode.h"
#include "vault/crypto.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orvane;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

namespace {

// Opens a blocking TCP connection to the node on the IPv4 loopback address and returns the socket,
// or -1 when connect fails, closing the socket first.
int connectTo(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True only when one send call writes the whole string, so a partial write counts as failure.
// MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE, which
// would end the process.
bool sendAll(int fd, const std::string &bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Signs in with a fresh key and registers its computer as a storage peer;
// returns the poll request to send, or "" on failure.
std::string signedInPoll(const std::string &base)
{
    auto keys = vault::ed25519Generate();
    const std::string pub = vault::hex(keys.publicKey).toStdString();
    httplib::Client cli(base);
    cli.set_connection_timeout(5);
    cli.set_read_timeout(30);
    // Sign-in is challenge and response: the node hands out a challenge, the client signs it with
    // the Ed25519 key, and login returns the token sent later as X-Orvane-Token.
    auto ch = cli.Post("/auth/challenge", json{{"pubkey", pub}}.dump(), "application/json");
    if (!ch || ch->status != 200)
        return "";
    const std::string challenge = json::parse(ch->body)["challenge"];
    const std::string sig = vault::hex(vault::ed25519Sign(keys, QByteArray::fromStdString(challenge))).toStdString();
    auto lg = cli.Post("/auth/login", json{{"pubkey", pub}, {"challenge", challenge}, {"sig", sig}}.dump(),
                       "application/json");
    if (!lg || lg->status != 200)
        return "";
    const std::string token = json::parse(lg->body)["token"];
    // The peer id is "pc-" plus the first 12 hex digits of the public key, so each fresh key
    // registers a peer of its own.
    const std::string peer = "pc-" + pub.substr(0, 12);
    auto reg =
        cli.Post("/mesh/register", {{"X-Orvane-Token", token}}, json{{"peer_id", peer}}.dump(), "application/json");
    if (!reg || reg->status != 200)
        return "";
    // The poll is returned as raw HTTP text rather than sent through httplib, so the caller can
    // write it to its own socket and leave it open without waiting for an answer.
    return "GET /mesh/poll/" + peer + " HTTP/1.1\r\nHost: node\r\nX-Orvane-Token: " + token + "\r\n\r\n";
}

// Latency percentiles in milliseconds over successful probes only; failed counts probes with no
// reply or a status other than 200.
struct Figures {
    double p50, p90, p99, max;
    int failed;
};

Figures probe(const std::string &base, int count)
{
    std::vector<double> ms;
    int failed = 0;
    // Each probe builds a new client, so every figure includes a fresh TCP connect to the node.
    for (int i = 0; i < count; ++i) {
        httplib::Client cli(base);
        cli.set_connection_timeout(30);
        cli.set_read_timeout(30);
        auto t = Clock::now();
        auto r = cli.Get("/health");
        double took = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        if (!r || r->status != 200)
            ++failed;
        else
            ms.push_back(took);
    }
    // If every probe failed, zeros are returned instead of indexing an empty vector.
    if (ms.empty())
        return {0, 0, 0, 0, failed};
    std::sort(ms.begin(), ms.end());
    // Nearest-rank percentile on the sorted list: index q times size, capped at the last element.
    // With 200 samples p50 is ms[100], p90 ms[180] and p99 ms[198]; with 50 samples p99 is ms[49],
    // the maximum.
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    return {at(0.5), at(0.9), at(0.99), ms.back(), failed};
}

void print(const char *what, const Figures &f)
{
    std::printf("%-34s p50 %7.2f ms  p90 %7.2f ms  p99 %7.2f ms  max %7.2f ms  failed %d\n", what, f.p50, f.p90, f.p99,
                f.max, f.failed);
}

} // namespace

int main(int argc, char **argv)
{
    // Arguments go through atoi, so a non-numeric argument gives 0 and that part of the run does
    // nothing.
    const int probes = argc > 1 ? std::atoi(argv[1]) : 200;
    const int slowCount = argc > 2 ? std::atoi(argv[2]) : 200;
    const int pollCount = argc > 3 ? std::atoi(argv[3]) : 200;

    // Raises the soft open-file limit to the hard limit. Every slow sender and poll keeps a socket
    // open for the whole run, and the node in this same process holds the other end of each.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    vault::initialize();
    // A temporary data directory named after this process id, cleared first so an earlier run with
    // the same pid leaves nothing behind.
    auto dir = std::filesystem::temp_directory_path() / ("orvane-load-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    devnode::NodeConfig cfg;
    // Port 0 lets the node take a free port; url() and port() are read back after start().
    cfg.port = 0;
    cfg.dataDir = dir.string();
    cfg.quiet = true;
    cfg.pollWaitSeconds = 600;      // the polls wait for the whole run
    cfg.requestDeadlineMs = 600000; // so do the slow senders: the worst case for the node
    devnode::DevNode node(cfg);
    node.start();
    const std::string base = node.url();
    const int port = node.port();

    print("/health, idle", probe(base, probes));

    std::vector<int> slow;
    for (int i = 0; i < slowCount; ++i) {
        // Each slow sender announces a 1,000,000-byte body but sends only its first byte, leaving
        // a request the node cannot finish reading. Connections that fail to connect or send are
        // left out of the load.
        int fd = connectTo(port);
        if (fd >= 0 && sendAll(fd, "POST /talk HTTP/1.1\r\nHost: node\r\nContent-Length: 1000000\r\n\r\n{"))
            slow.push_back(fd);
    }
    std::vector<int> polls;
    for (int i = 0; i < pollCount; ++i) {
        // A failed sign-in gives an empty request, which skips the connect. Only polls whose
        // request was written in full are kept.
        std::string request = signedInPoll(base);
        int fd = request.empty() ? -1 : connectTo(port);
        if (fd >= 0 && sendAll(fd, request))
            polls.push_back(fd);
    }
    std::atomic<bool> done{false};
    // Every 100 ms one more body byte goes to each slow connection, so each keeps delivering data.
    // At 10 bytes a second, the 1,000,000-byte body would take about 28 hours to arrive.
    std::thread dribbler([&] {
        while (!done) {
            for (int fd : slow)
                sendAll(fd, "\"");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto t = Clock::now();
    // Waits up to 30 seconds until the node reports the smaller of pollCount and half of
    // cfg.threads as waiting. For example, with 200 polls and 16 threads it waits for 8. If fewer
    // polls were sent than that target, the full 30 seconds pass.
    while (node.pollsWaiting() < std::min(pollCount, cfg.threads / 2) && Clock::now() - t < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto stats = node.intakeStats();
    std::printf("load: %zu slow senders, %zu polls sent (%d waiting, the rest told to come back), %d connections "
                "held, %d reading\n",
                slow.size(), polls.size(), node.pollsWaiting(), stats.connections, stats.reading);

    // The second probe runs while the slow senders dribble and the polls wait, so its difference
    // from the idle figures is what that load costs /health.
    print("/health, under load", probe(base, probes));

    // done is atomic because the dribbler thread reads it. The thread is joined before the sockets
    // close, so it never writes to a closed descriptor.
    done = true;
    dribbler.join();
    for (int fd : slow)
        ::close(fd);
    for (int fd : polls)
        ::close(fd);
    // The node stops before its data directory is removed.
    node.stop();
    std::filesystem::remove_all(dir);
    return 0;
}
