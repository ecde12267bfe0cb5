// Throughput of the development node: sign-in, then /talk round trips over
// one kept-alive loopback connection, against a bare /health baseline in the
// same run. The node runs as its own process so its resident memory is its
// own.
#include "vault/crypto.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed to posix_spawn so the node inherits this process's variables.
extern char **environ;

namespace {

using json = nlohmann::json;
namespace vault = orvane::vault;

// Runs the development node as a child process. The constructor returns once the child has written
// its address to a ready file; the destructor stops it with SIGTERM and removes its data
// directory.
class NodeProcess {
public:
    NodeProcess()
    {
        m_dir = std::filesystem::temp_directory_path() / ("orvane-devnode-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        auto ready = m_dir / "ready.txt";
        // The node gets port 0 and writes its URL to ready.txt, which is how this process learns
        // the address it picked.
        std::vector<std::string> args = {ORVANE_DEVNODE_BIN, "--port",       "0",      "--data-dir", m_dir.string(),
                                         "--ready-file",     ready.string(), "--quiet"};
        // argv points into the strings held by args, so args must outlive the posix_spawn call.
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output, descriptor 1, goes to /dev/null so node output does not mix
        // with the benchmark report.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start orvane-devnode");
        posix_spawn_file_actions_destroy(&actions);
        // Checks every 10 ms for up to 1000 tries, about 10 seconds. If the file never appears,
        // url stays empty and the constructor throws.
        for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(ready);
        std::getline(in, url);
        if (url.empty())
            throw std::runtime_error("orvane-devnode did not report its address");
    }
    ~NodeProcess()
    {
        // waitpid blocks until the child has exited, so the directory is removed only after the
        // node is gone.
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        std::filesystem::remove_all(m_dir);
    }
    // Reads VmRSS from the child's /proc status, so the figure is the node's memory alone. For
    // example, "VmRSS:   51200 kB" gives 51200 / 1024 = 50.0 MiB. Returns 0 when the line is
    // absent.
    double rssMiB() const
    {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stod(line.substr(6)) / 1024.0;
        return 0;
    }
    std::string url;

private:
    std::filesystem::path m_dir;
    pid_t m_pid = 0;
};

NodeProcess &node()
{
    // A function-local static starts the node on first use and shares it with every benchmark; it
    // is destroyed at process exit, which stops the node.
    static NodeProcess n;
    return n;
}

// One identity: a fresh Ed25519 key pair per Session, its public key in hex, and the token from
// the latest signIn.
struct Session {
    vault::Ed25519KeyPair keys = vault::ed25519Generate();
    std::string pub = vault::hex(keys.publicKey).toStdString();
    std::string token;

    // Each call signs in again with the same key and replaces token, so the BM_SignIn loop times
    // one whole challenge-and-login exchange.
    std::string signIn(httplib::Client &cli)
    {
        auto ch = cli.Post("/auth/challenge", json{{"pubkey", pub}}.dump(), "application/json");
        std::string challenge = json::parse(ch->body)["challenge"];
        std::string sig = vault::hex(vault::ed25519Sign(keys, QByteArray::fromStdString(challenge))).toStdString();
        auto lg = cli.Post("/auth/login", json{{"pubkey", pub}, {"challenge", challenge}, {"sig", sig}}.dump(),
                           "application/json");
        token = json::parse(lg->body)["token"];
        return token;
    }
    // SHA-256 of the seed followed by the being id, hex-encoded, so the /create and /talk calls
    // below send the same key for the same id.
    std::string vaultKey(const std::string &id) const
    {
        return vault::hex(vault::sha256(keys.seed().toByteArray() + QByteArray::fromStdString(id))).toStdString();
    }
};

// Baseline: /health over one kept-alive connection with Nagle's algorithm off, so the gap to /talk
// is the talk work rather than connection setup.
void BM_HealthBaseline(benchmark::State &state)
{
    httplib::Client cli(node().url);
    cli.set_keep_alive(true);
    cli.set_tcp_nodelay(true);
    for (auto _ : state) {
        auto r = cli.Get("/health");
        if (!r || r->status != 200)
            state.SkipWithError("health failed");
    }
    state.counters["req_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SignIn(benchmark::State &state)
{
    // vault::initialize is called before the Session below generates its key pair.
    vault::initialize();
    httplib::Client cli(node().url);
    cli.set_keep_alive(true);
    cli.set_tcp_nodelay(true);
    Session s;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.signIn(cli));
    state.counters["signins_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SignInThenTalk(benchmark::State &state)
{
    vault::initialize();
    httplib::Client cli(node().url);
    cli.set_keep_alive(true);
    cli.set_tcp_nodelay(true);
    cli.set_read_timeout(30);
    Session s;
    // Sign-in and /create run once before the timed loop, so only the /talk round trips are
    // measured.
    s.signIn(cli);
    httplib::Headers auth = {{"X-Orvane-Token", s.token}};
    // The being id uses the first 8 hex digits of the public key, so each run's fresh key creates
    // its own being.
    const std::string id = "bench-" + s.pub.substr(0, 8);
    json seed = {{"name", "Bench"},
                 {"base", "I answer quickly."},
                 {"layers", json::object()},
                 {"stats", {{"focus", 12}, {"warmth", 12}, {"openness", 12}}}};
    cli.Post("/create", auth, json{{"being_id", id}, {"vault_key", s.vaultKey(id)}, {"seed", seed}}.dump(),
             "application/json");
    // The body is built once outside the loop, so JSON encoding and hashing are not part of each
    // timed request.
    const std::string body =
        json{{"being_id", id}, {"text", "how are you today?"}, {"vault_key", s.vaultKey(id)}}.dump();
    for (auto _ : state) {
        auto r = cli.Post("/talk", auth, body, "application/json");
        if (!r || r->status != 200)
            state.SkipWithError("talk failed");
    }
    state.counters["req_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Memory is read from the node's process after the loop, giving its size after the timed
    // talks.
    state.counters["node_rss_MiB"] = node().rssMiB();
}

// UseRealTime reports wall-clock time, because the work happens in another process and this
// thread's CPU time would miss it.
BENCHMARK(BM_HealthBaseline)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignIn)->Iterations(100)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignInThenTalk)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
