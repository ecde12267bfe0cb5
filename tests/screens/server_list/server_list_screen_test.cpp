// The server list: row order per sort mode, row texts, and the pin/AUTO
// transitions carried out through the hub's callback.
#include "support/await.h"
#include "support/fake_router.h"

#include "platform/memory/memory_platform.h"
#include "screens/server_list/server_list_screen.h"
#include "services/mesh/node_directory.h"

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using namespace orvane::test;

namespace {

// Tests the server list screen in two ways. The static ranking and label helpers are checked
// directly on probe lists. Row texts and the pick and AUTO flows run on a screen built by the
// fixture, which supplies an in-memory platform, a fake router and a Hub whose pick callback the
// test answers by hand. NodeDirectory keeps process-wide state, so the fixture resets it around
// every test. The Hub reads the stored affinity at the moment it is called, which shows what the
// screen wrote before asking. Its hold flag parks calls until release is emitted, which lets two
// picks overlap.
NodeProbe probe(const char *url, std::optional<qint64> ms, std::optional<double> load = {}, const char *region = "",
                const char *city = "")
{
    // The trailing empty brace leaves the probe's last field at its default. Region and city
    // default to empty, so most rows can omit them.
    return NodeProbe{QString::fromLatin1(url), ms, load, QString::fromLatin1(region), QString::fromLatin1(city), {}};
}

// Flattens a ranked probe list to its URLs in order, so a whole ranking is compared with one
// EXPECT_EQ.
QStringList urls(const ProbeMap &probes)
{
    QStringList out;
    for (const auto &p : probes)
        out << p.url;
    return out;
}

// A pick callback the test answers by hand.
struct Hub : QObject {
    Q_OBJECT
public:
    // Each target the screen passed, in call order. The AUTO toggle passes an empty optional, as
    // the AUTO test checks.
    QList<std::optional<QString>> calls;
    // Read inside the callback, before any await, so a test can check that the pin was already
    // stored when the hub was asked.
    std::optional<QString> affinityAtCall;
    // Returned as the node the hub landed on. When it is left empty, the pick test expects the
    // tapped node to become current.
    std::optional<QString> answer;
    // Checked after any hold, so the throw reaches whoever awaits the pick's task.
    bool fail = false;
    // When set, each call suspends until release is emitted. This lets a test start a second pick
    // while the first is still out.
    bool hold = false;
    // Set in SetUp to the fixture platform's preferences, the same store the screen writes its pin
    // to.
    PreferenceStorePtr prefs;

    // The call and the affinity are recorded before the first suspension, so both are visible
    // while a call is still held.
    PickCallback callback()
    {
        return [this](std::optional<QString> url) -> QCoro::Task<std::optional<QString>> {
            calls << url;
            affinityAtCall = NodeDirectory::readAffinity(prefs);
            if (hold) {
                // The awaitable subscribes here, so only an emission after this point resumes the
                // call.
                auto released = qCoro(this, &Hub::release);
                co_await released;
            }
            if (fail)
                throw std::runtime_error("hub failed");
            co_return answer;
        };
    }
Q_SIGNALS:
    void release();
};

class ServerListScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // NodeDirectory holds static probe and current-node state. Clearing it at both ends keeps
        // one test's probes and pin out of the next.
        NodeDirectory::_reset();
        hub.prefs = platform.platform().preferences;
    }
    void TearDown() override { NodeDirectory::_reset(); }

    // The current argument is the node the screen opens on, or empty for none. Parenting to the
    // router deletes the screen with the fixture.
    ServerListScreen *make(std::optional<QString> current)
    {
        auto *screen = new ServerListScreen(platform.platform(), std::move(current), hub.callback(), &router);
        screen->setParent(&router);
        return screen;
    }
    // Reads the pin straight from preferences, independent of the screen's own automatic flag.
    std::optional<QString> pin() { return NodeDirectory::readAffinity(platform.platform().preferences); }

    MemoryPlatform platform;
    FakeRouter router;
    Hub hub;
};

} // namespace

TEST_F(ServerListScreenTest, RowsRankPerSortModeWithUnreachableNodesLast)
{
    using Mode = ServerListScreen::SortMode;
    // The down probe has the lowest load and the region that sorts first, so it would lead both
    // the Load and the Location rankings if unreachable nodes were not moved to the end.
    const ProbeMap probes{
        probe("down", std::nullopt, 1, "a", "a"),    probe("slow-light", 300, 10, "eu", "berlin"),
        probe("fast-heavy", 20, 90, "eu", "berlin"), probe("no-load", 10, std::nullopt, "us", ""),
        probe("mid", 100, 10, "ap", "tokyo"),
    };
    struct Case {
        Mode mode;
        QStringList order;
    };
    // Location traced: ap/tokyo comes first, then the two eu/berlin rows, ordered by ping with 20
    // ahead of 300, then us. The unreachable row is placed last despite region "a".
    const QList<Case> cases{
        {Mode::Ping, {"no-load", "fast-heavy", "mid", "slow-light", "down"}},
        // Equal loads keep the measuring order, not ping order; a missing load counts 999.
        {Mode::Load, {"slow-light", "mid", "fast-heavy", "no-load", "down"}},
        // Equal region and city fall back to ping.
        {Mode::Location, {"mid", "fast-heavy", "slow-light", "no-load", "down"}},
    };
    // Streaming the mode as an int names the failing case.
    for (const auto &c : cases)
        EXPECT_EQ(urls(ServerListScreen::_ranked(probes, c.mode)), c.order) << int(c.mode);
}

TEST_F(ServerListScreenTest, RowTextsFollowTheProbe)
{
    // The rows come from these probes as set, with no measuring run.
    NodeDirectory::_setProbes({probe("https://a.example.org", 99, 80.6, "eu", ""),
                               probe("https://b.example.org", 100, 50.4, "", "Oslo"),
                               probe("https://c.example.org", std::nullopt)});
    // The trailing slash on the current URL still marks row b as current, so the comparison does
    // not depend on it.
    ServerListScreen *screen = make(QStringLiteral("https://b.example.org/"));
    // Only URLs starting with the a prefix count as verified.
    screen->_setVerifiedTest([](const QString &url) { return url.startsWith("https://a"); });
    const QList<ServerRow> rows = screen->rows();
    ASSERT_EQ(rows.size(), 3);
    const ServerRow &a = rows[0], &b = rows[1], &c = rows[2];
    EXPECT_EQ(a.label, "a");
    EXPECT_TRUE(a.verified);
    EXPECT_FALSE(b.verified);
    // Ping is shown in whole milliseconds.
    EXPECT_EQ(a.pingText, "99 ms");
    // The fast threshold lies between these two probes: 99 ms is fast and 100 ms is not.
    EXPECT_TRUE(a.pingFast);
    EXPECT_FALSE(b.pingFast);
    // Load 80.6 rounds to 81% and ranks high; 50.4 on row b ranks mid.
    EXPECT_EQ(a.loadText, "81%");
    EXPECT_EQ(a.loadLevel, "high");
    EXPECT_EQ(b.loadLevel, "mid");
    // The place is the region when one is given, and otherwise the city, as row b shows.
    EXPECT_EQ(a.place, "eu");
    EXPECT_EQ(b.place, "Oslo");
    EXPECT_TRUE(b.current);
    EXPECT_FALSE(a.current);
    EXPECT_EQ(c.pingText, "—");
    EXPECT_EQ(c.loadText, "—");
    EXPECT_FALSE(c.reachable);
    // Two of the three probes have a ping, so two count as reachable.
    EXPECT_EQ(screen->footerText(), "2 of 3 reachable");
}

TEST_F(ServerListScreenTest, ShortLabels)
{
    // Named hosts lose their scheme and port. Numeric IPv4 and bracketed IPv6 hosts keep the port
    // when one is given. Text that is no URL comes back unchanged.
    const QList<QPair<QString, QString>> cases{
        {"https://orvane-us.example.net", "orvane-us"},
        {"http://localhost:7701", "localhost"},
        {"http://127.0.0.1:7701", "127.0.0.1:7701"},
        {"http://10.0.0.5", "10.0.0.5"},
        {"http://[::1]:7702", "[::1]:7702"},
        {"::not a url::", "::not a url::"},
    };
    for (const auto &[url, label] : cases)
        EXPECT_EQ(ServerListScreen::_shortLabel(url), label) << url.toStdString();
}

TEST_F(ServerListScreenTest, OpeningShowsAutoExactlyWhenNothingIsPinned)
{
    // The initial load measures the listed node, so afterwards a probe for it exists whether it
    // answered or not.
    NodeDirectory::replaceCurrent({QStringLiteral("http://127.0.0.1:1")});
    ServerListScreen *automatic = make(std::nullopt);
    await(automatic->_initialLoad());
    EXPECT_TRUE(automatic->automatic());
    EXPECT_FALSE(automatic->measuring());
    EXPECT_TRUE(findProbe(NodeDirectory::probes(), QStringLiteral("http://127.0.0.1:1")));

    // The pin is written before the second screen opens. With the same empty current, that alone
    // turns AUTO off.
    NodeDirectory::writeAffinity(platform.platform().preferences, QStringLiteral("http://127.0.0.1:1"));
    ServerListScreen *pinned = make(std::nullopt);
    await(pinned->_initialLoad());
    EXPECT_FALSE(pinned->automatic());
}

TEST_F(ServerListScreenTest, PickingPinsFirstAndAutoGoesOffEvenWhenTheHubLandsElsewhere)
{
    ServerListScreen *screen = make(QStringLiteral("http://a"));
    hub.answer = QStringLiteral("http://c");
    // Traced: the pick stores b as the pin and then asks the hub for b. The hub lands on c, so c
    // becomes current while AUTO stays off.
    await(screen->_pick(QStringLiteral("http://b")));
    EXPECT_EQ(hub.affinityAtCall, QStringLiteral("http://b"));
    ASSERT_EQ(hub.calls.size(), 1);
    EXPECT_EQ(hub.calls[0], QStringLiteral("http://b"));
    EXPECT_FALSE(screen->automatic());
    EXPECT_EQ(screen->current(), QStringLiteral("http://c"));
    EXPECT_FALSE(screen->switching());

    // The hub could not tell where it landed: the tapped node is current.
    hub.answer.reset();
    await(screen->_pick(QStringLiteral("http://d")));
    EXPECT_EQ(screen->current(), QStringLiteral("http://d"));
}

TEST_F(ServerListScreenTest, AFailingPickKeepsThePinClearsSwitchingAndPassesTheFailureOn)
{
    ServerListScreen *screen = make(QStringLiteral("http://a"));
    hub.fail = true;
    // failureOf yields the exception's message. The pin to b written before the call survives the
    // failure.
    EXPECT_EQ(failureOf(screen->_pick(QStringLiteral("http://b"))), std::optional<std::string>("hub failed"));
    EXPECT_FALSE(screen->switching());
    EXPECT_EQ(pin(), QStringLiteral("http://b"));
}

TEST_F(ServerListScreenTest, AutoOffPinsTheCurrentNodeWithoutReconnectingAndOnUnpinsAndReconnects)
{
    ServerListScreen *screen = make(QStringLiteral("http://a"));
    ASSERT_TRUE(screen->automatic());
    // Turning AUTO off pins the node the screen opened on, a, and never calls the hub.
    await(screen->_toggleAuto());
    EXPECT_FALSE(screen->automatic());
    EXPECT_EQ(pin(), QStringLiteral("http://a"));
    EXPECT_TRUE(hub.calls.isEmpty());

    hub.answer = QStringLiteral("http://best");
    // Turning AUTO back on removes the pin and asks the hub with no target. The screen then takes
    // the hub's answer as current.
    await(screen->_toggleAuto());
    EXPECT_TRUE(screen->automatic());
    EXPECT_FALSE(pin().has_value());
    ASSERT_EQ(hub.calls.size(), 1);
    EXPECT_FALSE(hub.calls[0].has_value());
    EXPECT_EQ(screen->current(), QStringLiteral("http://best"));
}

// A pick while another connects replaces it (a node that never answers
// must not keep the user waiting); AUTO and re-measuring wait their turn.
TEST_F(ServerListScreenTest, WhileSwitchingANewerPickTakesOverAndAutoAndRemeasureAreIgnored)
{
    ServerListScreen *screen = make(QStringLiteral("http://a"));
    hub.hold = true;
    // The first pick is started but not awaited. Its call parks in the Hub, leaving the screen
    // switching.
    auto first = screen->_pick(QStringLiteral("http://b"));
    ASSERT_TRUE(screen->switching());
    EXPECT_EQ(screen->footerText(), QStringLiteral("Switching…"));
    // The second pick is made while the first is still held. The hub is asked again, this time for
    // c.
    auto second = screen->_pick(QStringLiteral("http://c"));
    // Both the AUTO toggle and the remeasure are dropped while switching. The hub call count stays
    // at two and no measuring starts.
    await(screen->_toggleAuto());
    screen->remeasure();
    EXPECT_FALSE(screen->measuring());
    ASSERT_EQ(hub.calls.size(), 2);
    EXPECT_EQ(hub.calls.at(1), QStringLiteral("http://c"));
    EXPECT_EQ(pin(), QStringLiteral("http://c"));
    EXPECT_TRUE(screen->switching());

    // The older pick ends first; only the newer one's landing shows.
    hub.hold = false;
    // Both parked calls resume on this one emission. Clearing hold first affects only calls made
    // later.
    Q_EMIT hub.release();
    // Both calls return the empty answer. Only the newer pick's landing is applied, so current
    // ends as c.
    await(std::move(first));
    await(std::move(second));
    EXPECT_FALSE(screen->switching());
    EXPECT_EQ(screen->current(), QStringLiteral("http://c"));
}

#include "server_list_screen_test.moc"
