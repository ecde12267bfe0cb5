/*
 * Tests the shard frame parser and the shard file helpers against one fixed frame and temporary
 * folders. Shard::fromBytes must refuse short input before it looks at the magic, expose the
 * payload as a view into the caller's buffer, and leave the payload empty for a bare header.
 * shardHashHex must change when a header byte changes. The file tests pin how blob names become
 * file names, which peer folder names shardDir refuses, which files countHeldShards counts, and
 * that writeShardFile replaces a file whole.
 */
#include "vault/crypto.h"
#include "vault/shard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvane::vault;

namespace {

const QByteArray kFrame = unhex(QStringLiteral("43565332000102030405060708090a0b0c0d0e0f101112137061796c6f6164"));

// Returns the ShardFormatError text, or an empty string when parsing succeeds, so a table row can
// expect "" for a good frame. Any other exception type escapes and fails the test.
std::string failureOf(const QByteArray &bytes)
{
    try {
        Shard::fromBytes(bytes);
    } catch (const ShardFormatError &e) {
        return e.what();
    }
    return {};
}

// ASSERT_TRUE in a void helper returns only from the helper, so a failed open stops this write but
// lets the calling test go on.
void touch(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(ShardFrame, TheKnownFrameParsesAndHashes)
{
    // kFrame must outlive shard, because the payload points into kFrame's buffer rather than
    // owning bytes.
    const Shard shard = Shard::fromBytes(kFrame);
    EXPECT_EQ(shard.field1, 0x0001020304050607ULL);
    EXPECT_EQ(shard.field2, 0x08090a0bU);
    EXPECT_EQ(shard.field3, 0x0c0d0e0fU);
    EXPECT_EQ(shard.payload.toByteArray(), QByteArray("payload"));
    EXPECT_EQ(shard.payload.data(), kFrame.constData() + 24); // a view, not a copy
    EXPECT_EQ(shardHashHex(kFrame), QStringLiteral("bcb62e391230d389cb8ad23aecdd50a625dfaacad5a36ee7ac5c8d4e01103d76"));
}

TEST(ShardFrame, LengthIsCheckedBeforeMagic)
{
    // The first 24 bytes are the smallest input the parser accepts; payload then starts exactly at
    // the end of the buffer.
    QByteArray header = kFrame.left(24);
    QByteArray badMagic = kFrame;
    // Byte 2 lies inside the magic, so this copy has a valid length but a wrong magic.
    badMagic[2] = 'X';
    struct Case {
        const char *name;
        QByteArray bytes;
        std::string failure;
    } cases[] = {
        {"23 bytes", kFrame.left(23), "shard too short"},
        {"23 bytes, wrong magic", QByteArray(23, 'x'), "shard too short"},
        {"empty", QByteArray(), "shard too short"},
        {"24 bytes, byte 2 wrong", badMagic.left(24), "bad shard magic"},
        {"whole frame, byte 2 wrong", badMagic, "bad shard magic"},
        {"24 bytes, right magic", header, ""},
    };
    // The "23 bytes, wrong magic" row shows the order: a short buffer with a bad magic still
    // reports "shard too short", so length is checked first.
    for (const auto &c : cases)
        EXPECT_EQ(failureOf(c.bytes), c.failure) << c.name;
    EXPECT_TRUE(Shard::fromBytes(header).payload.isEmpty());
}

TEST(ShardFrame, TheDigestCoversTheHeader)
{
    QByteArray other = kFrame;
    // Byte 10 sits before offset 24, in the header rather than the payload, so a differing digest
    // proves the hash is not over the payload alone.
    other[10] = char(0x7f);
    EXPECT_NE(shardHashHex(other), shardHashHex(kFrame));
}

TEST(ShardFiles, NamesAndIndices)
{
    // Index 1 with 3 and index 1 with 259 both give 259, so a second argument that already carries
    // the high part yields the same index.
    EXPECT_EQ(shardIndex(1, 3), 259);
    EXPECT_EQ(shardIndex(1, 259), 259);
    EXPECT_EQ(shardIndex(0, 0), 0);
    struct Case {
        QString blob;
        std::int64_t idx;
        QString name;
    } cases[] = {
        {QStringLiteral("a/b:c"), 7, QStringLiteral("abc_7.shard")},
        {QStringLiteral("/:."), 7, QStringLiteral("_7.shard")},
        {QStringLiteral("atlas-v3"), 259, QStringLiteral("atlas-v3_259.shard")},
        {QStringLiteral("../../etc/passwd"), 0, QStringLiteral("etcpasswd_0.shard")},
        {QStringLiteral("..\\..\\x"), 1, QStringLiteral("x_1.shard")},
        {QStringLiteral("é_Z9"), 2, QStringLiteral("_Z9_2.shard")},
    };
    // The expected names keep only ASCII letters, digits, '-' and '_': "a/b:c" becomes "abc",
    // "é_Z9" becomes "_Z9", and "/:." leaves nothing but "_7.shard", so no name can climb out of
    // its folder.
    for (const auto &c : cases)
        EXPECT_EQ(shardFileName(c.blob, c.idx), c.name) << c.blob.toStdString();
    // The directory is joined with the stripped name, so "../x" lands as "/d/x_1.shard" inside /d.
    EXPECT_EQ(shardFilePath(QStringLiteral("/d"), QStringLiteral("../x"), 1), QStringLiteral("/d/x_1.shard"));
}

TEST(ShardFiles, ThePeerDirectoryIsOnePlainName)
{
    EXPECT_EQ(shardDir(QStringLiteral("/docs"), QStringLiteral("pc-d75a980182b1")),
              QStringLiteral("/docs/orvane-peer/pc-d75a980182b1"));
    // An empty id, "." or "..", and any id with a slash or backslash throws std::invalid_argument
    // instead of forming a path.
    for (const QString &bad :
         {QString(), QStringLiteral(".."), QStringLiteral("."), QStringLiteral("a/b"), QStringLiteral("..\\x")})
        EXPECT_THROW(shardDir(QStringLiteral("/docs"), bad), std::invalid_argument) << bad.toStdString();
}

TEST(ShardFiles, OnlyShardFilesCountAsHeld)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("x_1.shard")), QByteArray(10, 'a'));
    touch(dir.filePath(QStringLiteral("x_2.shard")), QByteArray(5, 'b'));
    touch(dir.filePath(QStringLiteral("x_1.shard.tmp")), QByteArray(100, 'c'));
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    touch(dir.filePath(QStringLiteral("sub/y_1.shard")), QByteArray(100, 'd'));
    // Only the two files ending in ".shard" directly in the folder count (10 + 5 = 15 bytes); the
    // ".tmp" file and the one in "sub" are ignored.
    const HeldShards held = countHeldShards(dir.path());
    EXPECT_EQ(held.count, 2);
    EXPECT_EQ(held.bytes, 15);
    // A folder that does not exist counts as holding nothing rather than failing.
    EXPECT_EQ(countHeldShards(dir.filePath(QStringLiteral("missing"))).count, 0);
    EXPECT_FALSE(isHeldShardName(QStringLiteral("x_1.shard.tmp")));
}

TEST(ShardFiles, WritingReplacesTheWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x_1.shard"));
    ASSERT_TRUE(writeShardFile(path, QByteArray(100, 'a')));
    // The second write is shorter than the first (100 bytes), so reading back exactly kFrame
    // proves no tail of the old content is left.
    ASSERT_TRUE(writeShardFile(path, kFrame));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kFrame);
    // One held file afterwards shows any temporary file used while writing is not left behind
    // under a counted name.
    EXPECT_EQ(countHeldShards(dir.path()).count, 1);
    // Writing into a missing folder returns false; the parent is not created.
    EXPECT_FALSE(writeShardFile(dir.filePath(QStringLiteral("missing/x_1.shard")), kFrame));
}
