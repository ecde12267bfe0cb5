// Shard frames as a storage peer sees them, their digest, and where a held
// shard lives on the device. The peer never decrypts a shard: it checks the
// frame, keeps the bytes whole, and reports their SHA-256.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace orvane::vault {

// A frame that is not a shard. The message is one of "shard too short" and
// "bad shard magic".
class ShardFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// One parsed frame: the header values as read, and a view of the payload.
// The view points into the bytes given to fromBytes, which must outlive it.
struct Shard {
    static constexpr std::size_t kHeaderBytes = 24;
    static constexpr char kMagic[4] = {'C', 'V', 'S', '2'};

    // Bytes 4-11, 12-15 and 16-19, big-endian. Their meaning belongs to the
    // node that wrote the frame; the peer decides nothing by them.
    std::uint64_t field1 = 0;
    std::uint32_t field2 = 0;
    std::uint32_t field3 = 0;
    QByteArrayView payload;

    static Shard fromBytes(QByteArrayView bytes);
};

// SHA-256 of the whole frame (header included) as 64 lower-case hex digits.
QString shardHashHex(QByteArrayView bytes);

// The index a cache hint's chunk and shard numbers stand for: the chunk
// times 256 plus the low eight bits of the shard number.
std::int64_t shardIndex(std::int64_t chunk, std::int64_t shard);

// The blob id reduced to ASCII letters, digits, "_" and "-". Whatever a node
// sends, the result cannot name another directory.
QString cleanBlobId(const QString &blobId);

// "{blob}_{idx}.shard" with the cleaned blob id.
QString shardFileName(const QString &blobId, std::int64_t idx);

// "{documents}/orvane-peer/{peerId}". Throws std::invalid_argument when the
// peer id is not a single, ordinary path component.
QString shardDir(const QString &documentsDir, const QString &peerId);

// The file of a shard inside a shard directory.
QString shardFilePath(const QString &dir, const QString &blobId, std::int64_t idx);

// Whether a directory entry counts as a held shard.
bool isHeldShardName(const QString &name);

// The held shards of a directory (not recursive); a missing directory holds
// nothing. An entry whose size cannot be read is skipped.
struct HeldShards {
    int count = 0;
    std::int64_t bytes = 0;
};
HeldShards countHeldShards(const QString &dir);

// Writes a frame to its file, replacing any file of that name. The bytes
// appear under the final name only once they are all on disk, so a crash never
// leaves a partial file that counts as held. Returns false on any failure.
bool writeShardFile(const QString &path, const QByteArray &bytes);

} // namespace orvane::vault
