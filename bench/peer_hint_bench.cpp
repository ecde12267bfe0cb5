// Whether the storage peer keeps the user interface drawing when the device
// already holds many shards: a shard folder of 50,000 files (a listing of it
// takes hundreds of milliseconds), then talk replies' cache hints absorbed one
// after another, each of up to 32 shards to fetch, check, hash and write,
// while a 1 ms timer on the same thread measures the longest gap between its
// ticks beyond the interval. The node serving the shards runs on a thread of
// its own, as a remote node would.
//
//   peer_hint_bench [shards] [hints]      (default: 50000 shards, 20 hints)
//
// Prints "peer with N shards: longest UI stall X ms over N hints" (goal: at
// most 16 ms, one frame at 60 Hz).
#include "platform/memory/memory_platform.h"
#include "services/peer/peer_config.h"
#include "services/peer/peer_core.h"
#include "services/peer/shard_store.h"
#include "services/wait_for.h"
#include "support/http_test_server.h"
#include "vault/crypto.h"
#include "vault/shard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace orvane;
using orvane::test::HttpReply;
using orvane::test::HttpRequest;
using orvane::test::HttpTestServer;

namespace {

constexpr int kEntriesPerHint = 32;
constexpr int kFrameBytes = 16 * 1024;

QByteArray frameFor(const QString &path)
{
    QByteArray frame = QByteArray("CVS2") + QByteArray(20, '\x01');
    frame += vault::sha256(path.toUtf8()).repeated(kFrameBytes / 32).left(kFrameBytes - 24);
    return frame;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    vault::initialize();
    const int shards = argc > 1 ? std::max(1, atoi(argv[1])) : 50'000;
    const int hints = argc > 2 ? std::max(1, atoi(argv[2])) : 20;

    MemoryPlatform platform;
    waitFor(PeerConfig::setMaxBytes(platform.preferences, qint64(8) << 30));
    const QString pubHex = QStringLiteral("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QString dir = vault::shardDir(platform.paths->documentsDir(), PeerCore::localPeerId(pubHex));
    QDir().mkpath(dir);

    // The folder as a long-lending peer has it: many small shards.
    const QByteArray small = QByteArray("CVS2") + QByteArray(20, '\x02') + QByteArray(200, 's');
    for (int i = 0; i < shards; ++i) {
        if (!vault::writeShardFile(vault::shardFilePath(dir, QStringLiteral("held-v1"), i), small)) {
            std::fprintf(stderr, "could not fill the folder at %d\n", i);
            return 1;
        }
    }
    QElapsedTimer listing;
    listing.start();
    const int listed = vault::countHeldShards(dir).count;
    std::printf("listing %d shard files once: %lld ms (what each hinted shard used to cost the UI thread)\n", listed,
                listing.elapsed());

    // The node, on its own thread.
    QThread nodeThread;
    nodeThread.start();
    QObject nodeContext;
    nodeContext.moveToThread(&nodeThread);
    HttpTestServer *node = nullptr;
    QMetaObject::invokeMethod(
        &nodeContext,
        [&node] {
            node = new HttpTestServer;
            node->setHandler([](const HttpRequest &r) {
                if (r.path == QStringLiteral("/mesh/holding"))
                    return HttpReply::json(200, R"({"ok":true})");
                return HttpReply{200, frameFor(r.path), "application/octet-stream"};
            });
        },
        Qt::BlockingQueuedConnection);
    const QString base = node->base();

    // The UI thread's pulse: the longest wait between two ticks past the interval.
    QElapsedTimer sinceTick;
    qint64 longestGapNs = 0;
    bool measuring = false;
    QTimer pulse;
    pulse.setTimerType(Qt::PreciseTimer);
    pulse.setInterval(1);
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        if (measuring)
            longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    sinceTick.start();
    pulse.start();

    QElapsedTimer took;
    took.start();
    measuring = true;
    for (int h = 0; h < hints; ++h) {
        nlohmann::json entries = nlohmann::json::array();
        for (int e = 0; e < kEntriesPerHint; ++e)
            entries.push_back({{"chunk", h}, {"shard", e}});
        nlohmann::json hint = {{"blob_id", "talk-v" + std::to_string(h + 1)}, {"shards", entries}};
        waitFor(PeerCore::absorbCacheHint(platform.platform(), std::move(hint), base, pubHex, QStringLiteral("t")));
    }
    measuring = false;
    pulse.stop();
    const qint64 tookMs = took.elapsed();

    const auto store = ShardStore::at(dir);
    const int absorbed = store->totals().count - shards;
    const double stallMs = std::max<double>(0.0, double(longestGapNs) / 1e6 - 1.0);
    std::printf("absorbed %d hinted shards of %d KiB in %lld ms\n", absorbed, kFrameBytes / 1024, tookMs);
    std::printf("peer with %d shards: longest UI stall %.1f ms over %d hints\n", shards, stallMs, hints);

    QMetaObject::invokeMethod(
        &nodeContext, [node] { delete node; }, Qt::BlockingQueuedConnection);
    nodeThread.quit();
    nodeThread.wait();
    QDir(dir).removeRecursively();
    return absorbed == hints * kEntriesPerHint ? 0 : 1;
}
