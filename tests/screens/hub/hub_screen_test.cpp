// The hub: choosing a node, signing in with failover, listing, the cards and
// the ways out, against scripted loopback nodes.
#include "support/await.h"
#include "support/beings.h"
#include "support/fake_router.h"
#include "support/http_test_server.h"

#include "platform/memory/memory_platform.h"
#include "screens/hub/hub_screen.h"
#include "screens/map/network_map_screen.h"
#include "screens/server_list/server_list_screen.h"
#include "screens/session/session_screen.h"
#include "screens/settings/settings_screen.h"
#include "services/account/account_records.h"
#include "services/mesh/node_directory.h"
#include "services/mesh/provenance.h"
#include "services/node/net_limits.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using nlohmann::ordered_json;

namespace {

// A URL where nothing listens.
QString deadUrl()
{
    return test::closedLoopbackUrl();
}

// A node that signs anyone in (or refuses) and lists the beings it is given.
// A silent node answers its health check at once (and so ranks well) but
// never says a word to a sign-in.
struct ScriptedNode {
    enum class SignIn { Accepts, Refuses, Silent };
    explicit ScriptedNode(bool signsIn = true) : ScriptedNode(signsIn ? SignIn::Accepts : SignIn::Refuses) {}
    explicit ScriptedNode(SignIn signIn, int healthDelayMs = 0)
    {
        server.setHandler([this, signIn, healthDelayMs](const HttpRequest &request) -> HttpReply {
            if (request.path == QLatin1String("/health"))
                return HttpReply{200, R"({"ok":true,"load_score":10})", "application/json", healthDelayMs};
            if (request.path == QLatin1String("/auth/challenge")) {
                if (signIn == SignIn::Silent)
                    return HttpReply{200, {}, "application/json", 0, false, true};
                return signIn == SignIn::Accepts ? HttpReply::json(200, R"({"challenge":"c0ffee"})")
                                                 : HttpReply::json(503, R"({"detail":"busy"})");
            }
            if (request.path == QLatin1String("/auth/login"))
                return HttpReply::json(200, R"({"token":"t-1"})");
            if (request.path == QLatin1String("/beings"))
                return listing;
            return HttpReply::json(404, R"({"detail":"no"})");
        });
    }
    void setBeings(const char *beingsJson)
    {
        listing = HttpReply::json(200, QByteArray(R"({"beings":)") + beingsJson + "}");
    }
    int asked(const char *path) const { return int(server.requestsTo(QString::fromLatin1(path)).size()); }

    HttpTestServer server;
    HttpReply listing = HttpReply::json(200, R"({"beings":[]})");
};

NodeProbe reachable(const QString &url, qint64 ms)
{
    return NodeProbe{url, ms, std::nullopt, {}, {}, {}};
}
NodeProbe unreachable(const QString &url)
{
    return NodeProbe{url, std::nullopt, std::nullopt, {}, {}, {}};
}

class HubScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NodeDirectory::_reset();
        ProvenanceCheck::_reset();
    }
    void TearDown() override { NodeDirectory::_reset(); }

    HubScreen *makeHub()
    {
        auto *hub = new HubScreen(platform.platform(), identity, &router);
        hub->setParent(&router);
        QObject::connect(hub, &HubScreen::busyChanged, hub, [this, hub] { statuses << hub->status(); });
        return hub;
    }

    MemoryPlatform platform;
    OrvaneIdentity identity = freshIdentity();
    FakeRouter router;
    QStringList statuses;
};

} // namespace

TEST_F(HubScreenTest, FailoverTriesTheDeadPickThenTheRankedNodesAndKeepsTheFirstThatSignsIn)
{
    ScriptedNode refusing(false), good;
    good.setBeings(R"([{"being_id":"atlas","name":"Atlas","role":"owner"}])");
    const QString dead = deadUrl();
    NodeDirectory::replaceCurrent({dead, good.server.base(), refusing.server.base()});
    // The refusing node ranks first, so it is tried before the good one.
    NodeDirectory::_setProbes(
        {unreachable(dead), reachable(good.server.base(), 30), reachable(refusing.server.base(), 10)});

    HubScreen *hub = makeHub();
    const auto landed = await(hub->_pick(dead));

    EXPECT_EQ(landed.value_or(QString()), good.server.base());
    EXPECT_TRUE(hub->connected());
    EXPECT_EQ(hub->serverUrl(), good.server.base());
    EXPECT_FALSE(hub->automatic());
    EXPECT_EQ(refusing.asked("/auth/challenge"), 1);
    EXPECT_EQ(good.asked("/auth/login"), 1);
    EXPECT_EQ(good.asked("/beings"), 1);
    // The dead pick first, then the ranked rest: the refusing node, then the good one.
    auto connecting = [](const QString &url) { return QStringLiteral("Connecting to %1…").arg(QUrl(url).authority()); };
    EXPECT_EQ(statuses.mid(0, 3),
              (QStringList{connecting(dead), connecting(refusing.server.base()), connecting(good.server.base())}))
        << statuses.join(" | ").toStdString();
    EXPECT_FALSE(hub->busy());
    EXPECT_EQ(hub->status(), QString());
    ASSERT_EQ(hub->cards().size(), 1);
    EXPECT_EQ(hub->cards().first().title, QStringLiteral("Atlas"));
}

// A node that ranks first but never answers sign-in costs one sign-in
// deadline; the hub then reaches the next node of the failover order.
TEST_F(HubScreenTest, ASilentNodeRankedFirstFallsThroughToTheNextOne)
{
    ScriptedNode silent(ScriptedNode::SignIn::Silent), good(ScriptedNode::SignIn::Accepts, 200);
    NodeDirectory::replaceCurrent({silent.server.base(), good.server.base()});
    HubScreen *hub = makeHub();
    QElapsedTimer clock;
    clock.start();
    await(hub->_initialPick());

    EXPECT_TRUE(hub->connected());
    EXPECT_EQ(hub->serverUrl(), good.server.base());
    EXPECT_EQ(silent.asked("/auth/challenge"), 1);
    EXPECT_FALSE(hub->switching());
    EXPECT_LT(clock.elapsed(), limits::signIn.deadlineMs + 5000);
}

// The user's newer pick wins: the connection it supersedes ends without
// touching the screen, even when it would have succeeded later.
TEST_F(HubScreenTest, APickDuringAConnectSupersedesIt)
{
    ScriptedNode slow(ScriptedNode::SignIn::Silent), chosen;
    NodeDirectory::replaceCurrent({slow.server.base(), chosen.server.base()});
    HubScreen *hub = makeHub();
    QSignalSpy connectedChanges(hub, &HubScreen::connectedChanged);

    auto first = hub->_pick(slow.server.base());
    EXPECT_TRUE(hub->switching());
    const auto landed = await(hub->_pick(chosen.server.base()));
    EXPECT_EQ(landed.value_or(QString()), chosen.server.base());
    EXPECT_FALSE(hub->switching());

    // The superseded attempt runs out on the silent node and stops there:
    // no failover to another node, no second "connected".
    await(std::move(first));
    EXPECT_EQ(hub->serverUrl(), chosen.server.base());
    EXPECT_EQ(chosen.asked("/auth/challenge"), 1);
    EXPECT_EQ(connectedChanges.size(), 1);
    EXPECT_FALSE(hub->switching());
    EXPECT_FALSE(hub->busy());
}

// Stuck behind a pinned node that never answers, the user opens the server
// list while the hub still tries it and picks elsewhere, twice: the newest
// pick wins, and neither older attempt touches the hub or the list later.
TEST_F(HubScreenTest, TheServerListOpensDuringAConnectionAndItsPicksSupersedeIt)
{
    ScriptedNode pinned(ScriptedNode::SignIn::Silent), alsoSilent(ScriptedNode::SignIn::Silent), chosen;
    NodeDirectory::replaceCurrent({pinned.server.base(), alsoSilent.server.base(), chosen.server.base()});
    NodeDirectory::writeAffinity(platform.platform().preferences, pinned.server.base());
    HubScreen *hub = makeHub();
    QSignalSpy connectedChanges(hub, &HubScreen::connectedChanged);
    auto firstAttempt = hub->_initialPick();
    ASSERT_TRUE(eventually([&] { return pinned.asked("/auth/challenge") == 1; }));
    EXPECT_TRUE(hub->switching());

    hub->openServers();
    ASSERT_EQ(router.pushes.size(), 1);
    EXPECT_EQ(router.pushes.last().route, Route::ServerList);
    auto *list = qobject_cast<ServerListScreen *>(router.pushes.last().controller.data());
    ASSERT_TRUE(list);
    auto listFirst = list->_pick(alsoSilent.server.base());
    ASSERT_TRUE(eventually([&] { return alsoSilent.asked("/auth/challenge") == 1; }));
    EXPECT_TRUE(list->switching());
    await(list->_pick(chosen.server.base()));
    EXPECT_TRUE(hub->connected());
    EXPECT_EQ(hub->serverUrl(), chosen.server.base());
    EXPECT_FALSE(hub->switching());
    EXPECT_FALSE(list->switching());

    await(std::move(listFirst));
    await(std::move(firstAttempt));
    EXPECT_EQ(hub->serverUrl(), chosen.server.base());
    EXPECT_EQ(connectedChanges.size(), 1);
    EXPECT_FALSE(hub->switching());
    EXPECT_FALSE(list->switching());
    EXPECT_EQ(NodeDirectory::readAffinity(platform.platform().preferences), chosen.server.base());
}

TEST_F(HubScreenTest, EveryNodeDownSaysSoAndPullingDownConnectsAgain)
{
    const QString deadA = deadUrl(), deadB = deadUrl();
    NodeDirectory::replaceCurrent({deadA, deadB});
    HubScreen *hub = makeHub();
    await(hub->_pick(deadA));

    EXPECT_FALSE(hub->connected());
    EXPECT_FALSE(hub->busy());
    EXPECT_EQ(hub->status(), QStringLiteral("No server reachable. Pull down to retry."));
    EXPECT_EQ(hub->emptyText(), QStringLiteral("No server reachable. Pull down to retry."));
    // The pick stays as the user made it.
    EXPECT_EQ(hub->serverUrl(), deadA);

    // A node comes up among the directory's; pulling down runs the whole procedure again.
    ScriptedNode good;
    NodeDirectory::replaceCurrent({deadA, deadB, good.server.base()});
    await(hub->_refresh());
    EXPECT_TRUE(hub->connected());
    EXPECT_EQ(hub->serverUrl(), good.server.base());
    // Away from the server the user picked, an empty list says where beings live.
    EXPECT_EQ(hub->emptyText(),
              QStringLiteral("No beings on %1 yet — your beings live on the nodes where they were saved\n"
                             "Tap “New being” to create one here.")
                  .arg(HubScreen::_labelFor(good.server.base())));
}

TEST_F(HubScreenTest, APinnedNodeIsUsedWithoutWaitingForMeasurements)
{
    ScriptedNode pinned;
    NodeDirectory::replaceCurrent({pinned.server.base()});
    NodeDirectory::writeAffinity(platform.platform().preferences, pinned.server.base() + "/");
    HubScreen *hub = makeHub();
    await(hub->_initialPick());

    EXPECT_TRUE(hub->connected());
    EXPECT_FALSE(hub->automatic());
    EXPECT_EQ(hub->serverUrl(), pinned.server.base());
    EXPECT_EQ(hub->serverTooltip(), QStringLiteral("Server: %1").arg(QUrl(pinned.server.base()).authority()));
    EXPECT_EQ(statuses.value(0), QStringLiteral("Choosing the best server…"));
    // The measurements started in the background land later; let them, so
    // that they cannot overwrite another test's probes.
    ASSERT_TRUE(eventually([&] { return findProbe(NodeDirectory::probes(), pinned.server.base()) != nullptr; },
                           std::chrono::milliseconds(15000)));
}

TEST_F(HubScreenTest, WithoutAPinTheHubMeasuresThenConnects)
{
    ScriptedNode node;
    NodeDirectory::replaceCurrent({node.server.base()});
    HubScreen *hub = makeHub();
    await(hub->_initialPick());

    EXPECT_TRUE(hub->automatic());
    EXPECT_TRUE(hub->connected());
    ASSERT_GE(statuses.size(), 2);
    EXPECT_EQ(statuses[0], QStringLiteral("Choosing the best server…"));
    EXPECT_TRUE(statuses[1].startsWith(QStringLiteral("Connecting to "))) << statuses[1].toStdString();
    EXPECT_TRUE(hub->serverTooltip().endsWith(QStringLiteral(" · AUTO")));
}

TEST_F(HubScreenTest, RefreshReplacesTheListAndAFailedListingKeepsIt)
{
    ScriptedNode node;
    node.setBeings(R"([{"being_id":"atlas","role":"owner"}])");
    NodeDirectory::replaceCurrent({node.server.base()});
    HubScreen *hub = makeHub();
    await(hub->_pick(node.server.base()));
    ASSERT_EQ(hub->cards().size(), 1);

    node.setBeings(R"([{"being_id":"atlas","role":"owner"},{"being_id":"wren","role":"viewer"}])");
    await(hub->_refresh());
    EXPECT_EQ(hub->cards().size(), 2);

    node.listing = HttpReply::json(500, R"({"detail":"disk full"})");
    await(hub->_refresh());
    EXPECT_FALSE(hub->busy());
    EXPECT_TRUE(hub->status().startsWith(QStringLiteral("Error: Exception: "))) << hub->status().toStdString();
    EXPECT_TRUE(hub->status().contains(QStringLiteral("disk full")));
    EXPECT_EQ(hub->cards().size(), 2);
}

TEST_F(HubScreenTest, CardsShowNameRoleAndSyncAsTheSummarySays)
{
    struct Case {
        const char *summary;
        const char *avatarBase;
        QString title, initial, avatarUrl, syncText;
        bool owner, synced;
    };
    const QString notSynced = QStringLiteral("not synced — save to scatter it");
    const QList<Case> cases{
        {R"({"being_id":"atlas","role":"viewer"})", "", "atlas", "A", "", notSynced, false, false},
        {R"({"being_id":"b","name":"  wren  ","role":"owner"})", "", "wren", "W", "", notSynced, true, false},
        {R"({"being_id":"c","name":"   ","role":"owner"})", "", "c", "C", "", notSynced, true, false},
        {R"({"being_id":"d","name":"Dot","has_avatar":true,"role":"owner"})", "http://n:1", "Dot", "D",
         "http://n:1/public/d/avatar", notSynced, true, false},
        {R"({"being_id":"e","has_avatar":true})", "", "e", "E", "", notSynced, false, false},
        {R"({"being_id":"f","sharded":true,"shards":6,"holders":3,"k":3,"n":6})", "", "f", "F", "",
         "synced · 6 shards on 3 peers (k3/n6)", false, true},
        {R"({"being_id":"g","sharded":true,"shards":1,"holders":1,"k":1,"n":1})", "", "g", "G", "",
         "synced · 1 shard on 1 peer (k1/n1)", false, true},
        {R"({"being_id":""})", "", "", "?", "", notSynced, false, false},
    };
    for (const auto &c : cases) {
        const HubCard card =
            HubScreen::_card(BeingSummary::fromJson(ordered_json::parse(c.summary)), QString::fromLatin1(c.avatarBase));
        SCOPED_TRACE(c.summary);
        EXPECT_EQ(card.title, c.title);
        EXPECT_EQ(card.initial, c.initial);
        EXPECT_EQ(card.avatarUrl, c.avatarUrl);
        EXPECT_EQ(card.syncText, c.syncText);
        EXPECT_EQ(card.owner, c.owner);
        EXPECT_EQ(card.synced, c.synced);
    }
}

TEST_F(HubScreenTest, ServerLabels)
{
    const SeedNode &first = NodeDirectory::seeds().first();
    const QList<QPair<QString, QString>> cases{
        {first.url + "/", first.label},
        {"https://node.example.org/", "node"},
        {"http://localhost:8080", "localhost"},
        {"http://192.168.1.20:8700/", "192.168.1.20:8700"},
        {"not a url", ""},
    };
    for (const auto &[url, label] : cases)
        EXPECT_EQ(HubScreen::_labelFor(url), label) << url.toStdString();
}

TEST_F(HubScreenTest, TheSignInTagIsCopiedWithAToast)
{
    HubScreen *hub = makeHub();
    EXPECT_EQ(hub->signInTag(), QStringLiteral("(no nickname) · #") + identity.disc());
    await(AccountRecords::saveHandle(platform.secureStore, QStringLiteral("nova")));
    await(hub->_loadNickname());
    const QString tag = QStringLiteral("nova#") + identity.disc();
    EXPECT_EQ(hub->tagTooltip(), QStringLiteral("Sign-in: %1 · tap to copy").arg(tag));
    hub->copyTag();
    EXPECT_EQ(platform.platform().clipboard->text(), tag);
    EXPECT_EQ(router.toastTexts(), QStringList{QStringLiteral("Sign-in tag copied: %1").arg(tag)});
}

TEST_F(HubScreenTest, SettingsSignOutClosesTheHubWithTheSignOutResult)
{
    ScriptedNode node;
    HubScreen *hub = makeHub();
    await(hub->_pick(node.server.base()));
    ASSERT_TRUE(hub->connected());
    auto hubPage = router.push(Route::Hub, hub);
    hub->openSettings();
    ASSERT_EQ(router.pushes.size(), 2);
    EXPECT_EQ(router.pushes.last().route, Route::Settings);
    auto *settings = qobject_cast<SettingsScreen *>(router.pushes.last().controller.data());
    ASSERT_TRUE(settings);
    settings->signOut();
    EXPECT_EQ(await(std::move(hubPage)).toString(), QStringLiteral("__signout__"));
}

TEST_F(HubScreenTest, SettingsClosingWithABeingIdOpensThatBeing)
{
    ScriptedNode node;
    HubScreen *hub = makeHub();
    await(hub->_pick(node.server.base()));
    ASSERT_TRUE(hub->connected());
    hub->openSettings();
    router.closeTop(QStringLiteral("Atlas"));
    ASSERT_TRUE(eventually([&] { return router.pushes.size() == 2; }));
    EXPECT_EQ(router.pushes.last().route, Route::Session);
    auto *being = qobject_cast<SessionScreen *>(router.pushes.last().controller.data());
    ASSERT_TRUE(being);
    // The typed id in its one form, and no claim of ownership.
    EXPECT_EQ(being->beingId(), QStringLiteral("atlas"));
    EXPECT_FALSE(being->isOwner());
}

TEST_F(HubScreenTest, TheMapAndSettingsOpenTheirScreens)
{
    HubScreen *hub = makeHub();
    hub->openMap();
    hub->openSettings();
    ASSERT_EQ(router.pushes.size(), 2);
    EXPECT_EQ(router.pushes[0].route, Route::NetworkMap);
    EXPECT_TRUE(qobject_cast<NetworkMapScreen *>(router.pushes[0].controller.data()));
    auto *settings = qobject_cast<SettingsScreen *>(router.pushes[1].controller.data());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->pubHex(), identity.pubHex());
}

// Back on top after any page it opened, the hub lists its beings again
// without hiding the list meanwhile; a page on which a server was picked
// (and so listed already) adds no second listing.
TEST_F(HubScreenTest, TheHubListsAgainWhenItComesBackToTheFront)
{
    ScriptedNode node;
    node.setBeings(R"([{"being_id":"atlas","role":"owner"}])");
    NodeDirectory::replaceCurrent({node.server.base()});
    HubScreen *hub = makeHub();
    await(hub->_pick(node.server.base()));
    ASSERT_EQ(hub->cards().size(), 1);

    const struct {
        const char *page;
        std::function<void()> open;
        QVariant closeWith;
    } pages[] = {
        {"session", [&] { hub->openBeing(QStringLiteral("atlas"), true); }, {}},
        {"settings", [&] { hub->openSettings(); }, {}},
        {"create", [&] { hub->openCreate(); }, false},
        {"browse", [&] { hub->openBrowse(); }, {}},
        {"map", [&] { hub->openMap(); }, {}},
    };
    int beings = 1;
    for (const auto &page : pages) {
        SCOPED_TRACE(page.page);
        page.open();
        ASSERT_TRUE(eventually([&] { return router.open.size() == 1; }));
        const int asked = node.asked("/beings");
        // What the node holds changed while the page was up.
        ++beings;
        QByteArray list = "[";
        for (int i = 0; i < beings; ++i)
            list += (i ? "," : "") + QByteArray(R"({"being_id":"b)") + QByteArray::number(i) + R"(","role":"owner"})";
        node.setBeings(list + "]");
        const int shownStatuses = int(statuses.size());
        router.closeTop(page.closeWith);
        ASSERT_TRUE(eventually([&] { return hub->cards().size() == beings; }));
        EXPECT_EQ(node.asked("/beings"), asked + 1);
        // Quietly: the list never gave way to the spinner.
        EXPECT_EQ(statuses.size(), shownStatuses);
        EXPECT_FALSE(hub->busy());
    }

    // A pick on the server list lists once; closing the list adds nothing,
    // as the next page's listing (the only other one) shows.
    hub->openServers();
    ASSERT_EQ(router.open.size(), 1);
    const int asked = node.asked("/beings");
    await(hub->_pick(node.server.base()));
    EXPECT_EQ(node.asked("/beings"), asked + 1);
    router.closeTop();
    hub->openMap();
    node.setBeings(R"([{"being_id":"last","role":"owner"}])");
    router.closeTop();
    ASSERT_TRUE(eventually([&] { return hub->cards().size() == 1; }));
    EXPECT_EQ(node.asked("/beings"), asked + 2);
}

// An empty list on a server the user moved to says where beings live; the
// first connection keeps the plain invitation. The header names the server.
TEST_F(HubScreenTest, AnEmptyListOnAChosenServerSaysBeingsLiveWhereTheyWereSaved)
{
    ScriptedNode first, second;
    first.setBeings(R"([])");
    NodeDirectory::replaceCurrent({first.server.base(), second.server.base()});
    NodeDirectory::writeAffinity(platform.platform().preferences, first.server.base());
    HubScreen *hub = makeHub();
    await(hub->_initialPick());
    ASSERT_TRUE(hub->connected());
    EXPECT_EQ(hub->emptyText(), QStringLiteral("No beings here yet.\nTap “New being” to create one."));
    EXPECT_EQ(hub->serverLabel(), HubScreen::_labelFor(first.server.base()));

    QSignalSpy told(hub, &HubScreen::emptyTextChanged);
    const auto landed = await(hub->_pick(second.server.base()));
    ASSERT_EQ(landed.value_or(QString()), second.server.base());
    const QString label = HubScreen::_labelFor(second.server.base());
    EXPECT_EQ(hub->serverLabel(), label);
    EXPECT_EQ(hub->emptyText(),
              QStringLiteral("No beings on %1 yet — your beings live on the nodes where they were saved\n"
                             "Tap “New being” to create one here.")
                  .arg(label));
    EXPECT_GE(told.count(), 1);

    // A listing that fails still says why.
    second.listing = HttpReply::json(500, R"({"detail":"disk full"})");
    await(hub->_refresh());
    EXPECT_TRUE(hub->emptyText().startsWith(QStringLiteral("Error: "))) << hub->emptyText().toStdString();
    // The measurements started in the background land later; let them, so
    // that they cannot overwrite another test's probes.
    ASSERT_TRUE(eventually([&] { return findProbe(NodeDirectory::probes(), first.server.base()) != nullptr; },
                           std::chrono::milliseconds(15000)));
}
