// The peer's shard store: the cap as the disk counts it, who may replace or
// sweep what, and what a crash leaves behind.
#include "services/peer/shard_store.h"
#include "support/await.h"
#include "vault/shard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvane;
using namespace orvane::test;

namespace {

QByteArray frame(const QByteArray &payload)
{
    return QByteArray("CVS2") + QByteArray(20, '\x01') + payload;
}

class ShardStoreTest : public ::testing::Test {
protected:
    // Each test its own folder, so each has its own store.
    QString dir() const { return m_root.path() + QStringLiteral("/pc-d75a980182b1"); }
    std::shared_ptr<ShardStore> store() const { return ShardStore::at(dir()); }

    ShardStoreResult put(const QString &blob, qint64 idx, const QByteArray &bytes, const QString &origin,
                         qint64 cap = qint64(1) << 30, bool sweep = false, int maxShards = 1000)
    {
        ShardStore::Placement placement;
        placement.origin = origin;
        placement.maxDiskBytes = cap;
        placement.maxShards = maxShards;
        placement.sweepOlder = sweep;
        return await(store()->store(blob, idx, bytes, placement));
    }
    QStringList held() const { return QDir(dir()).entryList({QStringLiteral("*.shard")}, QDir::Files, QDir::Name); }
    void writeRaw(const QString &name, const QByteArray &bytes) const
    {
        QDir().mkpath(dir());
        QFile f(dir() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // What `du` would say of the held shard files: their allocated blocks.
    qint64 duOfShards() const
    {
        qint64 total = 0;
        for (const QString &name : held()) {
            struct stat st {};
            if (::stat(QFile::encodeName(dir() + QLatin1Char('/') + name).constData(), &st) == 0)
                total += qint64(st.st_blocks) * 512;
        }
        return total;
    }

    QTemporaryDir m_root;
};

} // namespace

// A 24-byte frame takes a whole block on disk: a cap counted in content bytes
// would let thousands of them through where the disk holds a handful.
TEST_F(ShardStoreTest, TinyFramesCountWholeBlocksAndTheCapHoldsOnDisk)
{
    ASSERT_TRUE(await(store()->open()));
    const qint64 block = store()->blockSize();
    const qint64 cap = 16 * block;
    int stored = 0;
    for (int i = 0; i < 100; ++i) {
        const ShardStoreResult r = put(QStringLiteral("tiny"), i, frame(QByteArray()), QStringLiteral("job A"), cap);
        if (r.outcome == ShardStoreResult::Outcome::Stored)
            ++stored;
        else
            EXPECT_EQ(r.outcome, ShardStoreResult::Outcome::Full) << i;
    }
    EXPECT_EQ(stored, 16);
    EXPECT_LE(duOfShards(), cap);
    EXPECT_EQ(store()->totals().diskBytes, 16 * block);
    EXPECT_EQ(store()->totals().bytes, 16 * 24);

    // The number of shards is bounded too, whatever room is left.
    const ShardStoreResult over =
        put(QStringLiteral("many"), 0, frame(QByteArray()), QStringLiteral("job A"), qint64(1) << 30, false, 16);
    EXPECT_EQ(over.outcome, ShardStoreResult::Outcome::Full);
    EXPECT_EQ(held().size(), 16);
}

// Only the placement that stored a shard may sweep it as an older version or
// replace it with other bytes; a node's word deletes nothing it did not place.
TEST_F(ShardStoreTest, AForeignHigherVersionDeletesNothingItDoesNotOwn)
{
    writeRaw(QStringLiteral("mira-v1_9.shard"), frame("found on disk"));
    ASSERT_TRUE(await(store()->open()));
    const QString a = QStringLiteral("job http://node-a"), b = QStringLiteral("job http://node-b");
    ASSERT_TRUE(put(QStringLiteral("mira-v1"), 0, frame("a0"), a).held());
    ASSERT_TRUE(put(QStringLiteral("mira-v1"), 1, frame("a1"), a).held());
    ASSERT_TRUE(put(QStringLiteral("mira-v1"), 2, frame("hint"), QStringLiteral("hint http://node-a")).held());
    ASSERT_TRUE(put(QStringLiteral("other-v1"), 0, frame("a"), a).held());

    struct Case {
        const char *what;
        QString blob;
        qint64 idx;
        QByteArray bytes;
        QString origin;
        ShardStoreResult::Outcome outcome;
        int swept;
    } cases[] = {
        {"another node's newer version", QStringLiteral("mira-v9"), 0, frame("b"), b, ShardStoreResult::Outcome::Stored,
         0},
        {"another node's other bytes under our name", QStringLiteral("mira-v1"), 0, frame("b0"), b,
         ShardStoreResult::Outcome::Failed, 0},
        {"another node's same bytes under our name", QStringLiteral("mira-v1"), 0, frame("a0"), b,
         ShardStoreResult::Outcome::Unchanged, 0},
        {"a file no one placed through the store", QStringLiteral("mira-v1"), 9, frame("new"), a,
         ShardStoreResult::Outcome::Failed, 0},
        // Node A's own newer version: its two older job shards go, nothing else.
        {"the placement's own newer version", QStringLiteral("mira-v2"), 0, frame("a2"), a,
         ShardStoreResult::Outcome::Stored, 2},
    };
    for (const Case &c : cases) {
        const ShardStoreResult r = put(c.blob, c.idx, c.bytes, c.origin, qint64(1) << 30, true);
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.swept.count, c.swept) << c.what;
    }
    EXPECT_EQ(held(), (QStringList{QStringLiteral("mira-v1_2.shard"), QStringLiteral("mira-v1_9.shard"),
                                   QStringLiteral("mira-v2_0.shard"), QStringLiteral("mira-v9_0.shard"),
                                   QStringLiteral("other-v1_0.shard")}));
    EXPECT_EQ(store()->totals().count, 5);
}

// Who placed a shard outlives the process: the journal says it at the next
// start, and the sweep still reaches only that placement's shards.
TEST_F(ShardStoreTest, PlacementsAreKnownAgainAfterARestart)
{
    const QString a = QStringLiteral("job http://node-a");
    ASSERT_TRUE(put(QStringLiteral("atlas-v1"), 0, frame("a"), a).held());
    ASSERT_TRUE(put(QStringLiteral("atlas-v1"), 1, frame("h"), QStringLiteral("hint http://node-a")).held());

    // A restart: the folder is listed and the journal read by a fresh store.
    const QString moved = m_root.path() + QStringLiteral("/pc-restarted");
    ASSERT_TRUE(QDir().rename(dir(), moved));
    const std::shared_ptr<ShardStore> fresh = ShardStore::at(moved);
    ASSERT_TRUE(await(fresh->open()));
    EXPECT_EQ(fresh->totals().count, 2);
    ShardStore::Placement placement;
    placement.origin = a;
    placement.maxDiskBytes = qint64(1) << 30;
    placement.sweepOlder = true;
    const ShardStoreResult r = await(fresh->store(QStringLiteral("atlas-v2"), 0, frame("a2"), placement));
    EXPECT_EQ(r.swept.count, 1);
    EXPECT_EQ(QDir(moved).entryList({QStringLiteral("*.shard")}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("atlas-v1_1.shard"), QStringLiteral("atlas-v2_0.shard")}));
}

// A crash between writing a shard and renaming it into place leaves a
// partial file: gone at the next start, never counted as held.
TEST_F(ShardStoreTest, PartialFilesAreGoneAfterAStart)
{
    writeRaw(QStringLiteral("b-v1_1.shard"), frame("whole"));
    writeRaw(QStringLiteral("b-v1_2.shard.part-0a1b2c3d4e5f"), QByteArray(5000, 'p'));
    writeRaw(QStringLiteral("b-v1_3.shard.part-ffffffffffff"), frame("torn"));
    writeRaw(QStringLiteral("notes.txt"), "kept");
    ASSERT_TRUE(await(store()->open()));
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("b-v1_1.shard"), ShardStore::kJournalName, QStringLiteral("notes.txt")}));
    EXPECT_EQ(store()->totals().count, 1);
    EXPECT_EQ(store()->totals().bytes, frame("whole").size());
}

// Another process working on the same folder (the headless peer while the app
// absorbs hints) writes its shards and its lines to the journal; this process
// counts them at its next operation, without listing the folder, and when the
// other process writes the journal afresh, reads the new one whole.
TEST_F(ShardStoreTest, AnotherProcessesShardsAreCountedFromTheJournal)
{
    ASSERT_TRUE(await(store()->open()));
    const qint64 block = store()->blockSize();
    ASSERT_TRUE(put(QStringLiteral("mine-v1"), 0, frame("mine"), QStringLiteral("job A")).held());
    const QString journal = dir() + QLatin1Char('/') + ShardStore::kJournalName;
    const auto appendLine = [&](const QByteArray &line) {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(line);
    };

    // The other process stores two shards and removes one; its last line is
    // still being written.
    writeRaw(QStringLiteral("theirs-v1_0.shard"), frame("theirs 0"));
    writeRaw(QStringLiteral("theirs-v1_1.shard"), frame("theirs 1"));
    appendLine("+\ttheirs-v1_0.shard\t32\t" + QByteArray::number(block) + "\thint B\n");
    appendLine("+\ttheirs-v1_1.shard\t32\t" + QByteArray::number(block) + "\thint B\n");
    appendLine("-\ttheirs-v1_0.shard\n+\ttheirs-v1_2.sha");
    ShardStore::Totals totals = await(store()->refresh());
    EXPECT_EQ(totals.count, 2);
    EXPECT_EQ(totals.diskBytes, 2 * block);
    EXPECT_TRUE(store()->holds(QStringLiteral("theirs-v1"), 1));
    EXPECT_FALSE(store()->holds(QStringLiteral("theirs-v1"), 0));
    // The cap sees them: one block of room left under a three-block cap.
    EXPECT_EQ(
        put(QStringLiteral("mine-v1"), 1, frame(QByteArray(block, 'x')), QStringLiteral("job A"), 3 * block).outcome,
        ShardStoreResult::Outcome::Full);

    // The other process writes the journal afresh, with one more shard.
    writeRaw(QStringLiteral("theirs-v1_3.shard"), frame("theirs 3"));
    {
        QFile fresh(journal + QStringLiteral(".other"));
        ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
        fresh.write("+\tmine-v1_0.shard\t28\t" + QByteArray::number(block) + "\tjob A\n");
        fresh.write("+\ttheirs-v1_1.shard\t32\t" + QByteArray::number(block) + "\thint B\n");
        fresh.write("+\ttheirs-v1_3.shard\t32\t" + QByteArray::number(block) + "\thint B\n");
    }
    ASSERT_TRUE(QFile::remove(journal));
    ASSERT_TRUE(QFile::rename(journal + QStringLiteral(".other"), journal));
    totals = await(store()->refresh());
    EXPECT_EQ(totals.count, 3);
    EXPECT_TRUE(store()->holds(QStringLiteral("theirs-v1"), 3));
}
