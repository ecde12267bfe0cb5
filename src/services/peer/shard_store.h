#pragma once

#include "vault/shard.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace orvane {

// Keeping received shard frames in a peer's directory, within its cap.
//
// A directory is served by one ShardStore per process (ShardStore::at), which
// the engine, the in-app peer and the talk replies' cache hints share. The
// store keeps an index of what the directory holds (file, bytes, the blocks
// they occupy, who placed them): the directory is listed once, when the store
// opens, and never again per shard or per tick. The index is also kept on disk
// as a journal beside the shards ("held.log"), so that
//  - the placement that stored a shard is still known after a restart, and
//  - another process working on the same directory (the headless peer while
//    the app absorbs hints) stays current: each operation first reads what the
//    journal gained since the last one, under a file lock that also keeps two
//    processes from passing the cap together.
//
// Every file operation (hashing, writing, deleting, the first listing) runs
// on one worker thread, serialised, and is awaited; totals() and holds()
// answer from memory. The *Now forms are the blocking steps themselves, for
// the worker and for benchmarks.
//
// What counts against the cap is what a shard occupies on disk: its
// file-system blocks, at least one block each (a 24-byte frame costs a whole
// block, and an inode), and the number of shards held is bounded as well.

struct ShardStoreResult {
    enum class Outcome {
        Stored,    // written (new, or replacing this placement's own different file of that name)
        Unchanged, // the same bytes were already held; nothing written
        Full,      // would pass the cap or the shard count; nothing written
        Malformed, // not a shard frame; nothing written
        Mismatch,  // the frame's digest is not the one expected; nothing written
        Failed,    // the disk refused, or the name is held for another placement; nothing held changed
    };
    Outcome outcome = Outcome::Failed;
    QString hash;            // the frame's digest (Stored, Unchanged)
    qint64 size = 0;         // the frame's length
    vault::HeldShards swept; // older versions removed after the store

    bool held() const { return outcome == Outcome::Stored || outcome == Outcome::Unchanged; }
};

class ShardStore : public std::enable_shared_from_this<ShardStore> {
public:
    // Shards held at most, whatever the cap: each one is a file and an inode.
    static constexpr int kDefaultMaxShards = 100'000;
    // The journal's name inside the shard directory (never a held shard).
    static inline const QString kJournalName = QStringLiteral("held.log");

    struct Totals {
        int count = 0;        // shards held
        qint64 bytes = 0;     // their content bytes
        qint64 diskBytes = 0; // what they occupy on disk: what the cap counts
    };

    // Who stores a shard, and within which limits. The origin names the
    // placement ("job https://node", "hint https://node"): only the placement
    // that stored a shard may replace it with other bytes or sweep it as an
    // older version.
    struct Placement {
        QString origin;
        qint64 maxDiskBytes = 0;
        int maxShards = kDefaultMaxShards;
        // After a store of "{name}-v{N}", remove this placement's shards of
        // "{name}-v{M}" for every M < N.
        bool sweepOlder = false;
        // The digest the frame must have ("" accepts any).
        QString expectedHash;
    };

    // The store of `dir` in this process, made on first use. Nothing is read
    // until it opens.
    static std::shared_ptr<ShardStore> at(const QString &dir);

    ~ShardStore();
    ShardStore(const ShardStore &) = delete;
    ShardStore &operator=(const ShardStore &) = delete;

    const QString &dir() const { return m_dir; }

    // The first time: lists the directory once (creating it if needed),
    // removes partial files a crash left behind, reads the journal and
    // writes it afresh. Later: picks up what another process changed since
    // the last operation, from the journal (listing again only when the
    // journal is gone, as when the folder was emptied by hand). False when
    // the directory cannot be used.
    QCoro::Task<bool> open();
    // As open(), with the totals after it.
    QCoro::Task<Totals> refresh();
    QCoro::Task<ShardStoreResult> store(QString blobId, std::int64_t idx, QByteArray bytes, Placement placement);
    // The bytes of a held shard; none when it is not held, not a plain file,
    // or larger than `maxBytes`.
    QCoro::Task<std::optional<QByteArray>> read(QString blobId, std::int64_t idx, qint64 maxBytes);
    // Removes every held shard file of the directory and says what went.
    QCoro::Task<vault::HeldShards> clear();

    // From memory, on any thread.
    Totals totals() const;
    bool opened() const;
    bool holds(const QString &blobId, std::int64_t idx) const;
    // What a held shard occupies on disk (0 when it is not held).
    qint64 occupiedBy(const QString &blobId, std::int64_t idx) const;
    // What a new frame of `bytes` will occupy on disk (whole blocks, one at least).
    qint64 diskCost(qint64 bytes) const;
    qint64 blockSize() const;

    // The blocking steps, for the worker thread (and benchmarks).
    bool openNow();
    Totals refreshNow();
    ShardStoreResult storeNow(const QString &blobId, std::int64_t idx, const QByteArray &bytes,
                              const Placement &placement);
    std::optional<QByteArray> readNow(const QString &blobId, std::int64_t idx, qint64 maxBytes);
    vault::HeldShards clearNow();

private:
    struct Held {
        qint64 bytes = 0;
        qint64 disk = 0;
        QString origin; // "" when not known (found on disk, not in the journal)
    };

    explicit ShardStore(QString dir);

    enum class Lock { Locked, Gone, Failed };
    Lock _lockJournal(bool create);
    bool _begin();
    void _unlockJournal();
    void _catchUp();
    // Applies one journal line to `held`; the file a "-" line removes.
    QString _apply(QByteArrayView line, QHash<QString, Held> &held) const;
    void _append(const QByteArray &lines);
    bool _rewriteJournal();
    void _put(const QString &file, const Held &held);
    void _drop(const QString &file);
    static Totals _sum(const QHash<QString, Held> &held);

    const QString m_dir;
    const QByteArray m_nativeDir;

    mutable QMutex m_mutex; // guards the index and totals below
    QHash<QString, Held> m_held;
    Totals m_totals;
    bool m_opened = false;
    qint64 m_block = 4096;

    // Worker only: the journal.
    int m_journal = -1;
    qint64 m_journalRead = 0; // bytes of the journal already applied
    QByteArray m_journalTail; // a line another writer left unfinished
    int m_journalLines = 0;
};

// Removes every held shard file of `dir` (not recursive; other files stay)
// and says what went.
vault::HeldShards clearHeldShards(const QString &dir);

} // namespace orvane
