// The mesh backup screen against the in-memory platform and a fake peer:
// what it reads on opening, what switching the peer on and off stores and
// shows (including every way a start can fail), that the refresh follows the
// peer, the cap in bytes past the range of an int, and that clearing the
// held shards deletes shard files of this peer's own directory and nothing
// else.

#include "platform/memory/memory_platform.h"
#include "screens/peer/mesh_backup_screen.h"
#include "services/peer/peer_config.h"
#include "services/peer/peer_core.h"
#include "support/await.h"
#include "support/fake_router.h"
#include "vault/shard.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

const QString kNode = QStringLiteral("http://node.example:8080/");
const QString kAndroidText =
    QStringLiteral("Couldn't start the peer — Android wouldn't allow it without the permissions");

OrvaneIdentity testIdentity()
{
    QByteArray seed(32, '\0');
    for (int i = 0; i < seed.size(); ++i)
        seed[i] = char(0x21 + i * 3);
    return OrvaneIdentity::fromSeed(vault::SecretBytes(seed));
}

// A peer whose start and stop wait until the test opens the gate, as a real
// service does while it spins up.
class GatedPeerService : public FakePeerService {
public:
    bool gateOpen = false;
    void open() { gateOpen = true; }

    QCoro::Task<bool> start() override
    {
        ++starts;
        setChanging(true);
        while (!gateOpen)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        gateOpen = false; // one start per opening
        if (startSucceeds)
            setRunning(true);
        setChanging(false);
        co_return isRunning();
    }
};

struct MeshFixture : ::testing::Test {
    MemoryPlatform platform;
    FakeRouter router;
    OrvaneIdentity identity = testIdentity();
    QPointer<MeshBackupScreen> screen;

    QString peerId() const { return PeerCore::localPeerId(identity.pubHex()); }
    QString shardDir() const { return vault::shardDir(platform.paths->documentsDir(), peerId()); }
    PreferenceStorePtr prefs() const { return platform.preferences; }

    // Opens the screen on `p` (the fixture's platform unless given) and waits
    // until it has read the settings and counted the held shards.
    MeshBackupScreen &open(std::optional<Platform> p = std::nullopt, bool phone = false)
    {
        screen = new MeshBackupScreen(p.value_or(platform.platform()), identity, kNode, &router);
        screen->setPhoneForm(phone);
        screen->setRefreshInterval(std::chrono::milliseconds(20));
        auto shown = router.push(Route::MeshBackup, screen);
        QCoro::connect(std::move(shown), &router, [](QVariant) {});
        EXPECT_TRUE(settled());
        return *screen;
    }
    bool settled()
    {
        return eventually([&] { return screen && !screen->busy(); });
    }

    void writeShards(const QString &dir, int count, int size = 1000)
    {
        QDir().mkpath(dir);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(
                vault::writeShardFile(vault::shardFilePath(dir, QStringLiteral("blob"), i), QByteArray(size, 'x')));
    }
    void writeFile(const QString &path, const QByteArray &bytes = "keep")
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Switches the peer on or off through the screen and waits for the end.
    bool hold(bool on)
    {
        QSignalSpy finished(screen.data(), &MeshBackupScreen::toggleFinished);
        screen->setHold(on);
        EXPECT_TRUE(eventually([&] { return !finished.isEmpty(); }));
        return !finished.isEmpty() && finished.last().at(0).toBool();
    }
};

} // namespace

TEST_F(MeshFixture, OpensOnTheStoredCapAndWifiRule)
{
    const struct {
        std::optional<qint64> storedCap;
        std::optional<bool> storedWifi;
        int maxMb, sliderMb;
        bool wifi;
    } cases[] = {
        {std::nullopt, std::nullopt, 1024, 1024, true},
        // Below the slider: the line keeps the stored value, the slider its end.
        {qint64(100) * 1048576, false, 100, 256, false},
        {qint64(20480) * 1048576, true, 20480, 10240, true},
        {qint64(0), std::nullopt, 1024, 1024, true},
        // Rounded to whole megabytes.
        {qint64(1536) * 1048576 + 600000, std::nullopt, 1537, 1537, true},
    };
    for (const auto &c : cases) {
        platform.preferences->remove(PeerConfig::maxBytesKey);
        platform.preferences->remove(PeerConfig::wifiOnlyKey);
        if (c.storedCap)
            platform.preferences->setInt(PeerConfig::maxBytesKey, *c.storedCap);
        if (c.storedWifi)
            platform.preferences->setBool(PeerConfig::wifiOnlyKey, *c.storedWifi);
        MeshBackupScreen &s = open();
        const std::string label = std::to_string(c.storedCap.value_or(-1));
        EXPECT_EQ(s.maxMb(), c.maxMb) << label;
        EXPECT_EQ(s.sliderMb(), c.sliderMb) << label;
        EXPECT_EQ(s.capLine(), QStringLiteral("%1 MB — refuses new shards past this").arg(c.maxMb)) << label;
        EXPECT_EQ(s.wifiOnly(), c.wifi) << label;
        EXPECT_FALSE(s.running());
        EXPECT_EQ(s.holdingLine(), QStringLiteral("Off"));
        EXPECT_FALSE(s.refreshActive());
        router.closeTop();
    }
    // Opening stores nothing.
    EXPECT_FALSE(platform.preferences->contains(PeerConfig::nodeUrlKey));
    EXPECT_FALSE(platform.preferences->contains(PeerConfig::enabledKey));
}

TEST_F(MeshFixture, CountsOnlyShardFilesOfItsOwnDirectory)
{
    writeShards(shardDir(), 3, 2 * 1048576);
    writeFile(shardDir() + QStringLiteral("/notes.txt"), QByteArray(5 * 1048576, 'n'));
    QDir().mkpath(shardDir() + QStringLiteral("/old.shard"));
    writeShards(vault::shardDir(platform.paths->documentsDir(), QStringLiteral("pc-someoneelse")), 4);

    MeshBackupScreen &s = open();
    EXPECT_EQ(s.held(), 3);
    EXPECT_EQ(s.heldBytes(), qint64(6) * 1048576);
    // Off, but what lies on disk is still told.
    EXPECT_EQ(s.holdingLine(), QStringLiteral("Off · 3 shards (6.0 MB) still on this computer"));
    EXPECT_EQ(s.clearQuestion(),
              QStringLiteral("Delete the 3 shards this computer holds (6.0 MB)? The mesh places them elsewhere."));
}

TEST(MeshTexts, MegabytesForTheScreen)
{
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0"},
        {1, "<0.1"},
        {52428, "<0.1"},
        {3 * 1048576 + 200000, "3.2"},
        {qint64(10) * 1048576, "10"},
        // Past the range of an int.
        {qint64(10240) * 1048576, "10240"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MeshBackupScreen::megabytesText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    EXPECT_EQ(MeshBackupScreen::shardsText(0), QStringLiteral("0 shards"));
    EXPECT_EQ(MeshBackupScreen::shardsText(1), QStringLiteral("1 shard"));
    EXPECT_EQ(MeshBackupScreen::shardsText(2), QStringLiteral("2 shards"));
}

TEST_F(MeshFixture, TheIntroSpeaksOfTheDeviceItRunsOn)
{
    MeshBackupScreen &s = open();
    EXPECT_TRUE(s.introText().startsWith(QStringLiteral("Lend this computer to the swarm")));
    EXPECT_TRUE(s.introText().contains(QStringLiteral("orvane-cli peer run")));
    EXPECT_FALSE(s.introText().contains(QStringLiteral("phone")));
    EXPECT_FALSE(s.introText().contains(QStringLiteral("App lock must be on")));
    s.setPhoneForm(true);
    EXPECT_EQ(s.introText(),
              QStringLiteral("Lend this phone to the swarm as opportunistic storage. When you have WiFi the peer "
                             "slips in a few encrypted shards, returns them on request, then idles. App lock must be "
                             "on so the background can unlock — when off, the peer only runs while ORVANE is open. "
                             "The mesh replicates so your phone going dark is fine."));
}

// The peer's own line counts shards by its bookkeeping and at its own moments,
// so beside the screen's count it showed a second, different number ("Holding
// 8 shards" over "holding 12 shards (0 / 1024 MB)"). The screen shows one
// count and one size, both from the shard directory, and the peer's line only
// for what the peer is doing.
TEST_F(MeshFixture, OneCountAndOneSizeFromTheDirectoryNeverThePeersCount)
{
    writeShards(shardDir(), 1, 100000);
    MeshBackupScreen &s = open();
    ASSERT_TRUE(hold(true));
    ASSERT_TRUE(eventually([&] { return s.held() == 1; }));
    const struct {
        const char *peerLine;
        bool phone;
        const char *status;
    } cases[] = {
        {"holding 12 shards (0 / 1024 MB)", false, "Connected to the mesh"},
        {"holding 1 shards (0 / 1024 MB)", true, "Connected to the mesh"},
        {"waiting for WiFi", false, "Waiting for an unmetered connection"},
        {"waiting for WiFi", true, "Waiting for Wi-Fi"},
        {"signing in… (2)", false, "signing in… (2)"},
    };
    for (const auto &c : cases) {
        s.setPhoneForm(c.phone);
        platform.peerService->setStatus(QString::fromUtf8(c.peerLine));
        EXPECT_EQ(s.status(), QString::fromUtf8(c.status)) << c.peerLine;
        EXPECT_EQ(s.holdingLine(), c.phone ? QStringLiteral("Holding 1 shard · 0.1 MB on this phone")
                                           : QStringLiteral("Holding 1 shard · 0.1 MB on this computer"));
    }

    // Five more: the count and the size move together, from the directory.
    writeShards(shardDir(), 6, 1048576);
    ASSERT_TRUE(eventually([&] { return s.held() == 6; }));
    EXPECT_EQ(s.holdingLine(), QStringLiteral("Holding 6 shards · 6.0 MB on this computer"));
}

// A computer has no cellular data: the Wi-Fi rule reads as what it does there
// (a metered link counts as mobile), a phone keeps its own words.
TEST_F(MeshFixture, TheWifiRuleSpeaksOfTheDevice)
{
    MeshBackupScreen &s = open();
    EXPECT_EQ(s.wifiTitle(), QStringLiteral("Only on unmetered connections"));
    EXPECT_FALSE(s.wifiLine().contains(QStringLiteral("cellular")));
    EXPECT_FALSE(s.introText().contains(QStringLiteral("WiFi")));
    s.setPhoneForm(true);
    EXPECT_EQ(s.wifiTitle(), QStringLiteral("WiFi only"));
    EXPECT_EQ(s.wifiLine(), QStringLiteral("Never touch shards over cellular data"));
}

TEST_F(MeshFixture, SwitchingOnStoresTheSettingsStartsThePeerAndRefreshes)
{
    platform.preferences->setString(PeerConfig::peerIdKey, QStringLiteral("pc-stale"));
    MeshBackupScreen &s = open();
    platform.peerService->setStatus(QStringLiteral("holding 0 shards (0 / 1024 MB)"));
    EXPECT_EQ(s.status(), QString()); // an old line of a peer that is off is not shown

    EXPECT_TRUE(hold(true));
    EXPECT_EQ(platform.peerService->starts, 1);
    EXPECT_EQ(platform.preferences->getString(PeerConfig::nodeUrlKey), QStringLiteral("http://node.example:8080"));
    EXPECT_EQ(platform.preferences->getString(PeerConfig::peerIdKey), peerId());
    EXPECT_EQ(platform.preferences->getBool(PeerConfig::enabledKey), true);
    EXPECT_TRUE(s.running());
    EXPECT_TRUE(s.switchOn());
    EXPECT_TRUE(s.refreshActive());
    EXPECT_EQ(s.holdingLine(), QStringLiteral("Holding 0 shards · 0 MB on this computer"));
    EXPECT_EQ(s.status(), QStringLiteral("Connected to the mesh"));
    EXPECT_TRUE(router.toasts.isEmpty());

    // The peer stores shards and says so; the refresh picks both up.
    writeShards(shardDir(), 2);
    platform.peerService->setStatus(QStringLiteral("holding 2 shards (0 / 1024 MB)"));
    EXPECT_TRUE(eventually([&] { return s.held() == 2; }));
    EXPECT_EQ(s.holdingLine(), QStringLiteral("Holding 2 shards · <0.1 MB on this computer"));
    EXPECT_EQ(s.status(), QStringLiteral("Connected to the mesh"));
    writeShards(shardDir(), 5);
    EXPECT_TRUE(eventually([&] { return s.held() == 5; }));
}

TEST_F(MeshFixture, AFailedStartSwitchesBackAndSaysWhy)
{
    const PeerService::Permissions granted;
    const PeerService::Permissions noNotification{true, false};
    const PeerService::Permissions noBattery{false, true};
    const struct {
        const char *name;
        QString startError;
        PeerService::Permissions permissions;
        bool phone;
        QString toast;
    } cases[] = {
        {"the peer's own reason", QStringLiteral("Sign in again to lend this computer"), granted, false,
         QStringLiteral("Sign in again to lend this computer")},
        // The peer's reason wins even where a permission is missing.
        {"reason and a permission missing", QStringLiteral("No node answers"), noNotification, true,
         QStringLiteral("No node answers")},
        {"no notification permission", QString(), noNotification, true, kAndroidText},
        {"no battery exemption", QString(), noBattery, true, kAndroidText},
        // Nothing to blame: never the phone's permission text.
        {"no reason at all", QString(), granted, false, QStringLiteral("Couldn't start the peer")},
    };
    for (const auto &c : cases) {
        router.toasts.clear();
        platform.preferences->remove(PeerConfig::nodeUrlKey);
        platform.preferences->remove(PeerConfig::peerIdKey);
        platform.peerService->startSucceeds = false;
        platform.peerService->startErrorText = c.startError;
        platform.peerService->permissions = c.permissions;
        MeshBackupScreen &s = open(std::nullopt, c.phone);

        EXPECT_FALSE(hold(true)) << c.name;
        EXPECT_FALSE(s.running()) << c.name;
        EXPECT_FALSE(s.switchOn()) << c.name;
        EXPECT_TRUE(s.switchEnabled()) << c.name;
        EXPECT_FALSE(s.refreshActive()) << c.name;
        EXPECT_EQ(platform.preferences->getBool(PeerConfig::enabledKey), false) << c.name;
        // Where the peer is to work stays stored for the next try.
        EXPECT_EQ(platform.preferences->getString(PeerConfig::nodeUrlKey), QStringLiteral("http://node.example:8080"))
            << c.name;
        EXPECT_EQ(platform.preferences->getString(PeerConfig::peerIdKey), peerId()) << c.name;
        ASSERT_EQ(router.toasts.size(), 1) << c.name;
        EXPECT_EQ(router.toasts[0].message, c.toast) << c.name;
        EXPECT_TRUE(router.toasts[0].err) << c.name;
        router.closeTop();
    }
}

TEST_F(MeshFixture, WithoutAPeerInTheBuildSwitchingOnFailsPlainly)
{
    Platform bare = platform.platform();
    bare.peerService = nullptr;
    MeshBackupScreen &s = open(bare);
    EXPECT_TRUE(s.switchEnabled());
    EXPECT_FALSE(hold(true));
    EXPECT_FALSE(s.running());
    EXPECT_EQ(platform.preferences->getBool(PeerConfig::enabledKey), false);
    EXPECT_EQ(platform.preferences->getString(PeerConfig::peerIdKey), peerId());
    ASSERT_EQ(router.toasts.size(), 1);
    EXPECT_EQ(router.toasts[0].message, QStringLiteral("The storage peer isn't available in this build"));
    EXPECT_TRUE(router.toasts[0].err);
}

TEST_F(MeshFixture, SwitchingOffStopsThePeerAndTheRefresh)
{
    MeshBackupScreen &s = open();
    ASSERT_TRUE(hold(true));
    ASSERT_TRUE(s.refreshActive());

    EXPECT_FALSE(hold(false));
    EXPECT_EQ(platform.peerService->stops, 1);
    EXPECT_EQ(platform.preferences->getBool(PeerConfig::enabledKey), false);
    EXPECT_FALSE(s.running());
    EXPECT_FALSE(s.switchOn());
    EXPECT_FALSE(s.refreshActive());
    EXPECT_EQ(s.holdingLine(), QStringLiteral("Off"));

    // No count comes after the last one in flight, however long we wait.
    ASSERT_TRUE(settled());
    QSignalSpy counted(screen.data(), &MeshBackupScreen::heldCounted);
    eventually([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(counted.count(), 0);
}

TEST_F(MeshFixture, TheScreenFollowsAPeerThatStartsOrStopsByItself)
{
    MeshBackupScreen &s = open();
    // Started elsewhere (the background service, another window).
    platform.peerService->setRunning(true);
    platform.peerService->setStatus(QStringLiteral("registered"));
    EXPECT_TRUE(s.running());
    EXPECT_TRUE(s.refreshActive());
    EXPECT_EQ(s.status(), QStringLiteral("registered"));

    // Stopped without the screen (sign-out, the notification's stop button).
    platform.peerService->setRunning(false);
    EXPECT_FALSE(s.running());
    EXPECT_FALSE(s.switchOn());
    EXPECT_FALSE(s.refreshActive());
    EXPECT_EQ(s.holdingLine(), QStringLiteral("Off"));
    EXPECT_EQ(s.status(), QString());

    // While the service is changing, the switch waits.
    platform.peerService->setChanging(true);
    EXPECT_FALSE(s.switchEnabled());
    s.setHold(true);
    EXPECT_EQ(platform.peerService->starts, 0);
    platform.peerService->setChanging(false);
    EXPECT_TRUE(s.switchEnabled());
}

TEST_F(MeshFixture, OneStartAtATimeAndItsEndIsStoredEvenIfTheScreenCloses)
{
    auto gated = std::make_shared<GatedPeerService>();
    platform.peerService = gated;
    MeshBackupScreen &s = open();

    s.setHold(true);
    EXPECT_TRUE(s.toggling());
    EXPECT_TRUE(s.switchOn()); // shows where the user put it
    EXPECT_FALSE(s.switchEnabled());
    s.setHold(true);
    s.setHold(false);
    EXPECT_EQ(gated->starts, 1);
    EXPECT_EQ(gated->stops, 0);
    gated->open();
    EXPECT_TRUE(eventually([&] { return !s.toggling(); }));
    EXPECT_TRUE(s.running());
    EXPECT_TRUE(s.switchEnabled());
    ASSERT_FALSE(hold(false)); // running no more

    // A start that fails after the screen has gone still takes back the
    // enabled flag and tells the user.
    gated->startSucceeds = false;
    gated->startErrorText = QStringLiteral("No node answers");
    MeshBackupScreen &again = open();
    again.setHold(true);
    EXPECT_EQ(platform.preferences->getBool(PeerConfig::enabledKey), true);
    router.closeTop();
    EXPECT_TRUE(eventually([&] { return screen.isNull(); }));
    gated->open();
    EXPECT_TRUE(eventually([&] { return platform.preferences->getBool(PeerConfig::enabledKey) == false; }));
    EXPECT_TRUE(eventually([&] { return router.toastTexts().contains(QStringLiteral("No node answers")); }));
}

TEST_F(MeshFixture, TheCapIsStoredInBytesOnRelease)
{
    MeshBackupScreen &s = open();
    const struct {
        int mb;
        int shown;
        qint64 stored;
    } cases[] = {
        {256, 256, 268435456},
        {10240, 10240, 10737418240},
        {2048, 2048, 2147483648},
        // Off the slider's steps or range: the nearest step is stored.
        {300, 256, 268435456},
        {1000, 1024, 1073741824},
        {99999, 10240, 10737418240},
        {-5, 256, 268435456},
    };
    for (const auto &c : cases) {
        s.commitCap(c.mb);
        EXPECT_EQ(s.maxMb(), c.shown) << c.mb;
        EXPECT_TRUE(eventually([&] { return platform.preferences->getInt(PeerConfig::maxBytesKey) == c.stored; }))
            << c.mb;
        EXPECT_EQ(await(PeerConfig::maxBytes(prefs())), c.stored) << c.mb;
    }

    // Dragging moves the line only.
    s.previewCap(4096);
    EXPECT_EQ(s.capLine(), QStringLiteral("4096 MB — refuses new shards past this"));
    EXPECT_EQ(platform.preferences->getInt(PeerConfig::maxBytesKey), 268435456);
}

TEST_F(MeshFixture, TheWifiRuleIsStored)
{
    MeshBackupScreen &s = open();
    s.setWifiOnly(false);
    EXPECT_TRUE(eventually([&] { return !s.wifiOnly(); }));
    EXPECT_FALSE(await(PeerConfig::wifiOnly(prefs())));
    s.setWifiOnly(true);
    EXPECT_TRUE(eventually([&] { return s.wifiOnly(); }));
    EXPECT_TRUE(await(PeerConfig::wifiOnly(prefs())));
}

TEST_F(MeshFixture, ClearingDeletesOnlyTheShardFilesOfItsDirectory)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.filePath(QStringLiteral("precious.shard"));
    writeFile(target);

    writeShards(shardDir(), 3);
    writeFile(shardDir() + QStringLiteral("/notes.txt"));
    QDir().mkpath(shardDir() + QStringLiteral("/nested.shard"));
    writeFile(shardDir() + QStringLiteral("/nested.shard/inner.shard"));
    // A link named like a shard: the link goes, what it points to stays.
    ASSERT_TRUE(QFile::link(target, shardDir() + QStringLiteral("/link.shard")));
    const QString otherPeer = vault::shardDir(platform.paths->documentsDir(), QStringLiteral("pc-someoneelse"));
    writeShards(otherPeer, 2);

    MeshBackupScreen &s = open();
    EXPECT_EQ(s.held(), 4);
    QSignalSpy cleared(screen.data(), &MeshBackupScreen::clearFinished);
    s.clearHeld();
    ASSERT_TRUE(eventually([&] { return !cleared.isEmpty(); }));
    EXPECT_EQ(cleared.first().at(0).toInt(), 4);
    ASSERT_TRUE(settled());
    EXPECT_EQ(s.held(), 0);
    EXPECT_EQ(s.holdingLine(), QStringLiteral("Off"));
    EXPECT_EQ(router.toastTexts().last(), QStringLiteral("Deleted 4 shards"));

    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFile::exists(shardDir() + QStringLiteral("/notes.txt")));
    EXPECT_TRUE(QFile::exists(shardDir() + QStringLiteral("/nested.shard/inner.shard")));
    EXPECT_FALSE(QFileInfo(shardDir() + QStringLiteral("/link.shard")).isSymLink());
    EXPECT_EQ(QDir(otherPeer).entryList(QDir::Files).size(), 2);
}

TEST_F(MeshFixture, ClearingNeverReachesThroughALinkedDirectory)
{
    // The peer's directory is a link to shards that are not the peer's.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    writeShards(outside.path(), 3);
    QDir().mkpath(platform.paths->documentsDir() + QStringLiteral("/orvane-peer"));
    ASSERT_TRUE(QFile::link(outside.path(), shardDir()));

    MeshBackupScreen &s = open();
    QSignalSpy cleared(screen.data(), &MeshBackupScreen::clearFinished);
    s.clearHeld();
    ASSERT_TRUE(eventually([&] { return !cleared.isEmpty(); }));
    EXPECT_EQ(cleared.first().at(0).toInt(), 0);
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files).size(), 3);
}

TEST_F(MeshFixture, ClosingWhileClearingDropsTheResult)
{
    writeShards(shardDir(), 20);
    MeshBackupScreen &s = open();
    s.clearHeld();
    router.closeTop();
    EXPECT_TRUE(eventually([&] { return screen.isNull(); }));
    EXPECT_TRUE(
        eventually([&] { return QDir(shardDir()).entryList({QStringLiteral("*.shard")}, QDir::Files).isEmpty(); }));
    EXPECT_TRUE(eventually([&] { return router.toastTexts().contains(QStringLiteral("Deleted 20 shards")); }));
}
