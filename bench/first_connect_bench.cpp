// The first connection when the best-ranked node is dead silent: it answers
// its health check quickly, so it ranks first, but never answers a sign-in.
// The connection must then cost one sign-in deadline and move on to the next
// node. The baseline in the same run is the good node's sign-in alone.
// Prints: time to connected <= sign-in deadline + 1.2 x the good sign-in.
#include "platform/memory/memory_platform.h"
#include "services/account/orvane_identity.h"
#include "services/mesh/node_directory.h"
#include "services/mesh/node_session.h"
#include "services/node/net_limits.h"
#include "services/wait_for.h"
#include "support/http_test_server.h"
#include "vault/crypto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

using namespace orvane;
using orvane::test::HttpReply;
using orvane::test::HttpTestServer;

namespace {

// A node a little way off: every answer takes 40 ms.
constexpr int kGoodDelayMs = 40;

// silent reports load_score 0 and answers /health at once; good reports 50 and delays every answer
// by kGoodDelayMs.
struct Mesh {
    std::unique_ptr<HttpTestServer> silent;
    std::unique_ptr<HttpTestServer> good;
};

Mesh &mesh()
{
    // Built once on first call. The seeds are cleared and the current node list set to exactly
    // these two servers, so ranking chooses only between them.
    static Mesh m = [] {
        Mesh out;
        out.silent = std::make_unique<HttpTestServer>();
        out.silent->route(QStringLiteral("/health"), HttpReply::json(200, R"({"ok":true,"load_score":0})"));
        out.silent->route(QStringLiteral("/auth/challenge"), HttpReply{200, {}, "application/json", 0, false, true});
        out.good = std::make_unique<HttpTestServer>();
        out.good->route(QStringLiteral("/health"),
                        HttpReply{200, R"({"ok":true,"load_score":50})", "application/json", kGoodDelayMs});
        out.good->route(QStringLiteral("/auth/challenge"),
                        HttpReply{200, R"({"challenge":"orvane-login:c0ffee"})", "application/json", kGoodDelayMs});
        out.good->route(QStringLiteral("/auth/login"),
                        HttpReply{200, R"({"token":"t-1"})", "application/json", kGoodDelayMs});
        NodeDirectory::setSeeds({});
        NodeDirectory::replaceCurrent({out.silent->base(), out.good->base()});
        return out;
    }();
    return m;
}

OrvaneIdentity identity()
{
    // One identity for the whole run, made from a random 32-byte seed; main calls
    // vault::initialize before any benchmark reaches this.
    static const OrvaneIdentity id = OrvaneIdentity::fromSeed(vault::SecretBytes(vault::randomBytes(32)));
    return id;
}

// Per-iteration times in milliseconds, filled by the benchmarks and compared in main after all
// have run.
std::vector<double> goodSignInMs, firstConnectMs;

double mean(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

void BM_GoodNodeSignIn(benchmark::State &state)
{
    MemoryPlatform platform;
    for (auto _ : state) {
        // A new OrvaneNode each iteration; only the wait for login is timed, not the construction.
        const OrvaneNode node(mesh().good->base(), identity(), platform.platform());
        QElapsedTimer t;
        t.start();
        const bool signedIn = orvane::waitFor(node.login());
        goodSignInMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!signedIn)
            state.SkipWithError("the good node refused the sign-in");
    }
}
BENCHMARK(BM_GoodNodeSignIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FirstConnectPastASilentNode(benchmark::State &state)
{
    MemoryPlatform platform;
    // Called before the loop so the servers and node list exist before pickBest ranks them.
    mesh();
    for (auto _ : state) {
        NodeSession session(identity(), platform.platform());
        // As the hub's first pick: measure and choose, then connect (timed).
        const QString best = orvane::waitFor(NodeSession::pickBest());
        QElapsedTimer t;
        t.start();
        const NodeSession::Result result = orvane::waitFor(session.connect(best));
        firstConnectMs.push_back(double(t.nsecsElapsed()) / 1e6);
        // Both checks come after the timing, so a run where the silent node did not rank first, or
        // the good node was not reached, shows up as an error instead of a misleadingly fast
        // figure.
        if (best != mesh().silent->base())
            state.SkipWithError("the silent node did not rank first");
        if (!result.node || result.node->base() != mesh().good->base())
            state.SkipWithError("the good node was not reached");
    }
}
BENCHMARK(BM_FirstConnectPastASilentNode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The QCoreApplication is created before the test servers and node objects that the benchmarks
    // build.
    QCoreApplication app(argc, argv);
    vault::initialize();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The verdict is printed only when both benchmarks recorded times; if a filter skips one of
    // them, nothing is printed.
    if (!goodSignInMs.empty() && !firstConnectMs.empty()) {
        // For example, with a 3000 ms deadline and a good sign-in averaging 82 ms, the bound is
        // 3000 + 1.2 × 82 = 3098.4 ms.
        const double bound = limits::signIn.deadlineMs + 1.2 * mean(goodSignInMs);
        std::printf("first connect past a silent node: %.1f ms; good sign-in alone: %.1f ms; "
                    "goal <= %d + 1.2 x %.1f = %.1f ms %s\n",
                    mean(firstConnectMs), mean(goodSignInMs), limits::signIn.deadlineMs, mean(goodSignInMs), bound,
                    mean(firstConnectMs) <= bound ? "PASS" : "FAIL");
    }
    return 0;
}
