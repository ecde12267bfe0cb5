// How much the storage peer's store step costs over the work it cannot avoid:
// a batch of shard frames kept through the peer's store (frame check, cap
// in disk blocks with replacement, digest, crash-safe write, the index and
// its journal) against hashing the same bytes and writing them to plain files.
// The store's steps are timed as its worker runs them, without the hop to it.
//
//   shard_store_bench [shards] [kib]     (default: 400 shards of 64 KiB)
#include "services/peer/shard_store.h"
#include "vault/crypto.h"
#include "vault/shard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace orvane;

namespace {

QList<QByteArray> makeFrames(int count, int kib)
{
    QList<QByteArray> frames;
    for (int i = 0; i < count; ++i) {
        QByteArray frame = QByteArray("CVS2") + QByteArray(20, char(i));
        frame += vault::randomBytes(kib * 1024 - 24);
        frames.append(frame);
    }
    return frames;
}

double viaStore(const QList<QByteArray> &frames)
{
    QTemporaryDir dir;
    const std::shared_ptr<ShardStore> store = ShardStore::at(dir.path());
    ShardStore::Placement placement;
    placement.origin = QStringLiteral("job bench");
    placement.maxDiskBytes = qint64(1) << 40;
    QElapsedTimer timer;
    timer.start();
    store->openNow();
    for (int i = 0; i < frames.size(); ++i) {
        const ShardStoreResult result = store->storeNow(QStringLiteral("bench-v1"), i, frames[i], placement);
        if (!result.held())
            std::fprintf(stderr, "store failed at %d\n", i);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

double raw(const QList<QByteArray> &frames)
{
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames.size(); ++i) {
        const QByteArray digest = vault::hex(vault::sha256(frames[i])).toLatin1();
        QFile file(dir.filePath(QStringLiteral("raw_%1.bin").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(frames[i]) != frames[i].size() || digest.isEmpty())
            std::fprintf(stderr, "raw write failed at %d\n", i);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    vault::initialize();
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 400;
    const int kib = argc > 2 ? std::max(1, atoi(argv[2])) : 64;
    const QList<QByteArray> frames = makeFrames(count, kib);
    const double mb = double(count) * kib / 1024.0;
    // Warm the file system and the page cache once, then take the best of three.
    viaStore(frames);
    raw(frames);
    double store = 1e9, plain = 1e9;
    for (int round = 0; round < 3; ++round) {
        store = std::min(store, viaStore(frames));
        plain = std::min(plain, raw(frames));
    }
    const double storeRate = mb / store, rawRate = mb / plain;
    std::printf("shard store: %.1f MB/s, raw sha256+write: %.1f MB/s, ratio %.2f\n", storeRate, rawRate,
                storeRate / rawRate);
    return 0;
}
