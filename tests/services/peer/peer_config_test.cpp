/*
 * Each test gets a fresh in-memory platform and drives the peer settings through their coroutine
 * getters and setters, waiting on each one with await. The settings are a storage cap that falls
 * back to its default, the Wi-Fi and enabled switches, the map opt-in label and the node URL with
 * the peer id. It also checks the count of held shard files, which must read the disk without
 * changing it.
 */
#include "platform/memory/memory_platform.h"
#include "services/mesh/map_optin.h"
#include "services/peer/peer_config.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

TEST(PeerSettings, CapReadsItsDefaultWhenMissingOrBelowOne)
{
    MemoryPlatform p;
    struct Case {
        std::optional<qint64> stored;
        // A missing value, zero or a negative one reads as the default; 1 and 200 MiB are returned
        // as stored.
        qint64 read;
    } cases[] = {
        {std::nullopt, 1073741824}, {0, 1073741824}, {-5, 1073741824}, {1, 1}, {200 * 1048576LL, 200 * 1048576LL},
    };
    for (const auto &c : cases) {
        // Each case clears the key first, so a value stored by the case before cannot leak into
        // the missing-value case.
        p.preferences->remove(PeerConfig::maxBytesKey);
        if (c.stored)
            await(PeerConfig::setMaxBytes(p.preferences, *c.stored));
        EXPECT_EQ(await(PeerConfig::maxBytes(p.preferences)), c.read) << c.stored.value_or(-999);
    }
    // A value that is not a number at all also falls back to the default rather than failing.
    p.preferences->setString(PeerConfig::maxBytesKey, QStringLiteral("lots"));
    EXPECT_EQ(await(PeerConfig::maxBytes(p.preferences)), 1073741824);
}

TEST(PeerSettings, SwitchesAndTheirDefaults)
{
    MemoryPlatform p;
    // Wi-Fi only is on until something turns it off.
    EXPECT_TRUE(await(PeerConfig::wifiOnly(p.preferences)));
    await(PeerConfig::setWifiOnly(p.preferences, false));
    EXPECT_FALSE(await(PeerConfig::wifiOnly(p.preferences)));
    await(PeerConfig::setEnabled(p.preferences, true));
    EXPECT_EQ(p.preferences->getBool(PeerConfig::enabledKey), true);

    EXPECT_FALSE(await(MapOptIn::enabled(p.preferences)));
    await(MapOptIn::setEnabled(p.preferences, true));
    EXPECT_TRUE(await(MapOptIn::enabled(p.preferences)));
    // The label is absent until set; a set label is trimmed, and a label of only spaces reads back
    // as an empty string rather than as absent.
    EXPECT_FALSE(await(MapOptIn::label(p.preferences)).has_value());
    await(MapOptIn::setLabel(p.preferences, QStringLiteral("  Oslo peer  ")));
    EXPECT_EQ(await(MapOptIn::label(p.preferences)), QStringLiteral("Oslo peer"));
    await(MapOptIn::setLabel(p.preferences, QStringLiteral("   ")));
    EXPECT_EQ(await(MapOptIn::label(p.preferences)), QString());
}

TEST(PeerSettings, SaveStripsSlashesAndKeepsTheIdWhenGivenNone)
{
    MemoryPlatform p;
    await(PeerConfig::save(p.preferences, QStringLiteral("https://node.example//"), QStringLiteral("pc-abc")));
    EXPECT_EQ(p.preferences->getString(PeerConfig::nodeUrlKey), QStringLiteral("https://node.example"));
    // An empty id leaves the stored peer id as it was, while the URL is still replaced.
    await(PeerConfig::save(p.preferences, QStringLiteral("https://other.example"), QString()));
    EXPECT_EQ(p.preferences->getString(PeerConfig::nodeUrlKey), QStringLiteral("https://other.example"));
    EXPECT_EQ(p.preferences->getString(PeerConfig::peerIdKey), QStringLiteral("pc-abc"));
}

TEST(PeerSettings, HeldCountCountsShardFilesAndCreatesNothing)
{
    MemoryPlatform p;
    const QString root = p.paths->documentsDir() + QStringLiteral("/orvane-peer");
    EXPECT_EQ(await(PeerConfig::heldCount(p.preferences, p.paths)), 0); // no id
    await(PeerConfig::save(p.preferences, QString(), QStringLiteral("pc-abc")));
    // Having an id but no directory still gives zero, and the count does not create the directory.
    EXPECT_EQ(await(PeerConfig::heldCount(p.preferences, p.paths)), 0); // no directory
    EXPECT_FALSE(QDir(root).exists());

    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/pc-abc")));
    // Only the two files ending in ".shard" are counted; the ".tmp" file is left out.
    for (const char *name : {"a_1.shard", "a_2.shard", "a_3.shard.tmp"}) {
        QFile f(root + QStringLiteral("/pc-abc/") + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(await(PeerConfig::heldCount(p.preferences, p.paths)), 2);

    // An id of ".." gives zero instead of counting files in the parent directory.
    p.preferences->setString(PeerConfig::peerIdKey, QStringLiteral(".."));
    EXPECT_EQ(await(PeerConfig::heldCount(p.preferences, p.paths)), 0);
}
