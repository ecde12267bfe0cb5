// pingAll probes every node at the same time, so a round over many nodes
// should take about as long as its slowest node. Thirty loopback nodes answer
// their health request after 100 to 300 ms; the baseline in the same run is
// one probe of the slowest of them alone. Prints the ratio (goal: at most 1.2).
//
// The directory's seed nodes are candidates of every round too; with the
// build's placeholder seeds they fail at once. A build whose seeds are real
// remote nodes measures them as well.
#include "services/mesh/node_directory.h"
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

constexpr int kNodes = 30;

struct Mesh {
    std::vector<std::unique_ptr<HttpTestServer>> nodes;
    QString slowest;
};

Mesh &mesh()
{
    static Mesh m = [] {
        Mesh out;
        QStringList bases;
        for (int i = 0; i < kNodes; ++i) {
            const int delayMs = 100 + (200 * i) / (kNodes - 1); // 100 ... 300
            auto node = std::make_unique<HttpTestServer>();
            node->route(QStringLiteral("/health"),
                        HttpReply{200, R"({"ok":true,"load_score":10})", "application/json", delayMs});
            bases.append(node->base());
            out.nodes.push_back(std::move(node));
        }
        out.slowest = bases.last();
        NodeDirectory::replaceCurrent(bases);
        return out;
    }();
    return m;
}

std::vector<double> slowestMs, pingAllMs;

double mean(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

void BM_SlowestSingleProbe(benchmark::State &state)
{
    const QString url = mesh().slowest;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const NodeProbe probe = orvane::waitFor(NodeDirectory::_probeOne(url));
        slowestMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!probe.reachable())
            state.SkipWithError("the slowest node did not answer");
    }
}
BENCHMARK(BM_SlowestSingleProbe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PingAll30(benchmark::State &state)
{
    mesh();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const ProbeMap probes = orvane::waitFor(NodeDirectory::pingAll());
        pingAllMs.push_back(double(t.nsecsElapsed()) / 1e6);
        int reachable = 0;
        for (const auto &probe : probes)
            reachable += probe.reachable() ? 1 : 0;
        if (reachable < kNodes)
            state.SkipWithError("a local node did not answer");
    }
}
BENCHMARK(BM_PingAll30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    vault::initialize();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!slowestMs.empty() && !pingAllMs.empty()) {
        const double ratio = mean(pingAllMs) / mean(slowestMs);
        std::printf("pingAll over %d nodes: %.1f ms; slowest single probe: %.1f ms; ratio %.3f (goal <= 1.2) %s\n",
                    kNodes, mean(pingAllMs), mean(slowestMs), ratio, ratio <= 1.2 ? "PASS" : "FAIL");
    }
    return 0;
}
