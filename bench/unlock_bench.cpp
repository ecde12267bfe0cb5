// Unlocking a sealed bundle against one bare Argon2id derivation with the same
// parameters, in the same run. Unlock should cost the derivation and little
// else: the worker hop, the JSON, AES-GCM and the key pair are noise.
#include "platform/memory/memory_secure_store.h"
#include "services/account/orvane_identity.h"
#include "services/wait_for.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdio>
#include <map>
#include <string>

using namespace orvane;

namespace {

const QString kPassword = QStringLiteral("correct horse battery staple");

std::shared_ptr<MemorySecureStore> sealedStore()
{
    static std::shared_ptr<MemorySecureStore> store = [] {
        auto s = std::make_shared<MemorySecureStore>();
        orvane::waitFor(OrvaneIdentity::mint(s, kPassword));
        return s;
    }();
    return store;
}

void BM_Argon2idBare(benchmark::State &state)
{
    const std::string pw = kPassword.toStdString();
    unsigned char salt[crypto_pwhash_SALTBYTES] = {};
    unsigned char out[32];
    for (auto _ : state) {
        if (crypto_pwhash(out, sizeof out, pw.data(), pw.size(), salt, 3, 64u * 1024u * 1024u,
                          crypto_pwhash_ALG_ARGON2ID13) != 0)
            state.SkipWithError("out of memory");
        benchmark::DoNotOptimize(out);
    }
}

void BM_Unlock(benchmark::State &state)
{
    auto store = sealedStore();
    for (auto _ : state) {
        auto id = orvane::waitFor(OrvaneIdentity::unlock(store, kPassword));
        benchmark::DoNotOptimize(id.pubHex());
    }
}

BENCHMARK(BM_Argon2idBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Unlock)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Collects each benchmark's mean real time so the ratio can be printed last.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    vault::initialize();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double bare = 0, unlock = 0;
    for (const auto &[name, time] : reporter.times) {
        if (name.rfind("BM_Argon2idBare", 0) == 0)
            bare = time;
        else if (name.rfind("BM_Unlock", 0) == 0)
            unlock = time;
    }
    if (bare > 0 && unlock > 0)
        std::printf("unlock/argon2id ratio: %.2f\n", unlock / bare);
    return 0;
}
