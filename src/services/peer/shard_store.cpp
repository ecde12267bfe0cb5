#include "shard_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace orvane {

namespace {

// A file that is a plain regular file (never a link that points elsewhere).
bool isPlainFile(const QFileInfo &info)
{
    return info.isFile() && !info.isSymLink();
}

// Whether a held file already holds exactly these bytes. Read in pieces, so a
// large file is never loaded whole for the comparison.
bool sameBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    constexpr qint64 piece = 256 * 1024;
    for (qint64 at = 0; at < bytes.size(); at += piece) {
        const QByteArray read = file.read(piece);
        if (read.isEmpty() || QByteArrayView(read) != QByteArrayView(bytes).sliced(at, read.size()))
            return false;
    }
    return true;
}

// Removes the held-shard files of `dir` that `matches` picks (not recursive;
// a link is removed itself, never what it points to).
template <typename Pick> vault::HeldShards removeHeld(const QString &dir, const QStringList &nameFilters, Pick matches)
{
    vault::HeldShards removed;
    const QFileInfoList entries = QDir(dir).entryInfoList(nameFilters, QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (!vault::isHeldShardName(entry.fileName()) || !matches(entry.fileName()))
            continue;
        const qint64 size = isPlainFile(entry) ? entry.size() : 0;
        if (QFile::remove(entry.filePath())) {
            ++removed.count;
            removed.bytes += size;
        }
    }
    return removed;
}

} // namespace

ShardStoreResult storeShard(const QString &dir, const QString &blobId, std::int64_t idx, const QByteArray &bytes,
                            std::int64_t heldBytes, std::int64_t maxBytes)
{
    ShardStoreResult result;
    result.size = bytes.size();
    const QString path = vault::shardFilePath(dir, blobId, idx);
    const QFileInfo existing(path);
    const qint64 replaced = isPlainFile(existing) ? existing.size() : 0;
    // The file being replaced makes room for its successor.
    if (heldBytes - replaced + qint64(bytes.size()) > maxBytes) {
        result.outcome = ShardStoreResult::Outcome::Full;
        return result;
    }
    try {
        // Checked on a private copy: the frame written is the one received.
        const QByteArray check(bytes.constData(), bytes.size());
        vault::Shard::fromBytes(check);
    } catch (const vault::ShardFormatError &) {
        result.outcome = ShardStoreResult::Outcome::Malformed;
        return result;
    }
    result.hash = vault::shardHashHex(bytes);
    if (existing.exists() && !isPlainFile(existing)) {
        // Something that is not a held file sits under the shard's name.
        result.outcome = ShardStoreResult::Outcome::Failed;
        return result;
    }
    if (replaced == bytes.size() && sameBytes(path, bytes)) {
        result.outcome = ShardStoreResult::Outcome::Unchanged;
        return result;
    }
    if (!vault::writeShardFile(path, bytes)) {
        result.outcome = ShardStoreResult::Outcome::Failed;
        return result;
    }
    result.outcome = ShardStoreResult::Outcome::Stored;
    result.countDelta = existing.exists() ? 0 : 1;
    result.bytesDelta = qint64(bytes.size()) - replaced;
    return result;
}

vault::HeldShards removeOlderVersions(const QString &dir, const QString &blobId)
{
    static const QRegularExpression versioned(QStringLiteral("^(.+)-v([0-9]{1,9})$"));
    const QString clean = vault::cleanBlobId(blobId);
    const QRegularExpressionMatch match = versioned.match(clean);
    if (!match.hasMatch())
        return {};
    const QString name = match.captured(1);
    const qint64 version = match.captured(2).toLongLong();
    const QRegularExpression held(QStringLiteral("^") + QRegularExpression::escape(name) +
                                  QStringLiteral("-v([0-9]{1,9})_[0-9]+\\.shard$"));
    // The cleaned name holds only letters, digits, "_" and "-": no pattern characters.
    return removeHeld(dir, {name + QStringLiteral("-v*.shard")}, [&](const QString &fileName) {
        const QRegularExpressionMatch file = held.match(fileName);
        return file.hasMatch() && file.captured(1).toLongLong() < version;
    });
}

vault::HeldShards clearHeldShards(const QString &dir)
{
    return removeHeld(dir, {}, [](const QString &) { return true; });
}

} // namespace orvane
