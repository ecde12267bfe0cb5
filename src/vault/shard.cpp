/*
 * Parses shard frames and names the files that hold them. fromBytes checks the length and magic,
 * reads three big-endian header fields and slices the payload, while the name helpers build paths
 * from a cleaned blob id and a checked peer id. countHeldShards sums the files whose names end in
 * .shard. writeShardFile writes under a temporary name that does not end that way and then renames
 * it into place, so only complete files are counted.
 */
#include "shard.h"

#include "crypto.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <stdexcept>

namespace orvane::vault {

namespace {

// Reads width bytes starting at from, most significant first: 00 00 01 02 with width 4 gives 258.
// The callers read no further than byte 20, within the 24 header bytes.
std::uint64_t readBigEndian(QByteArrayView bytes, std::size_t from, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | std::uint8_t(bytes[qsizetype(from + i)]);
    return value;
}

} // namespace

Shard Shard::fromBytes(QByteArrayView bytes)
{
    // The length is checked first so the magic and header reads stay inside the buffer. A frame of
    // exactly 24 bytes gives an empty payload.
    if (std::size_t(bytes.size()) < kHeaderBytes)
        throw ShardFormatError("shard too short");
    for (qsizetype i = 0; i < 4; ++i) {
        if (bytes[i] != kMagic[i])
            throw ShardFormatError("bad shard magic");
    }
    Shard shard;
    shard.field1 = readBigEndian(bytes, 4, 8);
    shard.field2 = std::uint32_t(readBigEndian(bytes, 12, 4));
    shard.field3 = std::uint32_t(readBigEndian(bytes, 16, 4));
    // A view, not a copy: payload points into the caller's bytes.
    shard.payload = bytes.sliced(qsizetype(kHeaderBytes));
    return shard;
}

QString shardHashHex(QByteArrayView bytes)
{
    return hex(sha256(reinterpret_cast<const unsigned char *>(bytes.data()), std::size_t(bytes.size())));
}

std::int64_t shardIndex(std::int64_t chunk, std::int64_t shard)
{
    // Only the low 8 bits of shard count: chunk 2 with shard 257 gives 2*256 + 1 = 513.
    return chunk * 256 + (shard & 0xFF);
}

QString cleanBlobId(const QString &blobId)
{
    // Characters are dropped, not replaced: "a/b.c" becomes "abc".
    QString out;
    out.reserve(blobId.size());
    for (QChar c : blobId) {
        const char16_t u = c.unicode();
        const bool keep =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (keep)
            out.append(c);
    }
    return out;
}

QString shardFileName(const QString &blobId, std::int64_t idx)
{
    return cleanBlobId(blobId) + QLatin1Char('_') + QString::number(idx) + QStringLiteral(".shard");
}

QString shardDir(const QString &documentsDir, const QString &peerId)
{
    // The peer id becomes one directory name; anything that could climb out
    // of orvane-peer/ or point elsewhere is refused.
    if (peerId.isEmpty() || peerId == QLatin1String(".") || peerId == QLatin1String("..") ||
        peerId.contains(QLatin1Char('/')) || peerId.contains(QLatin1Char('\\')) || peerId.contains(QChar(0)))
        throw std::invalid_argument("peer id is not a plain directory name");
    return documentsDir + QStringLiteral("/orvane-peer/") + peerId;
}

QString shardFilePath(const QString &dir, const QString &blobId, std::int64_t idx)
{
    return dir + QLatin1Char('/') + shardFileName(blobId, idx);
}

bool isHeldShardName(const QString &name)
{
    return name.endsWith(QStringLiteral(".shard"));
}

HeldShards countHeldShards(const QString &dir)
{
    HeldShards held;
    // Hidden is included, so dot-files ending in .shard count too; a missing directory gives an
    // empty list and so zero.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (!isHeldShardName(entry.fileName()))
            continue;
        ++held.count;
        held.bytes += entry.size();
    }
    return held;
}

bool writeShardFile(const QString &path, const QByteArray &bytes)
{
#if defined(Q_OS_UNIX)
    // Written beside the final name under a name that never counts as held,
    // then renamed over it in one step. Not forced to disk: a shard torn by a
    // power cut is found by the node's next serve check and placed again,
    // while a sync per shard would cost a peer most of its write speed.
    const QByteArray target = QFile::encodeName(path);
    // The temporary name ends in ".part-" and 12 random hex digits, so isHeldShardName never
    // counts it.
    const QByteArray temporary = target + ".part-" + vault::hex(vault::randomBytes(6)).toLatin1();
    // O_EXCL fails if the name already exists and O_NOFOLLOW refuses a symbolic link, so the bytes
    // never go through a file that was already there; mode 0600 gives access to the owner alone.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    qint64 written = 0;
    // write may accept fewer bytes than asked, hence the loop. EINTR retries, while an error or a
    // zero-length write ends the loop and the size check below fails.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const bool closed = ::close(fd) == 0;
    // A short write, a failed close or a failed rename removes the temporary file, so nothing
    // partial stays behind.
    if (written != bytes.size() || !closed || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
#else
    // On other platforms QSaveFile gives the same all-or-nothing result: it writes to a temporary
    // file, and commit() moves it over the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
#endif
}

} // namespace orvane::vault
