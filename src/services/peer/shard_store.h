#pragma once

#include "vault/shard.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace orvane {

// Keeping received shard frames in a peer's directory, within its cap. These
// are plain blocking file operations, meant to run on a worker thread.

struct ShardStoreResult {
    enum class Outcome {
        Stored,    // written (new, or replacing a different file of that name)
        Unchanged, // the same bytes were already held; nothing written
        Full,      // would pass the cap; nothing written
        Malformed, // not a shard frame; nothing written
        Failed,    // the disk refused; nothing held changed
    };
    Outcome outcome = Outcome::Failed;
    QString hash;          // the frame's digest (Stored, Unchanged)
    qint64 size = 0;       // the frame's length
    int countDelta = 0;    // change in the number of held files
    qint64 bytesDelta = 0; // change in the held bytes

    bool held() const { return outcome == Outcome::Stored || outcome == Outcome::Unchanged; }
};

// Stores `bytes` as the shard `idx` of `blobId` in `dir`. `heldBytes` is what
// the directory holds now, as the caller counts it. A frame that replaces a
// file of the same name counts only the difference against the cap and in the
// counters, so a node that sends the same store twice is not charged twice;
// identical bytes are not written again.
ShardStoreResult storeShard(const QString &dir, const QString &blobId, std::int64_t idx, const QByteArray &bytes,
                            std::int64_t heldBytes, std::int64_t maxBytes);

// Blob ids of the form "{name}-v{version}" name one version of a being's
// data; a newer version makes the older ones useless to hold. Removes the
// held files of versions older than `blobId`'s and says what went. Blob ids
// of any other form remove nothing.
vault::HeldShards removeOlderVersions(const QString &dir, const QString &blobId);

// Removes every held shard file of `dir` (not recursive; other files stay)
// and says what went.
vault::HeldShards clearHeldShards(const QString &dir);

} // namespace orvane
